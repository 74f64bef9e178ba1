/*
 * Saves a bundle by building it in memory, writing it to a temporary file and renaming that over
 * the target, and reads whole files into memory. Writing reports failures on stderr and returns 1;
 * reading only returns false.
 */
#include "BundleFile.h"

#include <cstdio>
#include <fstream>
#include <iostream>

int writeBundleFile(const nama::BundleWriter &writer, const std::string &path) {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!writer.build(bytes, error)) {
        std::cerr << path << ": " << error << "\n";
        return 1;
    }
    // Being next to the target keeps the rename within one folder, and the old file stays in place
    // until then.
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << "cannot write " << temp << "\n";
            std::remove(temp.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::cerr << "cannot move " << temp << " to " << path << "\n";
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}

bool readWholeFile(const std::string &path, std::vector<unsigned char> &bytes) {
    // Opening at the end makes tellg give the size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char *>(bytes.data()), size);
    // An empty file succeeds with no bytes; after a short read the buffer is already resized, so
    // ignore it on false.
    return static_cast<bool>(in) || size == 0;
}
