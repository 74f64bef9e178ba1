#pragma once
// The engine's pendant definitions: for each of the six pendants one parameter map for the
// 640 x 480 output (base set) and one for the 1280 x 720 output (high set), handed to the
// overlay filter of the effect library. Dragging a pendant rewrites "pos_x"/"pos_y" in place.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

class PendantDefinitions {
public:
    using Definition = std::map<std::string, std::string>;
    static constexpr int kPendantCount = 6;
    // How many pendants are on air at once.
    static constexpr int kShownLimit = 3;

    // Where one pendant stands in one output size, in thousandths of the frame.
    struct Place {
        int kind;
        bool high;
        int posX;
        int posY;
    };

    // Builds all twelve definitions.
    PendantDefinitions();
    // Puts every definition back to its built-in content (positions included).
    void reset();

    // The definition of a pendant kind (0..5, catalogue order) for one output size. A kind
    // outside 0..5 yields an empty map whose edits are dropped.
    Definition &definition(int kind, bool high);
    const Definition &definition(int kind, bool high) const;
    // The definition for the output size width x height: the high set only for 1280 x 720.
    Definition &definitionForOutput(int kind, int width, int height);

    // "dianguanzhu", "peibanni", "baobao", "tuhao", "shouhu", "wozuimei"; empty when out of range.
    static std::string pendantName(int kind);
    // Kind of a pendant name, -1 when it is none.
    static int kindOf(const std::string &name);
    // Frame files of a set in playing order, each "<folder><file>" with backslashes as stored in
    // the definition ("shouhu" lists its first frame twice).
    static std::vector<std::string> frameFiles(int kind, bool high);

    // The places that differ from the built-in ones, as the settings file keeps them:
    // "kind:set:x:y" entries (set 0 is 640 x 480, 1 is 1280 x 720) with ";" between.
    std::string movedPlaces() const;
    // Entries that do not read as a pendant's place are skipped; a place off the frame is
    // brought back onto it.
    static std::vector<Place> parsePlaces(const std::string &text);
    // Pendant kinds written as "2,0": at most `limit`, each once, unknown ones skipped.
    static std::string formatKinds(const std::vector<int> &kinds);
    static std::vector<int> parseKinds(const std::string &text, std::size_t limit);

private:
    static Definition build(int kind, bool high);
    Definition m_sets[kPendantCount][2];
    Definition m_outOfRange;
};
