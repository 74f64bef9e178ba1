/*
 * Turns a manifest and a list of pictures into one bundle. Each picture is decoded to four 8-bit
 * channels, premultiplied and added as an entry named after its id, next to the manifest. The
 * bundle is then built in memory, parsed and loaded as a trial, and writeBundleFile is reached
 * only when every step has succeeded.
 */
#include "PropBundle.h"

#include "BundleFile.h"
#include "PropItem.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <iostream>

namespace {

bool readPicture(const std::string &path, std::vector<unsigned char> &entry) {
    cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED);
    if (image.empty() || image.depth() != CV_8U) {
        std::cerr << "cannot read 8-bit picture " << path << "\n";
        return false;
    }
    if (image.channels() == 3)
        cv::cvtColor(image, image, cv::COLOR_BGR2BGRA);
    if (image.channels() != 4) {
        std::cerr << path << ": expected colour with transparency\n";
        return false;
    }
    // The entry starts with width and height, four bytes each, lowest byte first: a width of 300
    // is stored as 44, 1, 0, 0. Pixels follow row by row as blue, green, red, alpha.
    const std::uint32_t w = image.cols, h = image.rows;
    entry.assign(8, 0);
    for (int i = 0; i < 4; ++i) {
        entry[i] = static_cast<unsigned char>(w >> (8 * i));
        entry[4 + i] = static_cast<unsigned char>(h >> (8 * i));
    }
    entry.reserve(8 + static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < image.rows; ++y) {
        const unsigned char *p = image.ptr<unsigned char>(y);
        for (int x = 0; x < image.cols; ++x, p += 4) {
            // Adding 127 rounds the division to nearest: 201 at alpha 128 is (25728 + 127) / 255 =
            // 101, where plain truncation would give 100.
            const unsigned a = p[3];
            for (int c = 0; c < 3; ++c)
                entry.push_back(static_cast<unsigned char>((p[c] * a + 127) / 255));
            entry.push_back(static_cast<unsigned char>(a));
        }
    }
    return true;
}

} // namespace

int writePropBundle(const std::string &outPath, const std::string &manifestPath,
                    const std::vector<std::pair<std::string, std::string>> &images) {
    std::vector<unsigned char> manifest;
    if (!readWholeFile(manifestPath, manifest)) {
        std::cerr << "cannot read " << manifestPath << "\n";
        return 1;
    }
    nama::BundleWriter writer;
    writer.add("manifest", manifest.data(), manifest.size());
    for (const auto &image : images) {
        std::vector<unsigned char> entry;
        if (!readPicture(image.second, entry))
            return 1;
        writer.add("image:" + image.first, entry.data(), entry.size());
    }
    std::vector<unsigned char> bytes;
    std::string error;
    nama::Bundle bundle;
    nama::PropItem prop;
    if (!writer.build(bytes, error) || !bundle.parse(bytes.data(), bytes.size(), error) ||
        !prop.load(bundle, error)) {
        std::cerr << outPath << ": " << error << "\n";
        return 1;
    }
    return writeBundleFile(writer, outPath);
}
