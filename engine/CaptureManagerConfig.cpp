// Settings store of the engine: config.ini in the per-user configuration folder.
#include "engine/CaptureManager.h"

#include "capture/CCaptureVideo.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"

#include <cstdlib>

namespace {

const char kCaptureSection[] = "Caputure";
const char kVersionSection[] = "Version";
const char kBeautySection[] = "Beauty";
const char kZimuSection[] = "Zimu";
constexpr double kSettingsVersion = 1.14;
constexpr float kSettingsVersionStored = 1.14f;
const char kDefaultFilter[] = "slowlived";
const char kDefaultSubtitle[] = "欢迎来到我的直播间！";
constexpr int kFallbackWidth = 640;
constexpr int kFallbackHeight = 480;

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
    configFolder = platform::appDataFolder() + "/VantorelleBanlv/Config/";
    platform::makeDirectoryChain(configFolder);
    configFile = configFolder + "config.ini";
    if (platform::fileExists(configFile)) {
        isFirstRun = 0;
        loadConfig();
    } else {
        isFirstRun = 1;
        showWelcome = 1;
        writeDefaultConfig();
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
    setBeautyParam(0, 0, "cheek_thinning", 0);
    setBeautyParam(0, 0, "eye_enlarging", 0);
    setBeautyParam(1, 0, kDefaultFilter, 1.0f);
    for (const char *key : {"color_level", "blur_level", "cheek_thinning", "eye_enlarging"})
        number(kBeautySection, key, 0);
    entries.push_back({kBeautySection, "filter", kDefaultFilter});
    number(kBeautySection, "headIndex", 0);
    propIndex = 0;

    subtitle.resetToDefaults(kDefaultSubtitle);
    appendSubtitleEntries(entries);
    platform::writeProfileEntries(configFile, entries.data(), entries.size());
}

void CaptureManager::loadConfig() {
    const double version = platform::profileAtof(readProfileString(kVersionSection, "version"));
    showWelcome = version == kSettingsVersion ? 0 : 1;
    writeProfileNumber(kVersionSection, "version", kSettingsVersionStored);

    const std::string storedName = readProfileString(kCaptureSection, "CapName");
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
    const int storedWidth =
        static_cast<int>(platform::profileAtol(readProfileString(kCaptureSection, "CapOutWidth")));
    const int storedHeight =
        static_cast<int>(platform::profileAtol(readProfileString(kCaptureSection, "CapOutHeight")));
    if (devices > 0) {
        chooseCameraSize(storedWidth, storedHeight);
    } else {
        m_keepStoredCapture = true;
        storedCaptureWidth = storedWidth;
        storedCaptureHeight = storedHeight;
        chooseCameraSize(-1, -1);
    }

    const auto level = [this](const char *key) {
        return static_cast<float>(platform::profileAtof(readProfileString(kBeautySection, key)));
    };
    {
        std::lock_guard<std::mutex> guard(m_engineLock);
        beautyLevels["color_level"] = static_cast<int>(level("color_level"));
    }
    for (const char *key : {"blur_level", "cheek_thinning", "eye_enlarging"})
        setBeautyParam(0, 0, key, level(key));
    setBeautyParam(1, 0, readProfileString(kBeautySection, "filter"), 1.0f);

    propIndex =
        static_cast<int>(platform::profileAtol(readProfileString(kBeautySection, "headIndex")));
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
    const auto number = [this](const char *key) {
        return static_cast<int>(platform::profileAtol(readProfileString(kZimuSection, key)));
    };
    subtitle.zimu_pos_index = number("zimu_pos_index");
    subtitle.zimu_alpha_index = number("zimu_alpha_index");
    subtitle.zimu_font_index = number("zimu_font_index");
    subtitle.zimu_size_index = number("zimu_size_index");
    subtitle.zimu_color_b = number("zimu_color_b");
    subtitle.zimu_color_g = number("zimu_color_g");
    subtitle.zimu_color_r = number("zimu_color_r");
    subtitle.zimu_bkcolor_b = number("zimu_bkcolor_b");
    subtitle.zimu_bkcolor_g = number("zimu_bkcolor_g");
    subtitle.zimu_bkcolor_r = number("zimu_bkcolor_r");
    subtitle.zimu_direct_index = number("zimu_direct_index");
    // A hand-edited text longer than the subtitle holds is cut at a character boundary.
    subtitle.setSubtitleText(readProfileString(kZimuSection, "zimu_text"));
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
