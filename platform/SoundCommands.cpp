/*
 * Turns one-line text commands into SDL2_mixer calls. send splits a command into words, checks its
 * form, opens the mixer if needed and turns the file word into a normalized path, the key into the
 * table of open sounds. One Mixer holds the device and that table; SoundCommands objects share
 * ownership of it, so it closes with the last of them. Commands touch the table under the Mixer's
 * mutex, while the mixing callback touches just a sound's atomic byte counter, from which the play
 * position is computed.
 */
#include "platform/SoundCommands.h"

#include "platform/Paths.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

namespace {

std::string lower(std::string text) {
    // The cast matters: std::tolower is undefined for negative values, which the bytes of
    // non-ASCII text would be where char is signed.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Splits on blanks; a double-quoted stretch is one word without its quotes. False on an
// unterminated quote.
bool splitWords(const std::string &command, std::vector<std::string> &words) {
    words.clear();
    size_t i = 0;
    while (i < command.size()) {
        while (i < command.size() && (command[i] == ' ' || command[i] == '\t'))
            ++i;
        if (i == command.size())
            break;
        std::string word;
        if (command[i] == '"') {
            const size_t close = command.find('"', i + 1);
            if (close == std::string::npos)
                return false;
            // An empty pair of quotes gives an empty word here; send refuses it when it stands for
            // the file.
            word = command.substr(i + 1, close - i - 1);
            i = close + 1;
            // "a"b is not two words glued together; refuse rather than guess.
            if (i < command.size() && command[i] != ' ' && command[i] != '\t')
                return false;
        } else {
            while (i < command.size() && command[i] != ' ' && command[i] != '\t' &&
                   command[i] != '"')
                word.push_back(command[i++]);
            if (i < command.size() && command[i] == '"')
                return false;
        }
        words.push_back(word);
    }
    return true;
}

// Whole decimal numbers only: "500" yes, "5e2", "+5", "500ms" no.
bool parseVolume(const std::string &text, int &volume) {
    // At most four digits keeps the value within 9999, so it cannot overflow; the upper limit of
    // 1000 is checked by send. Leading zeros pass: "0500" is 500.
    if (text.empty() || text.size() > 4)
        return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    volume = value;
    return true;
}

// Counts the bytes the mixer takes from a channel since its last start: the play position.
void countMixed(int, void *, int length, void *counter) {
    static_cast<std::atomic<uint64_t> *>(counter)->fetch_add(static_cast<uint64_t>(length));
}

} // namespace

// The one mixer of the process, shared by every SoundCommands object.
struct SoundCommands::Mixer {
    struct Sound {
        Mix_Chunk *chunk = nullptr;
        int channel = 0;
        int volume = 1000;
        // On the heap because the mixer keeps the raw address as the effect's argument; the
        // address must stay the same while the channel plays.
        std::unique_ptr<std::atomic<uint64_t>> mixedBytes;
    };

    // Guards sounds and the mixer calls made for them. send holds it for the whole command; find,
    // play and position expect it to be held already.
    std::mutex mutex;
    bool open = false;
    std::string failure;
    double bytesPerMs = 0;
    std::map<std::string, Sound> sounds;

    Mixer() {
        // The program handles SIGINT and SIGTERM itself; the audio subsystem must not take them.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            failure = SDL_GetError();
            return;
        }
        Mix_Init(MIX_INIT_MP3);
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
            failure = Mix_GetError();
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        int frequency = 0, channels = 0;
        Uint16 format = 0;
        Mix_QuerySpec(&frequency, &format, &channels);
        // Converts between bytes and time using the format the device really got, which may differ
        // from the one requested. At 44100 Hz, 2 channels and 16 bits it is 44100 * 2 * 2 / 1000 =
        // 176.4 bytes per millisecond.
        bytesPerMs = frequency * channels * (SDL_AUDIO_BITSIZE(format) / 8) / 1000.0;
        open = true;
    }

    ~Mixer() {
        // After a failed opening the constructor has already undone its own steps, so there is
        // nothing to release.
        if (!open)
            return;
        // Channels stop first, so that none still reads a chunk or its counter when these are
        // released; the chunks go before the device is closed.
        Mix_HaltChannel(-1);
        for (auto &entry : sounds)
            Mix_FreeChunk(entry.second.chunk);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    static std::shared_ptr<Mixer> shared(bool &created) {
        static std::mutex guard;
        // Weak, so this static does not keep the device open: the owners are the SoundCommands
        // objects. After the last one goes, the next call builds a new Mixer.
        static std::weak_ptr<Mixer> current;
        std::lock_guard<std::mutex> lock(guard);
        std::shared_ptr<Mixer> mixer = current.lock();
        // Tells the caller whether it made the mixer, so that a failed opening is logged by the
        // creator and not again by each object that joins later.
        created = !mixer;
        if (!mixer) {
            mixer = std::make_shared<Mixer>();
            current = mixer;
        }
        return mixer;
    }

    // The open sound of a file, opening it on a channel of its own the first time.
    Sound *find(const std::string &path, std::string &error) {
        auto it = sounds.find(path);
        if (it != sounds.end())
            return &it->second;
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(path, ignored)) {
            error = "no such file " + path;
            return nullptr;
        }
        Mix_Chunk *chunk = Mix_LoadWAV(path.c_str());
        if (chunk == nullptr) {
            error = "cannot decode " + path + " (" + Mix_GetError() + ")";
            return nullptr;
        }
        // Entries are not removed while the Mixer lives, so the table's size is the next unused
        // channel number: the first file gets 0, the second 1. A file that fails to load adds no
        // entry and uses up no channel.
        const int channel = static_cast<int>(sounds.size());
        if (Mix_AllocateChannels(-1) <= channel)
            Mix_AllocateChannels(channel + 1);
        // References into a std::map survive later insertions, so the returned pointer stays valid
        // as more files are opened.
        Sound &sound = sounds[path];
        sound.chunk = chunk;
        sound.channel = channel;
        sound.mixedBytes = std::make_unique<std::atomic<uint64_t>>(0);
        Mix_Volume(channel, mixerVolume(sound.volume));
        return &sound;
    }

