#pragma once
// Effect library: a chain of named image filters drawn into camera frames, plus image-file helpers.
//
// Conventions used throughout:
// - Pixels are 8-bit blue, green, red, 3 bytes per pixel, rows "stride" bytes apart.
// - Parameter maps carry every value as text. Numbers are decimal; flags are "true"/"false"
//   (anything else counts as false); colours are 8 hex digits blue-green-red-alpha ("0080FF7F").
// - Positions "pos_x"/"pos_y" are thousandths of the frame width/height measured from the
//   top-left corner of the upright picture, whatever the row order of the buffer.
// - Bad parameter values never stop a filter: a value that cannot be read keeps its previous
//   value (or the default), a picture that cannot be loaded is skipped, and the filter draws
//   what it can.
// - No exception leaves the library; results are true on success.
//
// Threading: the manager itself does not lock. Callers serialise AddFilter/DelFilter/Ref/
// SetParam against DoFilter (the program holds its frame lock around each of them). The only
// work done off the caller's thread is the loading of overlay pictures, see OverlayFilter.
#include "PictureReader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace EM {

using ParamMap = std::map<std::string, std::string>;

// Values of EffectImage::storage.
constexpr std::int32_t kStorageCaller = 0;           // pixels belong to whoever filled the record
constexpr std::int32_t kStorageLibrary = 0x454D4C42; // pixels and record made by Helper::ReadImage

// Values of EffectImage::pixelFormat.
constexpr std::int32_t kFormatBgr24 = 0; // 3 bytes per pixel: blue, green, red
// 4 bytes per pixel: blue, green, red and a fourth byte the filters never change (the mirror
// moves it with its pixel). Camera frames that are widened already are drawn into in place.
constexpr std::int32_t kFormatBgra32 = 1;

// Values of EffectImage::rowOrder.
constexpr std::int32_t kRowsTopDown = 0;  // first row in memory is the top of the picture
constexpr std::int32_t kRowsBottomUp = 1; // first row in memory is the bottom (camera frames)

// One picture in memory. The field order is part of the interface and must not change.
struct EffectImage {
    unsigned char *pixels;    // first byte of the first row in memory
    std::int32_t width;       // pixels
    std::int32_t height;      // rows
    std::int32_t stride;      // bytes from one row to the next, at least 3 (4) x width
    std::int32_t storage;     // who owns the pixels: kStorageCaller (0) or kStorageLibrary
    std::int32_t userTag;     // free for the caller; the library never reads or writes it
    std::uint32_t timestamp;  // monotonic milliseconds; drives scrolling and animation in DoFilter
    std::int32_t pixelFormat; // kFormatBgr24 (0), kFormatBgra32 (1); DoFilter leaves others
    std::int32_t rowOrder;    // kRowsTopDown (0) or kRowsBottomUp (1); read by DoFilter only
    std::int32_t reserved1;   // set to 0
    std::int32_t reserved2;   // set to 0
    std::int32_t userTag2;    // free for the caller; the library never reads or writes it
};

// A live filter of the chain.
class IFilter {
public:
    virtual ~IFilter() = default;
    // Keys present in the map take their new values from the next DoFilter on; keys absent keep
    // their current values. Unknown keys are ignored.
    virtual bool SetParam(const ParamMap &params) = 0;
    // "TextFilter", "MirrorFilter" or "OverlayFilter".
    virtual const char *Type() const = 0;
    // Draws the filter into a frame already checked by the manager (BGR24 or BGRA32, positive
    // size).
    virtual void Draw(EffectImage &image) = 0;
};

