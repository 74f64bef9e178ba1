// Draws the pictures of the effect tiles with the program's own effects, so every tile shows
// what its effect really does:
//   filter tiles   the test portrait through that colour look of the face-effects library;
//   prop tiles     that prop drawn on the portrait by the face-effects library;
//   pendant tiles  one frame of the pendant's own animation on a soft card.
// Each tile is written at 80 x 80 and at 160 x 160 (the "@2x" picture), with a resource
// collection file naming them under the paths the catalogues give.
//
// usage: vh_tile_maker <portrait.png> <assets folder> <data folder> <out folder> <qrc file>
#include "TileCanvas.h"
#include "TileFace.h"
#include "effects/EffectCatalogues.h"
#include "effects/PendantDefinitions.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Written {
    std::string prefix; // "/lvjing"
    std::string alias;  // "Resources/lvjing/16slowlived.JPG"
    std::string file;   // absolute path of the 1x picture
    std::string file2x;
};

// ":/lvjing/Resources/lvjing/16slowlived.JPG" -> prefix "/lvjing", alias "Resources/...".
bool splitResourcePath(const std::string &path, std::string &prefix, std::string &alias) {
    if (path.rfind(":/", 0) != 0)
        return false;
    const std::size_t slash = path.find('/', 2);
    if (slash == std::string::npos)
        return false;
    prefix = path.substr(1, slash - 1);
    alias = path.substr(slash + 1);
    return true;
}

std::string doubleName(const std::string &alias) {
    const std::size_t slash = alias.rfind('/');
    const std::size_t dot = alias.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return alias + "@2x";
    return alias.substr(0, dot) + "@2x" + alias.substr(dot);
}

std::string xml(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Writes only when the bytes differ, so rcc and everything after it run again only on change.
bool writeIfChanged(const fs::path &path, const std::vector<unsigned char> &bytes) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::vector<unsigned char> old((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
            if (old == bytes)
                return true;
        }
    }
    fs::create_directories(path.parent_path());
    const fs::path part = path.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    fs::rename(part, path);
    return true;
}

class TileWriter {
public:
    explicit TileWriter(fs::path out) : m_out(std::move(out)) {}

    // picture: 160 x 160 blue-green-red-alpha (straight alpha).
    bool write(const std::string &resourcePath, const cv::Mat &picture) {
        // Two catalogue entries may share one picture; the first one draws it.
        for (const Written &done : m_written)
            if (done.prefix + "/" + done.alias == resourcePath.substr(1))
                return true;
        Written w;
        if (!splitResourcePath(resourcePath, w.prefix, w.alias)) {
            std::fprintf(stderr, "tile path not in the collection: %s\n", resourcePath.c_str());
            return false;
        }
        cv::Mat small;
        cv::resize(picture, small, cv::Size(tiles::kTileSize, tiles::kTileSize), 0, 0,
                   cv::INTER_AREA);
        w.file = (m_out / w.prefix.substr(1) / w.alias).string();
        w.file2x = (m_out / w.prefix.substr(1) / doubleName(w.alias)).string();
        // The catalogues name some tiles ".JPG"; the pictures carry rounded, transparent
        // corners, so they are PNG whatever the name says (readers go by the content).
        std::vector<unsigned char> bytes, bytes2x;
        if (!cv::imencode(".png", small, bytes) || !cv::imencode(".png", picture, bytes2x) ||
            !writeIfChanged(w.file, bytes) || !writeIfChanged(w.file2x, bytes2x)) {
            std::fprintf(stderr, "cannot write %s\n", w.file.c_str());
            return false;
        }
        m_written.push_back(w);
        return true;
    }

    bool writeCollection(const fs::path &qrc) const {
        std::ostringstream text;
        text << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n";
        for (const Written &w : m_written) {
            text << "  <qresource prefix=\"" << xml(w.prefix) << "\">\n";
            text << "    <file alias=\"" << xml(w.alias) << "\">" << xml(w.file) << "</file>\n";
            text << "    <file alias=\"" << xml(doubleName(w.alias)) << "\">" << xml(w.file2x)
                 << "</file>\n";
            text << "  </qresource>\n";
        }
        text << "</RCC>\n";
        const std::string s = text.str();
        return writeIfChanged(qrc, std::vector<unsigned char>(s.begin(), s.end()));
    }

private:
    fs::path m_out;
    std::vector<Written> m_written;
};

// "<folder>\<file>" as the definitions store it, opened below the data folder.
fs::path nativeFramePath(const fs::path &dataFolder, std::string stored) {
    std::replace(stored.begin(), stored.end(), '\\', '/');
    if (stored.rfind("./", 0) == 0)
        stored = stored.substr(2);
    return dataFolder / stored;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: %s <portrait> <assets folder> <data folder> <out folder> "
                     "<qrc file>\n",
                     argv[0]);
        return 2;
    }
    const cv::Mat portrait = cv::imread(argv[1], cv::IMREAD_COLOR);
    if (portrait.empty()) {
        std::fprintf(stderr, "cannot read the portrait %s\n", argv[1]);
        return 1;
    }
    tiles::TileFace face(argv[2]);
    if (!face.ready()) {
        std::fprintf(stderr, "%s\n", face.error().c_str());
        return 1;
    }
    TileWriter writer(argv[4]);
    bool ok = true;

    const cv::Rect faceCrop = face.faceCrop(portrait);
    for (int i = 0; i < EffectCatalogues::kFilterCount; ++i) {
        const FilterCatalogueEntry *entry = EffectCatalogues::filterAt(i);
        const cv::Mat looked = face.withLook(portrait, entry->nameOnClick);
        ok = ok && !looked.empty() &&
             writer.write(entry->tilePicture, tiles::photoTile(looked(faceCrop)));
    }
    for (int i = 0; i < EffectCatalogues::kPropCount; ++i) {
        const PropCatalogueEntry *entry = EffectCatalogues::propAt(i);
        cv::Rect crop;
        const cv::Mat dressed =
            face.withProp(portrait, EffectCatalogues::propBundleFile(entry->index), &crop);
        ok = ok && !dressed.empty() &&
             writer.write(entry->tilePicture, tiles::photoTile(dressed(crop)));
    }
    for (int kind = 0; kind < EffectCatalogues::kPendantCount; ++kind) {
        const auto frames = PendantDefinitions::frameFiles(kind, true);
        // A frame well into the animation, where the pendant has fully appeared.
        const std::string stored = frames.empty() ? std::string() : frames[frames.size() * 2 / 3];
        const fs::path file = nativeFramePath(argv[3], stored);
        const cv::Mat frame = cv::imread(file.string(), cv::IMREAD_UNCHANGED);
        if (frame.empty()) {
            std::fprintf(stderr, "cannot read the pendant frame %s\n", file.c_str());
            ok = false;
            continue;
        }
        ok = ok && writer.write(EffectCatalogues::pendantAt(kind)->tilePicture,
                                tiles::pendantTile(frame, kind));
    }
    if (!ok)
        return 1;
    return writer.writeCollection(argv[5]) ? 0 : 1;
}