    int play(Sound &sound, std::string &error) {
        Mix_Volume(sound.channel, mixerVolume(sound.volume));
        // Playing on a busy channel cuts off what sounds there, and as the channel belongs to this
        // file alone, that is a restart. The 0 means no extra loops.
        if (Mix_PlayChannel(sound.channel, sound.chunk, 0) < 0) {
            error = Mix_GetError();
            return -1;
        }
        // Starting a channel drops its effects, so the position counter is hung on again.
        sound.mixedBytes->store(0);
        Mix_RegisterEffect(sound.channel, countMixed, nullptr, sound.mixedBytes.get());
        return 0;
    }

    std::string position(const Sound &sound) const {
        const double length = sound.chunk->alen / bytesPerMs;
        // With 176.4 bytes per millisecond, 88200 mixed bytes give 500. The mixer takes whole
        // buffers, so the count can run past the end of the sound and is capped at its length.
        double played = bytesPerMs > 0 ? sound.mixedBytes->load() / bytesPerMs : 0;
        if (played > length)
            played = length;
        return std::to_string(static_cast<long>(played));
    }
};

SoundCommands::SoundCommands(std::string baseFolder) : m_baseFolder(std::move(baseFolder)) {}

SoundCommands::~SoundCommands() = default;

void SoundCommands::setLogHook(LogHook hook) {
    m_log = std::move(hook);
}

int SoundCommands::mixerVolume(int volume) {
    if (volume <= 0)
        return 0;
    if (volume >= 1000)
        return MIX_MAX_VOLUME;
    // Adding 500, half the divisor, makes the integer division round to nearest: 500 gives 64500 /
    // 1000 = 64, 4 gives 1012 / 1000 = 1, and 3 gives 884 / 1000 = 0.
    return (volume * MIX_MAX_VOLUME + 500) / 1000;
}

bool SoundCommands::audioAvailable() {
    // A mixer that failed to open is kept as well, so later commands fail at once instead of
    // trying the device again.
    if (!m_mixer) {
        bool created = false;
        m_mixer = Mixer::shared(created);
        if (created && !m_mixer->open && m_log)
            m_log("sound: no audio output, sound effects stay silent (" + m_mixer->failure + ")");
    }
    return m_mixer->open;
}

int SoundCommands::send(const std::string &command, std::string *reply) {
    if (reply != nullptr)
        reply->clear();
    std::vector<std::string> words;
    const bool split = splitWords(command, words);
    // A failed split or a blank command leaves the verb empty, which matches no form below and is
    // refused.
    const std::string verb = split && !words.empty() ? lower(words[0]) : std::string();
    int volume = -1;
    bool valid = false;
    if ((verb == "play" || verb == "stop") && words.size() == 2) {
        valid = true;
    } else if (verb == "setaudio" && words.size() == 5 && lower(words[2]) == "volume" &&
               lower(words[3]) == "to") {
        valid = parseVolume(words[4], volume) && volume <= 1000;
    } else if (verb == "status" && words.size() == 3) {
        const std::string item = lower(words[2]);
        valid = item == "mode" || item == "position" || item == "length" || item == "volume";
    }
    // The order matters: every valid form has at least three words or exactly two, so words[1]
    // exists once valid is true.
    if (!valid || words[1].empty()) {
        if (m_log)
            m_log("sound: refused command \"" + command + "\"");
        return -1;
    }
    if (!audioAvailable())
        return -1;

    std::filesystem::path path(nativePath(words[1]));
    if (path.is_relative()) {
        std::error_code ignored;
        path = (m_baseFolder.empty() ? std::filesystem::current_path(ignored)
                                     : std::filesystem::path(m_baseFolder)) /
               path;
    }
    // Different spellings of a path must meet in one entry, or stop would miss what play started:
    // "a/../b.mp3" and "b.mp3" share a key. This works on the text alone, so a symbolic link and
    // its target remain two sounds.
    const std::string key = path.lexically_normal().string();

    std::string error;
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(m_mixer->mutex);
        if (verb == "stop") {
            // Stopping a file that was never opened leaves it as silent as asked.
            auto it = m_mixer->sounds.find(key);
            if (it != m_mixer->sounds.end())
                Mix_HaltChannel(it->second.channel);
            return 0;
        }
        Mixer::Sound *sound = m_mixer->find(key, error);
        if (sound == nullptr) {
            result = -1;
        } else if (verb == "play") {
            result = m_mixer->play(*sound, error);
        } else if (verb == "setaudio") {
            // Kept on the 0..1000 scale, so status returns the exact number set, not the rounded
            // mixer value, and play can apply it again at each start.
            sound->volume = volume;
            Mix_Volume(sound->channel, mixerVolume(volume));
        } else if (reply != nullptr) {
            const std::string item = lower(words[2]);
            if (item == "mode")
                *reply = Mix_Playing(sound->channel) ? "playing" : "stopped";
            else if (item == "position")
                *reply = m_mixer->position(*sound);
            else if (item == "length")
                *reply =
                    std::to_string(static_cast<long>(sound->chunk->alen / m_mixer->bytesPerMs));
            else
                *reply = std::to_string(sound->volume);
        }
    }
    // Logged after the lock is released, so the hook does not run with the shared mixer blocked.
    if (result != 0 && m_log)
        m_log("sound: \"" + command + "\" failed: " + error);
    return result;
}

} // namespace platform