// Filter types and their parameters.
//
// "MirrorFilter"
//   hflip   "true": the picture is flipped left-right.
//   vflip   "true": the picture is flipped top-bottom.
//   dside   "true": a symmetric double picture; the left half is mirrored onto the right half.
//   The three are applied in the order dside, hflip, vflip.
//
// "TextFilter"  one line of UTF-8 text on an optional band across the frame.
//   text         the text, at most 1024 characters; invalid UTF-8 bytes are skipped and control
//                characters drawn as spaces.
//   font_file    path of a font file; backslash paths are accepted. A file that cannot be
//                opened (for example a Windows font path) is replaced through fontconfig by an
//                installed font of a similar style that covers the text, CJK included.
//   font_size    size in points at 96 dpi for a 640-pixel-wide frame; wider frames scale it
//                up proportionally so the subtitle keeps its share of the picture. Default 24.
//   pos_x        thousandths of the width where standing text starts (after the band's inner
//                margin); scrolling text ignores it.
//   pos_y        thousandths of the height of the band's top edge; the band is kept inside the
//                frame, so "0" is the top, "500" the middle and "950" (or more) the bottom.
//   color        text colour BGRA hex; alpha 00 is invisible, FF opaque. Default "FFFFFFFF".
//   back_color   band colour BGRA hex, alpha as above. Default "0000007F".
//   showback     "true": the band is drawn across the whole width.
//   scroll       "true": the text moves sideways and wraps around.
//   speed        frame pixels per second; positive moves right, negative left, 0 stands still.
//                Scrolling text enters at one edge, crosses and leaves at the other, and again.
//                Motion follows EffectImage::timestamp, so it is independent of the frame rate.
//   random_color "true": the text colour changes to a new random hue every second.
//
// "OverlayFilter"  an animated picture sequence blended over the frame.
//   pictures     frame files, each followed by a comma ("a.png,b.png,"); backslash paths are
//                accepted; a missing or unreadable file is left out of the sequence.
//   fps          frames per second of the sequence, 1..120. Default 10.
//   loop         "true": the sequence repeats; otherwise it stays on its last frame.
//   delay        milliseconds the last frame stays before the sequence starts again.
//   Pictures are drawn at their own size (the program keeps a set per output size).
//   pos_x, pos_y thousandths of the frame size of the sequence's top-left corner; negative
//                values and values past 1000 move it partly out of the frame, which is clipped.
//   Pictures with an alpha channel are blended by it; others are drawn opaque. The pictures
//   are loaded on a worker thread: a new instance shows nothing until its first frame is
//   ready, so adding a long sequence never holds up DoFilter.
//   Timing starts at the first DoFilter that has a frame to show.
//
// Drawing order within one DoFilter: mirror filters, then text filters, then overlays; filters
// of the same type in the order they were added.
class EffectManager {
public:
    // A chain of its own: the program makes one per run and hands it to the capture path.
    EffectManager();
    ~EffectManager();

    // Adds an instance of a filter type under a name. An instance already present under that
    // name is replaced. False (and nothing added) for an unknown type or an empty name.
    bool AddFilter(const std::string &name, const std::string &type, const ParamMap &params);
    // Removes the instance; true when one was removed, false when there was none.
    bool DelFilter(const std::string &name);
    // The live instance, or null. Valid until that instance is deleted or replaced.
    IFilter *Ref(const std::string &name);
    // Draws every filter into the pixels in place. False when the record is unusable (null
    // pixels, size not positive, stride too small, format neither kFormatBgr24 nor kFormatBgra32);
    // nothing is drawn.
    bool DoFilter(EffectImage &image);
    // True when the first filter drawn is a mirror whose first step turns the picture
    // left-right, so a writer that fills frames row by row may write them turned already and
    // hand them to DoFilterTurned, saving a pass over the frame.
    bool StartsWithLeftRightTurn() const;
    // DoFilter for a frame its writer turned left-right already: the result is the one DoFilter
    // gives the frame unturned, whatever the chain holds by now (a frame turned for a mirror
    // that was changed meanwhile is turned back first).
    bool DoFilterTurned(EffectImage &image);

    // Names of the live instances in drawing order.
    std::vector<std::string> Names() const;
    // Removes every instance.
    void Clear();

    EffectManager(const EffectManager &) = delete;
    EffectManager &operator=(const EffectManager &) = delete;

private:
    // Draws the filters from the one at `first` on.
    void drawFrom(std::size_t first, EffectImage &image);
    struct Entry {
        std::string name;
        int rank;
        std::unique_ptr<IFilter> filter;
    };
    std::vector<Entry> m_entries;
};

// Image-file helpers. Records and pixels are top row first unless stated otherwise.
namespace Helper {

// Reads a picture file (PNG, JPEG, BMP, WebP, TIFF, PNM; transparency is dropped) through
// the picture reader of PictureReader.h: a JPEG over its pixel limit comes at 1/2, 1/4 or 1/8
// of its size, any other picture over it is refused. Backslash paths are accepted. Returns a
// new record (stride 3 x width, top row first, storage kStorageLibrary) or null when the file
// cannot be read. `maxPixels` lowers the limit for pictures shown small (thumbnails).
EffectImage *ReadImage(const std::string &path, long long maxPixels = kPictureMaxPixels);

// Releases a record returned by ReadImage together with its pixels. Records that ReadImage did
// not make (storage other than kStorageLibrary) are left alone and false is returned.
bool FreeImage(EffectImage *image);

// Scales src into dst keeping the aspect ratio; the scaled picture is centred and the bars
// around it are black. Both records keep their own row order in memory (the scaling does not
// reorder rows). dst must have its own buffer of stride x height bytes.
bool ResizeKeepRatio(const EffectImage &src, EffectImage &dst);

// Reverses the row order in place (the picture is turned upside down). The record's rowOrder
// word is not changed.
bool Hflip(EffectImage &image);

// Writes the picture with the first row in memory as the top row. The format follows the file
// extension (".png", ".jpg", ".bmp", ...); no or an unknown extension writes PNG data.
bool Save(const EffectImage &image, const std::string &path);

} // namespace Helper

} // namespace EM
