/*
 * Builds the settings of each pendant as text maps, in a base and a high set, and converts moved
 * places and lists of kinds to and from short strings. The constructor fills all sets from kRules
 * through reset and build; callers then edit the maps they get from definition. movedPlaces
 * compares the edited maps with a freshly built object and writes out only the differences.
 * parsePlaces reads such text back but only returns the places, so the caller has to put them into
 * the maps.
 */
#include "effects/PendantDefinitions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// How the frame files of one set are named: folder, then the file pattern filled with each
// index of first..last in turn.
struct FrameRule {
    // Must end with its separator, since the file name is appended directly.
    const char *folder;
    // Must take exactly one integer, or two when `countdown` is set, because frameFiles chooses
    // the arguments by that flag alone.
    const char *pattern; // printf pattern of the file name; gets the index (and countdown)
    int first;
    int last;
    bool countdown;  // the pattern's second number counts down from the frame count
    bool firstTwice; // the first frame is listed twice
    // This and the two places are text because build copies them unchanged into a string map.
    const char *delay;
    const char *posX;
    const char *posY;
};

// Default places, in thousandths of the frame, so that no two pendants cover each other: the
// four corners, then the two inner places of the bottom edge. A pendant is 150 pixels of a
// 640 x 480 frame (234 x 313 thousandths) and 300 pixels of a 1280 x 720 one (234 x 417); the
// inner places start one thousandth further, as pixels are counted down.
constexpr char kBaseBottom[] = "688";
// On 480 rows 688 thousandths is row 330, and 330 + 150 = 480 ends exactly at the lower edge. On
// 720 rows 583 is row 419, and 419 + 300 = 719 still fits.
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

// The order is the kind number and must match the rows of kRules. The texts of movedPlaces and
// formatKinds hold these numbers, so reordering would make existing texts point to other pendants.
const char *const kNames[PendantDefinitions::kPendantCount] = {
    "dianguanzhu", "peibanni", "baobao", "tuhao", "shouhu", "wozuimei"};

bool validKind(int kind) {
    return kind >= 0 && kind < PendantDefinitions::kPendantCount;
}

// A whole decimal number and nothing else; false for anything else (or out of int's range).
bool readNumber(const std::string &text, int &value) {
    // Nine characters at most keep the value below int's limit, so atoi cannot overflow. The price
    // is that 1000000000 is refused although an int could hold it.
    if (text.empty() || text.size() > 9)
        return false;
    std::size_t at = text[0] == '-' ? 1 : 0;
    // A lone minus sign has no digits.
    if (at == text.size())
        return false;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    value = std::atoi(text.c_str());
    return true;
}

// Empty parts in the middle are kept, but a separator at the end adds none: "a,,b" gives three
// parts, "a," gives one, and empty text gives none.
std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

// A missing key and a value that is not a plain number both count as 0, so an unreadable place
// compares equal to the left or top edge.
int place(const PendantDefinitions::Definition &definition, const char *key) {
    const auto it = definition.find(key);
    int value = 0;
    return it != definition.end() && readNumber(it->second, value) ? value : 0;
}

} // namespace

PendantDefinitions::PendantDefinitions() {
    reset();
}

// Replaces all the maps, so every edit made through definition is lost.
void PendantDefinitions::reset() {
    for (int kind = 0; kind < kPendantCount; ++kind) {
        m_sets[kind][0] = build(kind, false);
        m_sets[kind][1] = build(kind, true);
    }
}

PendantDefinitions::Definition &PendantDefinitions::definition(int kind, bool high) {
    if (!validKind(kind)) {
        // Cleared at each call, so whatever a caller wrote for an invalid kind does not show up at
        // the next one.
        m_outOfRange.clear();
        return m_outOfRange;
    }
    return m_sets[kind][high ? 1 : 0];
}

const PendantDefinitions::Definition &PendantDefinitions::definition(int kind, bool high) const {
    // A const call cannot clear m_outOfRange, so it hands out an empty map of its own.
    static const Definition empty;
    return validKind(kind) ? m_sets[kind][high ? 1 : 0] : empty;
}

