/*
 * Turns a font file name into a path and face index that can be opened. A file that exists on disk
 * is taken directly with face 0; otherwise the name's stem picks a list of font families and
 * fontconfig is asked for an installed font from it. The joined family list is the key of a
 * process-wide map, so names that lead to the same list share one answer. One mutex guards both
 * the map and the fontconfig queries made while filling it.
 */
#include "FontLocator.h"

#include "platform/Paths.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <vector>

namespace EM {

namespace {

// Families to try for the font files the program knows by name, best first. Generic names come
// last so fontconfig still lands on an installed CJK font.
std::vector<std::string> familiesFor(const std::string &fontFile) {
    // Both kinds of slash are cut because Windows paths arrive here too: "C:\Fonts\SIMSUN.TTC"
    // becomes "simsun". A stem that matches nothing below gets the sans list alone.
    std::string stem = fontFile;
    const std::size_t slash = stem.find_last_of("/\\");
    if (slash != std::string::npos)
        stem.erase(0, slash + 1);
    const std::size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos)
        stem.erase(dot);
    for (char &c : stem)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    const std::vector<std::string> sans = {"Noto Sans CJK SC",    "Source Han Sans SC",
                                           "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
                                           "Droid Sans Fallback", "sans-serif"};
    const std::vector<std::string> brush = {"AR PL UKai CN", "Noto Serif CJK SC", "AR PL UMing CN",
                                            "WenQuanYi Micro Hei", "serif"};
    std::vector<std::string> families;
    std::vector<std::string> tail = sans;
    if (stem == "msyh" || stem == "msyhbd")
        families = {"Microsoft YaHei"};
    else if (stem == "simhei")
        families = {"SimHei"};
    else if (stem == "simsun") {
        // These two serif families go ahead of the brush tail, which would otherwise put AR PL
        // UKai CN right after SimSun.
        families = {"SimSun", "Noto Serif CJK SC", "AR PL UMing CN"};
        tail = brush;
    } else if (stem == "simkai") {
        families = {"KaiTi"};
        tail = brush;
    } else if (stem == "stxinwei") {
        families = {"STXinwei"};
        tail = brush;
    } else if (stem == "fzstk") {
        families = {"FZShuTi"};
        tail = brush;
    } else if (stem == "simli") {
        families = {"LiSu"};
        tail = brush;
    }
    families.insert(families.end(), tail.begin(), tail.end());
    return families;
}

// The first font fontconfig offers for the families that has the given character.
FontChoice fontconfigMatch(const std::vector<std::string> &families, FcChar32 mustHave) {
    FontChoice choice;
    if (!FcInit())
        return choice;
    FcPattern *pattern = FcPatternCreate();
    if (pattern == nullptr)
        return choice;
    for (const std::string &family : families)
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8 *>("zh-cn"));
    // FcFontSort expects a pattern with the configuration's rules and the defaults already filled
    // in, so both substitutions come first.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet *fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    if (fonts != nullptr) {
        // The closest font comes first but may lack the character, so the loop walks on until one
        // has a file name and covers it.
        for (int i = 0; i < fonts->nfont && choice.path.empty(); ++i) {
            FcPattern *font = fonts->fonts[i];
            FcChar8 *file = nullptr;
            FcCharSet *charset = nullptr;
            if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
                continue;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch ||
                !FcCharSetHasChar(charset, mustHave))
                continue;
            int index = 0;
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            // Copied into the string now, because file points into the font set destroyed below.
            choice.path = reinterpret_cast<const char *>(file);
            choice.faceIndex = index;
        }
        FcFontSetDestroy(fonts);
    }
    FcPatternDestroy(pattern);
    return choice;
}

std::mutex &cacheLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, FontChoice> &cache() {
    static std::map<std::string, FontChoice> remembered;
    return remembered;
}

} // namespace

// Only fontconfig's answers are remembered: a font file that appears later is still found.
FontChoice FontLocator::match(const std::string &fontFile) {
    std::vector<std::string> families = familiesFor(fontFile);
    std::string key;
    for (const std::string &family : families)
        key += family + ',';
    // Held through the search, so a second caller with the same key waits and then finds the
    // stored answer.
    std::lock_guard<std::mutex> guard(cacheLock());
    auto found = cache().find(key);
    if (found != cache().end())
        return found->second;
    FontChoice choice = fontconfigMatch(families, 0x4E2D);
    // When no font has the first character, one with a plain 'A' will do. An empty result is
    // remembered as well.
    if (choice.path.empty())
        choice = fontconfigMatch({"sans-serif"}, 'A');
    cache()[key] = choice;
    return choice;
}

FontChoice FontLocator::resolve(const std::string &fontFile) {
    const std::string local = platform::nativePath(fontFile);
    // A drive letter such as "C:" marks a Windows path, which goes straight to matching by stem.
    const bool foreign = local.size() > 1 && local[1] == ':';
    if (!local.empty() && !foreign && platform::fileExists(local))
        return FontChoice{local, 0};
    return match(local);
}

FontChoice FontLocator::fallback() {
    return resolve(std::string());
}

} // namespace EM
