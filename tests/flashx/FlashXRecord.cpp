// Records from the picture feed through libFlashX with the program's argument vector, for tests
// that need a recording in another process and for checking recordings by hand.
//   flashx_record [--demo-feed] [--large] [--seconds S] [--audio NAME] OUTPUT.mp4
// --demo-feed publishes a moving test picture (the program is then not needed); --large puts it
// in the 1280 x 720 object. Without --seconds the recording runs until the process is ended.
#include "engine/RecordArguments.h"
#include "libs/flashx/FlashX.h"
#include "tests/flashx/TestFeed.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int onStarted(int handle, void *) {
    std::printf("started %d\n", handle);
    std::fflush(stdout);
    return 0;
}

void printLine(const char *line) {
    std::fprintf(stderr, "log: %s\n", line);
}

} // namespace

int main(int argc, char **argv) {
    bool demo = false;
    bool large = false;
    double seconds = -1.0;
    std::string audio;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--demo-feed") {
            demo = true;
        } else if (arg == "--large") {
            large = true;
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--audio" && i + 1 < argc) {
            audio = argv[++i];
        } else if (output.empty() && arg[0] != '-') {
            output = arg;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--demo-feed] [--large] [--seconds S] "
                         "[--audio NAME] OUTPUT.mp4\n",
                         argv[0]);
            return 2;
        }
    }
    if (output.empty()) {
        std::fprintf(stderr, "no output file given\n");
        return 2;
    }
    CODECLIB_SetLogHandler(printLine);
    TestFeed feed;
    std::atomic<bool> done{false};
    std::thread painter;
    if (demo) {
        if (feed.create() != 0) {
            std::fprintf(stderr, "cannot create the picture feed\n");
            return 1;
        }
        feed.setFlag(large ? 2 : 1);
        painter = std::thread([&] {
            std::vector<unsigned char> picture;
            int width = large ? 1280 : 640;
            int height = large ? 720 : 480;
            for (int phase = 0; !done.load(); ++phase) {
                TestFeed::drawPattern(picture, width, height, phase);
                feed.publish(picture.data(), width, height);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    std::vector<std::string> arguments = record::programArguments(audio, output);
    std::vector<const char *> pointers = record::argumentPointers(arguments);
    int handle = CODECLIB_CreateCodecN();
    std::thread stopper;
    if (seconds >= 0) {
        stopper = std::thread([&] {
            auto until = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<long>(seconds * 1000));
            while (!done.load() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            CODECLIB_CloseCodecN(handle);
        });
    }
    int result =
        CODECLIB_ExecN(handle, static_cast<int>(pointers.size()), pointers.data(), onStarted);
    done = true;
    if (stopper.joinable()) {
        stopper.join();
    }
    if (painter.joinable()) {
        painter.join();
    }
    std::printf("finished %d\n", result);
    return result == 0 ? 0 : 1;
}
