// Settings store of the engine: config.ini in the per-user configuration folder.
#include "engine/CaptureManager.h"

#include "capture/CCaptureVideo.h"
#include "platform/AppFolders.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"

#include <algorithm>
#include <cstdlib>

namespace {

const char kCaptureSection[] = "Caputure";
const char kVersionSection[] = "Version";
const char kBeautySection[] = "Beauty";
const char kZimuSection[] = "Zimu";
constexpr double kSettingsVersion = 1.14;
constexpr float kSettingsVersionStored = 1.14f;
const char kDefaultFilter[] = "slowlived";
constexpr int kFallbackWidth = 640;
constexpr int kFallbackHeight = 480;
// Levels travel to setBeautyParam as floats; within this bound every int is exact as a float
// and converts back without overflow. The slider clamps to its own range where it is used.
constexpr int kLevelBound = 1 << 24;

// Keys as the file holds them: a key that is absent takes the value a fresh file would have
// written, so a file cut short or edited by hand does not turn colours black or sizes to 0.
class StoredValues {
public:
    explicit StoredValues(const std::string &file) : m_file(file) {}
    bool text(const char *section, const char *key, std::string &value) const {
        return platform::findProfileString(m_file, section, key, value);
    }
    int integer(const char *section, const char *key, int fallback) const {
        std::string value;
        return text(section, key, value) ? platform::profileTextToInt(value) : fallback;
    }
    // A real number cut toward zero; infinities and NaN take the fallback.
    int realAsInt(const char *section, const char *key, int fallback) const {
        std::string value;
        if (!text(section, key, value))
            return fallback;
        return platform::profileNumberToInt(platform::profileAtof(value), fallback);
    }

private:
    const std::string &m_file;
};

} // namespace

std::string CaptureManager::readProfileString(const std::string &section,
                                              const std::string &key) const {
    return platform::getProfileString(configFile, section, key);
}

void CaptureManager::writeProfileString(const std::string &section, const std::string &key,
                                        const std::string &text) const {
    platform::writeProfileString(configFile, section, key, text);
}

void CaptureManager::writeProfileNumber(const std::string &section, const std::string &key,
                                        float value) const {
    writeProfileString(section, key, platform::formatProfileNumber(value));
}

void CaptureManager::initConfig() {
    configFolder = platform::settingsFolder();
    platform::makeDirectoryChain(configFolder);
    configFile = configFolder + "config.ini";
    // Left by saves that were cut short; no save of this run has begun yet.
    platform::removeStaleProfileTemporaries(configFile);
    std::string reason;
    switch (platform::profileAccess(configFile, reason)) {
    case platform::ProfileAccess::Readable:
        isFirstRun = 0;
        loadConfig();
        break;
    case platform::ProfileAccess::Missing:
        isFirstRun = 1;
        showWelcome = 1;
        writeDefaultConfig();
        break;
    case platform::ProfileAccess::Unreadable:
        // The user's settings are in there: run on the defaults and leave the file alone for
        // the whole run (platform::profileReadOnlyReason tells why). Not a first start.
        platform::protectProfile(configFile, reason);
        isFirstRun = 0;
        showWelcome = 0;
        writeDefaultConfig();
        break;
    }
}

void CaptureManager::chooseCameraSize(int wantedWidth, int wantedHeight) {
    int defaultIndex = 0;
    const int count = capture ? capture->enumSizes(cameraName, &defaultIndex) : 0;
    if (count <= 0) {
        // No camera (or one that lists nothing): process as the base size and keep the stored
        // choice untouched so the next run with the camera plugged in finds it again.
        sizeIndex = 0;
        outWidth = kFallbackWidth;
        outHeight = kFallbackHeight;
        return;
    }
    for (int i = 0; i < count; ++i) {
        const CaptureSize size = capture->sizeAt(i);
        if (size.width == wantedWidth && size.height == wantedHeight) {
            sizeIndex = i;
            outWidth = wantedWidth;
            outHeight = wantedHeight;
            return;
        }
    }
    sizeIndex = defaultIndex;
    const CaptureSize size = capture->sizeAt(defaultIndex);
    outWidth = size.width;
    outHeight = size.height;
}

