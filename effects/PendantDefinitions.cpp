#include "effects/PendantDefinitions.h"

#include <cstdio>

namespace {

// How the frame files of one set are named: folder, then the file pattern filled with each
// index of first..last in turn.
struct FrameRule {
    const char *folder;
    const char *pattern; // printf pattern of the file name; gets the index (and countdown)
    int first;
    int last;
    bool countdown;  // the pattern's second number counts down from the frame count
    bool firstTwice; // the first frame is listed twice
    const char *delay;
    const char *posX;
    const char *posY;
};

// Default places, in thousandths of the frame, so that no two pendants cover each other: the
// four corners, then the two inner places of the bottom edge. A pendant is 150 pixels of a
// 640 x 480 frame (234 x 313 thousandths) and 300 pixels of a 1280 x 720 one (234 x 417); the
// inner places start one thousandth further, as pixels are counted down.
constexpr char kBaseBottom[] = "688";
constexpr char kHighBottom[] = "583";

// [kind][0 = base, 1 = high]
const FrameRule kRules[PendantDefinitions::kPendantCount][2] = {
    {{".\\guajian\\dianguanzhu_pendant\\guanzhu150\\", "关注2_%04d_图层-%d.png", 0, 6, true, false,
      "1000", "0", "0"},
     {".\\guajian\\dianguanzhu_pendant\\guanzhu300\\", "关注_%04d_图层-%d.png", 0, 6, true, false,
      "2000", "0", "0"}},
    {{".\\guajian\\peibanni_pendant\\150\\", "陪伴150%02d.png", 0, 34, false, false, "2000", "0",
      kBaseBottom},
     {".\\guajian\\peibanni_pendant\\300\\", "陪伴你300%02d.png", 0, 34, false, false, "2000", "0",
      kHighBottom}},
    {{".\\guajian\\qiubaobao_pendant\\150\\", "hug150_%d.png", 100, 141, false, false, "1000",
      "235", kBaseBottom},
     {".\\guajian\\qiubaobao_pendant\\300\\", "hug300_%d.png", 100, 141, false, false, "1000",
      "235", kHighBottom}},
    {{".\\guajian\\tuhao_pendant\\150\\", "土豪150%03d.png", 0, 99, false, false, "3000", "766",
      kBaseBottom},
     {".\\guajian\\tuhao_pendant\\300\\", "土豪300%02d.png", 0, 98, false, false, "3000", "766",
      kHighBottom}},
    {{".\\guajian\\qiushouhu_pendant\\150\\", "守护150%02d.png", 0, 26, false, true, "2000", "532",
      kBaseBottom},
     {".\\guajian\\qiushouhu_pendant\\300\\", "守护300%02d.png", 0, 26, false, true, "2000", "532",
      kHighBottom}},
    {{".\\guajian\\wozuimei_pendant\\150\\", "最美150%02d.png", 0, 50, false, false, "2000", "766",
      "0"},
     {".\\guajian\\wozuimei_pendant\\300\\", "最美300%02d.png", 0, 49, false, false, "2000", "766",
      "0"}},
};

const char *const kNames[PendantDefinitions::kPendantCount] = {
    "dianguanzhu", "peibanni", "baobao", "tuhao", "shouhu", "wozuimei"};

bool validKind(int kind) {
    return kind >= 0 && kind < PendantDefinitions::kPendantCount;
}

} // namespace

PendantDefinitions::PendantDefinitions() {
    reset();
}

void PendantDefinitions::reset() {
    for (int kind = 0; kind < kPendantCount; ++kind) {
        m_sets[kind][0] = build(kind, false);
        m_sets[kind][1] = build(kind, true);
    }
}

PendantDefinitions::Definition &PendantDefinitions::definition(int kind, bool high) {
    if (!validKind(kind)) {
        m_outOfRange.clear();
        return m_outOfRange;
    }
    return m_sets[kind][high ? 1 : 0];
}

const PendantDefinitions::Definition &PendantDefinitions::definition(int kind, bool high) const {
    static const Definition empty;
    return validKind(kind) ? m_sets[kind][high ? 1 : 0] : empty;
}

PendantDefinitions::Definition &PendantDefinitions::definitionForOutput(int kind, int width,
                                                                        int height) {
    return definition(kind, width == 1280 && height == 720);
}

std::string PendantDefinitions::pendantName(int kind) {
    return validKind(kind) ? kNames[kind] : std::string();
}

int PendantDefinitions::kindOf(const std::string &name) {
    for (int kind = 0; kind < kPendantCount; ++kind) {
        if (name == kNames[kind])
            return kind;
    }
    return -1;
}

std::vector<std::string> PendantDefinitions::frameFiles(int kind, bool high) {
    std::vector<std::string> files;
    if (!validKind(kind))
        return files;
    const FrameRule &rule = kRules[kind][high ? 1 : 0];
    const int count = rule.last - rule.first + 1;
    char name[128];
    for (int index = rule.first; index <= rule.last; ++index) {
        if (rule.countdown)
            std::snprintf(name, sizeof name, rule.pattern, index, count - (index - rule.first));
        else
            std::snprintf(name, sizeof name, rule.pattern, index);
        files.push_back(std::string(rule.folder) + name);
        if (rule.firstTwice && index == rule.first)
            files.push_back(files.back());
    }
    return files;
}

PendantDefinitions::Definition PendantDefinitions::build(int kind, bool high) {
    const FrameRule &rule = kRules[kind][high ? 1 : 0];
    std::string pictures;
    for (const std::string &file : frameFiles(kind, high))
        pictures += file + ',';
    return Definition{{"pictures", pictures}, {"fps", "10"},        {"loop", "true"},
                      {"delay", rule.delay},  {"pos_x", rule.posX}, {"pos_y", rule.posY}};
}
