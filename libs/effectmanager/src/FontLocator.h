#pragma once
// Finds the font file to draw with. A font parameter names a file; when that file is not there
// (a Windows font path, a font that is not installed) an installed font of a similar style that
// covers Chinese text is chosen through fontconfig instead.
#include <string>

namespace EM {

struct FontChoice {
    std::string path; // empty when nothing usable was found
    int faceIndex = 0;
};

class FontLocator {
public:
    // The font for a "font_file" value. fontconfig answers are remembered for the process.
    static FontChoice resolve(const std::string &fontFile);
    // An installed font that covers CJK text; used for characters the chosen font lacks.
    static FontChoice fallback();

private:
    static FontChoice match(const std::string &fontFile);
};

} // namespace EM
