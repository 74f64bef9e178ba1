#pragma once
// The one way the program reads picture files: idle pictures, slides, pendant frames, overlay
// pictures and the pictures windows show. Every file is sized from its header before anything
// is decoded, so a small file that unpacks into gigabytes (a 783 KB PNG of 16384 x 16384) is
// refused or read at a reduced size instead of stalling the program and eating its memory.
// Only regular files are read, and opening never waits: a FIFO or device named like a picture
// is refused at once.
#include <string>

namespace EM {

// The largest picture decoded at full size: 50 megapixels (150 MB as BGR), well past any
// camera photo the program is given; it shows nothing larger than 1280 x 720.
constexpr long long kPictureMaxPixels = 50000000;
// The largest picture file read at all.
constexpr long long kPictureMaxFileBytes = 128LL * 1024 * 1024;
// The most memory a decoder may need besides the decoded picture. Progressive JPEG (and JPEG
// whose first scan lacks a colour component) is buffered whole at full size, whatever size it
// is decoded at: 30000 x 30000 pixels need 2.7 GB. 256 MB holds the buffer of an 80-megapixel
// photo.
constexpr long long kPictureMaxBufferBytes = 256LL * 1024 * 1024;

// What a picture file holds, from its header alone. Known kinds: PNG, JPEG, BMP, WebP, TIFF,
// PBM/PGM/PPM and Sun raster.
struct PictureFileInfo {
    int width = 0;
    int height = 0;
    bool jpeg = false;         // JPEG can be decoded directly at 1/2, 1/4 or 1/8 of its size
    long long bufferBytes = 0; // memory the decoder holds for the whole picture, 0 when none
};
bool ReadPictureInfo(const std::string &path, PictureFileInfo &info);

// Whether the picture at `path` may be read at all, and by how much each side is divided when
// it is read (1, 2, 4 or 8). `reason` says why not. Callers that decode with another library
// A picture whose decoder would need more than kPictureMaxBufferBytes is refused. The limit
// can be lowered for one call (tests, thumbnails). Windows read pictures through
// Helper::ReadImage, which applies the same checks.
bool CheckPicture(const std::string &path, int &divisor, std::string &reason,
                  long long maxPixels = kPictureMaxPixels);

} // namespace EM