PendantDefinitions::Definition &PendantDefinitions::definitionForOutput(int kind, int width,
                                                                        int height) {
    // Only exactly 1280 x 720 selects the high set; any other size, larger ones too, gets the base
    // set.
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
        // For kind 0 the indexes run from 0 to 6 and count is 7, so the second number goes from 7
        // down to 1 while the first goes up.
        if (rule.countdown)
            std::snprintf(name, sizeof name, rule.pattern, index, count - (index - rule.first));
        else
            std::snprintf(name, sizeof name, rule.pattern, index);
        files.push_back(std::string(rule.folder) + name);
        // The list is then one longer than the range: kind 4 has indexes 0 to 26, which makes 27
        // files but 28 entries.
        if (rule.firstTwice && index == rule.first)
            files.push_back(files.back());
    }
    return files;
}

std::string PendantDefinitions::movedPlaces() const {
    // A new object holds the built-in values, so the defaults need no second copy that could drift
    // from kRules.
    const PendantDefinitions builtIn;
    std::string text;
    for (int kind = 0; kind < kPendantCount; ++kind) {
        for (const bool high : {false, true}) {
            const Definition &now = definition(kind, high);
            const Definition &was = builtIn.definition(kind, high);
            const int x = place(now, "pos_x");
            const int y = place(now, "pos_y");
            // Compared as numbers, so a different spelling of the same place is not a move.
            // Changes to other keys are not looked at.
            if (x == place(was, "pos_x") && y == place(was, "pos_y"))
                continue;
            if (!text.empty())
                text += ';';
            // Each entry is kind:set:x:y. Moving kind 3 of the high set to 500, 400 gives
            // "3:1:500:400"; with nothing moved the text stays empty.
            text += std::to_string(kind) + ':' + (high ? '1' : '0') + ':' + std::to_string(x) +
                    ':' + std::to_string(y);
        }
    }
    return text;
}

std::vector<PendantDefinitions::Place> PendantDefinitions::parsePlaces(const std::string &text) {
    std::vector<Place> places;
    for (const std::string &entry : split(text, ';')) {
        const std::vector<std::string> fields = split(entry, ':');
        int kind = -1, set = -1, x = 0, y = 0;
        // The field count is tested first, so the indexing after it stays in range. A bad entry is
        // skipped alone and the others still count.
        if (fields.size() != 4 || !readNumber(fields[0], kind) || !validKind(kind) ||
            !readNumber(fields[1], set) || (set != 0 && set != 1) || !readNumber(fields[2], x) ||
            !readNumber(fields[3], y))
            continue;
        // Places are limited to the frame's thousandths: 1200 becomes 1000 and -5 becomes 0.
        // Repeated entries for one pendant are all kept, in text order.
        places.push_back({kind, set == 1, std::clamp(x, 0, 1000), std::clamp(y, 0, 1000)});
    }
    return places;
}

std::string PendantDefinitions::formatKinds(const std::vector<int> &kinds) {
    std::string text;
    for (const int kind : kinds) {
        if (!text.empty())
            text += ',';
        text += std::to_string(kind);
    }
    return text;
}

std::vector<int> PendantDefinitions::parseKinds(const std::string &text, std::size_t limit) {
    std::vector<int> kinds;
    for (const std::string &field : split(text, ',')) {
        int kind = -1;
        // Counts accepted kinds, not fields, so bad or repeated ones use up no room: "2,2,9,x,4"
        // with a limit of 2 gives 2 and 4.
        if (kinds.size() == limit)
            break;
        if (readNumber(field, kind) && validKind(kind) &&
            std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            kinds.push_back(kind);
    }
    return kinds;
}

PendantDefinitions::Definition PendantDefinitions::build(int kind, bool high) {
    // Indexes the table without a check, so `kind` must already be valid; reset passes only 0 to
    // kPendantCount - 1.
    const FrameRule &rule = kRules[kind][high ? 1 : 0];
    // Every file is followed by a comma, the last one too, so splitting this text has to allow for
    // the one at the end.
    std::string pictures;
    for (const std::string &file : frameFiles(kind, high))
        pictures += file + ',';
    return Definition{{"pictures", pictures}, {"fps", "10"},        {"loop", "true"},
                      {"delay", rule.delay},  {"pos_x", rule.posX}, {"pos_y", rule.posY}};
}
