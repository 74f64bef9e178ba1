/*
 * Builds a prop from its bundle: the manifest's part records are checked one by one, and each
 * picture they name is decoded once into a chain of shrinking levels. Parts refer to pictures by
 * index, so several parts can share one. Loading clears the old content first and fills the lists
 * as it goes, so after a failure they may hold some of the parts and must not be drawn.
 */
#include "PropItem.h"

#include "FaceGeometry.h"
#include "Manifest.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>

namespace nama {
namespace {

constexpr std::uint32_t kMaxSide = 2048;
constexpr std::size_t kMaxParts = 16;

// Little-endian. The top byte is widened to unsigned first, because shifting a set high bit into a
// signed int's sign would be trouble.
std::uint32_t readU32(const unsigned char *p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The entry is a width and a height of four bytes each, then four bytes per pixel without row
// padding. A 2 x 3 picture therefore takes exactly 8 + 24 = 32 bytes.
bool readImage(const BundleEntry &entry, StickerImage &image, std::string &error) {
    if (entry.size < 8) {
        error = "image '" + entry.name + "' is too short";
        return false;
    }
    const std::uint32_t w = readU32(entry.data), h = readU32(entry.data + 4);
    // The side limits are tested before the product is formed, which caps the pixel data at 2048 x
    // 2048 x 4 bytes, and the exact size match keeps the copy below inside the entry.
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide ||
        entry.size != 8 + static_cast<std::size_t>(w) * h * 4) {
        error = "image '" + entry.name + "' size does not match its data";
        return false;
    }
    cv::Mat base(static_cast<int>(h), static_cast<int>(w), CV_8UC4);
    std::memcpy(base.data, entry.data + 8, static_cast<std::size_t>(w) * h * 4);
    // Premultiplied colour can never exceed its alpha; clamp so blending stays in range.
    for (int y = 0; y < base.rows; ++y) {
        unsigned char *p = base.ptr<unsigned char>(y);
        for (int x = 0; x < base.cols; ++x, p += 4) {
            for (int c = 0; c < 3; ++c)
                p[c] = std::min(p[c], p[3]);
        }
    }
    image.levels.clear();
    image.levels.push_back(base);
    // Halving goes on while both sides are at least 32: 100 x 40 gives 50 x 20 and stops there.
    // Odd sides round down, and no side reaches zero.
    while (image.levels.back().cols >= 32 && image.levels.back().rows >= 32) {
        cv::Mat half;
        cv::resize(image.levels.back(), half,
                   cv::Size(image.levels.back().cols / 2, image.levels.back().rows / 2), 0, 0,
                   cv::INTER_AREA);
        image.levels.push_back(half);
    }
    image.coverage.clear();
    // One coverage per level in the same order, since the renderer uses a single index for both
    // lists.
    for (const cv::Mat &level : image.levels)
        image.coverage.emplace_back(level);
    return true;
}

} // namespace

bool PropItem::load(const Bundle &bundle, std::string &error) {
    images.clear();
    parts.clear();
    const BundleEntry *manifestEntry = bundle.find("manifest");
    Manifest manifest;
    if (manifestEntry == nullptr ||
        !manifest.parse(reinterpret_cast<const char *>(manifestEntry->data), manifestEntry->size,
                        error))
        return false;
    for (const ManifestRecord &r : manifest.records()) {
        if (r.type != "part")
            continue;
        if (parts.size() >= kMaxParts) {
            error = "a prop holds at most 16 parts";
            return false;
        }
        StickerPart part;
        const std::string *imageId = r.field("image");
        const std::string *anchorName = r.field("anchor");
        double dx, dy, width, px, py;
        if (imageId == nullptr || anchorName == nullptr || !r.number("x", dx) ||
            !r.number("y", dy) || !r.number("width", width) || !r.pair("pivot", px, py)) {
            error = "prop part lacks image, anchor, x, y, width or pivot";
            return false;
        }
        part.anchor = anchorFromName(anchorName->c_str());
        // These limits also keep the narrowing to float harmless; NaN can't slip past the
        // comparisons because parsing accepts only finite numbers.
        if (part.anchor < 0 || std::fabs(dx) > 10 || std::fabs(dy) > 10 || width <= 0.01 ||
            width > 10 || px < -1 || px > 2 || py < -1 || py > 2) {
            error = "prop part has an unknown anchor or a value out of range";
            return false;
        }
        part.dx = static_cast<float>(dx);
        part.dy = static_cast<float>(dy);
        part.width = static_cast<float>(width);
        part.pivotX = static_cast<float>(px);
        part.pivotY = static_cast<float>(py);
        // Both sway fields are optional, and leaving out either one keeps its zero, which the
        // renderer takes as no sway.
        double bob = 0, period = 0;
        if (r.field("bob") != nullptr && (!r.number("bob", bob) || std::fabs(bob) > 1)) {
            error = "prop part sway is out of range";
            return false;
        }
        if (r.field("period") != nullptr &&
            (!r.number("period", period) || period < 2 || period > 1000)) {
            error = "prop part sway period is out of range";
            return false;
        }
        part.bob = static_cast<float>(bob);
        // The fraction is dropped, so 2.9 becomes 2. A given period stays at 2 or more, and the
        // renderer divides by it.
        part.period = static_cast<int>(period);
        int found = -1;
        for (std::size_t i = 0; i < images.size(); ++i) {
            if (images[i].id == *imageId)
                found = static_cast<int>(i);
        }
        // A picture is decoded at its first use only. An index is kept rather than a pointer,
        // because the list may move its elements as it grows.
        if (found < 0) {
            const BundleEntry *entry = bundle.find("image:" + *imageId);
            if (entry == nullptr) {
                error = "prop part names a missing image '" + *imageId + "'";
                return false;
            }
            StickerImage image;
            image.id = *imageId;
            if (!readImage(*entry, image, error))
                return false;
            images.push_back(std::move(image));
            found = static_cast<int>(images.size()) - 1;
        }
        part.image = found;
        parts.push_back(part);
    }
    if (parts.empty()) {
        error = "prop has no parts";
        return false;
    }
    return true;
}

} // namespace nama
