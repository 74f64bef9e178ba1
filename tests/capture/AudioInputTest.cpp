// Choosing the microphone whose name the recorder gets.
#include "CaptureTestSupport.h"
#include "platform/Text.h"

#include <cstring>

using namespace capturetest;

namespace {

// Stands in for the sound server and the driver. A negative result means the source cannot be
// asked: the list is emptied and -1 returned. Any other value makes the call return the length of
// the list, so serverResult 0 with three sources returns 3.
class ListedAudio : public AudioSources {
public:
    int serverResult = -1;
    std::vector<AudioSourceInfo> server;
    int driverResult = -1;
    std::vector<AudioSourceInfo> driver;
    // Counts the calls, so a test can tell whether the fallback to the driver was used.
    int driverAsked = 0;

    int listServerSources(std::vector<AudioSourceInfo> &out) override {
        out = serverResult < 0 ? std::vector<AudioSourceInfo>() : server;
        return serverResult < 0 ? -1 : static_cast<int>(out.size());
    }
    int listDriverInputs(std::vector<AudioSourceInfo> &out) override {
        ++driverAsked;
        out = driverResult < 0 ? std::vector<AudioSourceInfo>() : driver;
        return driverResult < 0 ? -1 : static_cast<int>(out.size());
    }
};

// The last field marks a monitor, which records what an output plays and is no microphone.
const AudioSourceInfo kMonitor{"alsa_output.pci.monitor", "Monitor of Built-in Audio", true};
const AudioSourceInfo kBuiltIn{"alsa_input.pci.analog-stereo", "Built-in Audio Analog Stereo",
                               false};
const AudioSourceInfo kUsb{"alsa_input.usb-mic", "USB 麦克风", false};
const AudioSourceInfo kNameless{"alsa_input.nameless", "", false};
const AudioSourceInfo kCard{"sysdefault:CARD=PCH", "HDA Intel PCH, ALC3246 Analog", false};

} // namespace

// A sound server that answers has the final word, even with an empty list; the driver's devices
// count only when the server cannot be asked. The result is 0 if a real input was listed and -1
// otherwise. Name and device change together or not at all, so a single nameless input gives 0 and
// leaves both as they were.
TEST(AudioInput, ChoosesTheFirstRealInput) {
    struct Case {
        const char *what;
        int serverResult;
        std::vector<AudioSourceInfo> server;
        int driverResult;
        std::vector<AudioSourceInfo> driver;
        int result;
        std::string name;   // "previous" when it must stay as it was
        std::string device; // likewise
    };
    const std::vector<Case> cases = {
        {"monitors are passed over",
         0,
         {kMonitor, kBuiltIn, kUsb},
         -1,
         {},
         0,
         kBuiltIn.description,
         kBuiltIn.id},
        {"of two microphones the first", 0, {kUsb, kBuiltIn}, -1, {}, 0, kUsb.description, kUsb.id},
        {"inputs without a name are passed over",
         0,
         {kNameless, kUsb},
         -1,
         {},
         0,
         kUsb.description,
         kUsb.id},
        {"only nameless inputs: listed, nothing stored",
         0,
         {kNameless},
         -1,
         {},
         0,
         "previous",
         "previous"},
        {"a sound server with only monitors has no input",
         0,
         {kMonitor},
         0,
         {kCard},
         -1,
         "previous",
         "previous"},
        {"a sound server without sources has no input",
         0,
         {},
         0,
         {kCard},
         -1,
         "previous",
         "previous"},
        {"no sound server: the driver's devices",
         -1,
         {},
         0,
         {kCard},
         0,
         kCard.description,
         kCard.id},
        {"no sound server and no microphone device", -1, {}, 0, {}, -1, "previous", "previous"},
        {"no sound server and no driver", -1, {}, -1, {}, -1, "previous", "previous"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object for each case starts the call counter at 0.
        auto audio = std::make_shared<ListedAudio>();
        audio->serverResult = c.serverResult;
        audio->server = c.server;
        audio->driverResult = c.driverResult;
        audio->driver = c.driver;
        MicrophoneLookup microphone(audio);
        // Known text in both buffers shows whether the search wrote to them; a case that must
        // store nothing expects "previous" back.
        std::strcpy(microphone.micName, "previous");
        std::strcpy(microphone.micDevice, "previous");
        EXPECT_EQ(microphone.findAudioInputName(), c.result);
        EXPECT_STREQ(microphone.micName, c.name.c_str());
        EXPECT_STREQ(microphone.micDevice, c.device.c_str());
        // The driver is only asked where no sound server answers.
        EXPECT_EQ(audio->driverAsked, c.serverResult < 0 ? 1 : 0);
    }
}

TEST(AudioInput, NamesAreStoredAsUtf8AndCutOnlyBetweenCharacters) {
    auto audio = std::make_shared<ListedAudio>();
    audio->serverResult = 0;
    MicrophoneLookup microphone(audio);

    audio->server = {kUsb};
    ASSERT_EQ(microphone.findAudioInputName(), 0);
    EXPECT_EQ(std::strlen(microphone.micName), 4 + 3 * 3u); // "USB " and three 3-byte characters
    // The offset of 4 skips "USB ", and the nine bytes are the UTF-8 form of the three characters
    // after it.
    EXPECT_EQ(std::memcmp(microphone.micName + 4, "\xe9\xba\xa6\xe5\x85\x8b\xe9\xa3\x8e", 9), 0);

    std::string longName;
    // 1000 characters of 3 bytes make 3000 bytes, more than the name buffer holds.
    for (int i = 0; i < 1000; ++i)
        longName += "麦";
    // The lookup shares this object, so its next search sees the new list.
    audio->server = {{"long", longName, false}};
    ASSERT_EQ(microphone.findAudioInputName(), 0);
    const std::string stored = microphone.micName;
    // A 683rd character would need 2049 bytes, so it is dropped whole and one of the 2047 bytes
    // stays unused.
    EXPECT_EQ(stored.size(), 2046u); // 682 whole characters fit in 2047 bytes
    EXPECT_TRUE(platform::isValidUtf8(stored));
    // The stored text has to be an unchanged beginning of the long name, not just valid UTF-8 of
    // the right length.
    EXPECT_EQ(longName.compare(0, stored.size(), stored), 0);
}