void CaptureManager::writeDefaultConfig() {
    const int devices = capture ? capture->enumDevices() : 0;
    cameraIndex = 0;
    cameraName = devices > 0 ? capture->deviceNameAt(0) : std::string();
    chooseCameraSize(-1, -1);

    std::vector<platform::ProfileEntry> entries;
    const auto number = [&entries](const char *section, const char *key, float value) {
        entries.push_back({section, key, platform::formatProfileNumber(value)});
    };
    entries.push_back({kCaptureSection, "CapName", cameraName});
    number(kCaptureSection, "CapOutWidth", static_cast<float>(outWidth));
    number(kCaptureSection, "CapOutHeight", static_cast<float>(outHeight));
    number(kVersionSection, "version", kSettingsVersionStored);

    {
        std::lock_guard<std::mutex> guard(m_engineLock);
        beautyLevels["color_level"] = 0;
        beautyLevels["blur_level"] = 0;
    }
    setBeautyParam(BeautyParamKind::Level, ParamOp::Set, "cheek_thinning", 0);
    setBeautyParam(BeautyParamKind::Level, ParamOp::Set, "eye_enlarging", 0);
    setBeautyParam(BeautyParamKind::Filter, ParamOp::Set, kDefaultFilter, 1.0f);
    for (const char *key : {"color_level", "blur_level", "cheek_thinning", "eye_enlarging"})
        number(kBeautySection, key, 0);
    entries.push_back({kBeautySection, "filter", kDefaultFilter});
    number(kBeautySection, "headIndex", 0);
    propIndex = 0;

    subtitle.resetToDefaults(SubtitleSettings::kDefaultText);
    appendSubtitleEntries(entries);
    platform::writeProfileEntries(configFile, entries.data(), entries.size());
}

void CaptureManager::loadConfig() {
    const StoredValues stored(configFile);
    std::string versionText;
    const double version = stored.text(kVersionSection, "version", versionText)
                               ? platform::profileAtof(versionText)
                               : 0.0;
    showWelcome = version == kSettingsVersion ? 0 : 1;
    writeProfileNumber(kVersionSection, "version", kSettingsVersionStored);

    std::string storedName;
    stored.text(kCaptureSection, "CapName", storedName);
    const int devices = capture ? capture->enumDevices() : 0;
    cameraIndex = 0;
    if (devices > 0) {
        cameraName = capture->deviceNameAt(0);
        for (int i = 0; i < devices; ++i) {
            if (capture->deviceNameAt(i) == storedName) {
                cameraIndex = i;
                cameraName = storedName;
                break;
            }
        }
    } else {
        cameraName = storedName;
    }
    // -1: absent, which no size matches, so the camera's default size is taken as on a fresh file.
    const int storedWidth = stored.integer(kCaptureSection, "CapOutWidth", -1);
    const int storedHeight = stored.integer(kCaptureSection, "CapOutHeight", -1);
    if (devices > 0) {
        chooseCameraSize(storedWidth, storedHeight);
    } else {
        chooseCameraSize(-1, -1);
        m_keepStoredCapture = true;
        storedCaptureWidth = storedWidth < 0 ? outWidth.load() : storedWidth;
        storedCaptureHeight = storedHeight < 0 ? outHeight.load() : storedHeight;
    }

    const auto level = [&stored](const char *key) {
        const int value = stored.realAsInt(kBeautySection, key, 0);
        return static_cast<float>(std::clamp(value, -kLevelBound, kLevelBound));
    };
    {
        std::lock_guard<std::mutex> guard(m_engineLock);
        beautyLevels["color_level"] = static_cast<int>(level("color_level"));
    }
    for (const char *key : {"blur_level", "cheek_thinning", "eye_enlarging"})
        setBeautyParam(BeautyParamKind::Level, ParamOp::Set, key, level(key));
    // An absent key is an empty filter name, like a present empty one.
    std::string filter;
    stored.text(kBeautySection, "filter", filter);
    setBeautyParam(BeautyParamKind::Filter, ParamOp::Set, filter, 1.0f);

    propIndex = stored.integer(kBeautySection, "headIndex", 0);
    loadSubtitleSettings();
}

