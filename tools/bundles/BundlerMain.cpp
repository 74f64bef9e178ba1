// Writes the face-effects bundles at build time:
//   vh_bundler tracker <dlib 68-point model> <out>
//   vh_bundler beauty <out>
//   vh_bundler looks <out>
//   vh_bundler prop <out> <manifest file> <image id>=<png> ...
#include "BeautyBundle.h"
#include "LookRecipes.h"
#include "PropBundle.h"
#include "TrackerBundle.h"

#include <iostream>
#include <string>
#include <utility>
#include <vector>

// Each command is matched together with its argument count, so a known command with the wrong
// number of arguments falls through to the usage text. Exit code 2 marks a bad command line;
// otherwise the writer's own result is returned.
int main(int argc, char **argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "tracker" && argc == 4)
        return writeTrackerBundle(argv[2], argv[3]);
    if (command == "beauty" && argc == 3)
        return writeBeautyBundle(argv[2]);
    if (command == "looks" && argc == 3)
        return writeLooksBundle(argv[2]);
    if (command == "prop" && argc >= 5) {
        std::vector<std::pair<std::string, std::string>> images;
        for (int i = 4; i < argc; ++i) {
            const std::string arg = argv[i];
            // Only the first '=' splits, so the path may hold more: a=b=c.png gives id a and path
            // b=c.png. An empty id is refused before any writer runs.
            const std::size_t eq = arg.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::cerr << "expected <image id>=<png>, got " << arg << "\n";
                return 2;
            }
            images.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
        }
        return writePropBundle(argv[2], argv[3], images);
    }
    std::cerr << "usage: vh_bundler tracker <model> <out> | beauty <out> | looks <out> | "
                 "prop <out> <manifest> <id>=<png>...\n";
    return 2;
}