void CaptureManager::saveConfig() {
    std::vector<platform::ProfileEntry> entries;
    const auto number = [&entries](const char *section, const std::string &key, float value) {
        entries.push_back({section, key, platform::formatProfileNumber(value)});
    };
    entries.push_back({kCaptureSection, "CapName", cameraName});
    // Without a camera this run, the stored size stays as the user last chose it.
    const bool keepStoredSize = m_keepStoredCapture;
    number(kCaptureSection, "CapOutWidth",
           static_cast<float>(keepStoredSize ? storedCaptureWidth : outWidth.load()));
    number(kCaptureSection, "CapOutHeight",
           static_cast<float>(keepStoredSize ? storedCaptureHeight : outHeight.load()));
    for (const auto &entry : beautyLevelsSnapshot())
        number(kBeautySection, entry.first, static_cast<float>(entry.second));
    const std::vector<std::string> filters = filterNamesSnapshot();
    if (!filters.empty())
        entries.push_back({kBeautySection, "filter", filters.front()});
    number(kBeautySection, "headIndex", static_cast<float>(propIndex.load()));
    appendSubtitleEntries(entries);
    platform::writeProfileEntries(configFile, entries.data(), entries.size());
}

void CaptureManager::loadSubtitleSettings() {
    const StoredValues stored(configFile);
    // Absent keys keep the fresh file's values: a white band, black text, the greeting.
    subtitle.resetToDefaults(SubtitleSettings::kDefaultText);
    const auto number = [&stored](const char *key, int &member) {
        member = stored.integer(kZimuSection, key, member);
    };
    number("zimu_pos_index", subtitle.zimu_pos_index);
    number("zimu_alpha_index", subtitle.zimu_alpha_index);
    number("zimu_font_index", subtitle.zimu_font_index);
    number("zimu_size_index", subtitle.zimu_size_index);
    number("zimu_color_b", subtitle.zimu_color_b);
    number("zimu_color_g", subtitle.zimu_color_g);
    number("zimu_color_r", subtitle.zimu_color_r);
    number("zimu_bkcolor_b", subtitle.zimu_bkcolor_b);
    number("zimu_bkcolor_g", subtitle.zimu_bkcolor_g);
    number("zimu_bkcolor_r", subtitle.zimu_bkcolor_r);
    number("zimu_direct_index", subtitle.zimu_direct_index);
    // A hand-edited text longer than the subtitle holds is cut at a character boundary.
    std::string text;
    if (stored.text(kZimuSection, "zimu_text", text))
        subtitle.setSubtitleText(text);
}

void CaptureManager::appendSubtitleEntries(std::vector<platform::ProfileEntry> &entries) const {
    const auto number = [&entries](const char *key, int value) {
        entries.push_back(
            {kZimuSection, key, platform::formatProfileNumber(static_cast<float>(value))});
    };
    number("zimu_pos_index", subtitle.zimu_pos_index);
    number("zimu_alpha_index", subtitle.zimu_alpha_index);
    number("zimu_font_index", subtitle.zimu_font_index);
    number("zimu_size_index", subtitle.zimu_size_index);
    number("zimu_color_b", subtitle.zimu_color_b);
    number("zimu_color_g", subtitle.zimu_color_g);
    number("zimu_color_r", subtitle.zimu_color_r);
    number("zimu_bkcolor_b", subtitle.zimu_bkcolor_b);
    number("zimu_bkcolor_g", subtitle.zimu_bkcolor_g);
    number("zimu_bkcolor_r", subtitle.zimu_bkcolor_r);
    number("zimu_direct_index", subtitle.zimu_direct_index);
    entries.push_back({kZimuSection, "zimu_text", subtitle.subtitleText()});
}
