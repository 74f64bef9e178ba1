// CPU cost of recording with libFlashX against the ffmpeg program encoding the same pictures
// with the same settings, measured in one run and reported as a ratio (goal: at most 1.05).
//   flashx_bench [--seconds S]   (default 20 s of 640 x 480 at 15 frames per second)
#include "engine/RecordArguments.h"
#include "libs/flashx/FlashX.h"
#include "tests/flashx/TestFeed.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kRate = 15;
// Handed to the ffmpeg program only; the library gets its settings from record::programArguments.
// The ratio is meaningful only while the two agree.
const char kX264Options[] =
    "ref=3:b-adapt=1:b-pyramid=strict:bframes=3:no-8x8dct=1:analyse=all:subq=7:me=umh:"
    "trellis=1:min-keyint=25:keyint=250:vbv-bufsize=2000:vbv-maxrate=2000";

// Joins both parts of a timeval: 2 s and 500,000 microseconds give 2.5.
double seconds(const timeval &t) {
    return t.tv_sec + t.tv_usec / 1e6;
}

// User and system time of all threads of this process, finished ones included. The ffmpeg child is
// not part of RUSAGE_SELF, so it cannot leak into the library's figure.
double processCpu() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU time of the calling thread alone, used to take the picture painter's share out of the
// process total.
double threadCpu() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Only what would make the comparison unfair (pictures left out, failures) is shown.
void quietLog(const char *line) {
    if (std::strstr(line, "left out") || std::strstr(line, "fail")) {
        std::fprintf(stderr, "libFlashX: %s\n", line);
    }
}

// Records `frames` pictures through the library in real time; CPU seconds spent by it.
double recordWithLibrary(const std::vector<std::vector<unsigned char>> &frames,
                         const std::string &output) {
    TestFeed feed;
    if (feed.create() != 0) {
        std::fprintf(stderr, "cannot create the picture feed\n");
        std::exit(1);
    }
    // A picture is in the feed before the recorder starts, so the recording has something to read
    // from its first moment.
    feed.publish(frames[0].data(), kWidth, kHeight);
    std::atomic<bool> done{false};
    std::atomic<int> started{0};
    double painterCpu = 0.0;
    std::vector<std::string> arguments = record::programArguments("", output);
    std::vector<const char *> pointers = record::argumentPointers(arguments);
    CODECLIB_SetLogHandler(quietLog);
    // The address passed here is what the callback below receives as user. The flag must therefore
    // live until the recorder has been joined.
    CODECLIB_Startup(&started);
    const int handle = CODECLIB_CreateCodecN();
    // Read after startup and codec creation, so their cost is not counted as recording.
    const double before = processCpu();
    // ExecN gets its own thread because this one has to play the program and supply pictures
    // meanwhile. The lambda refers to locals of this function, so the join must come before the
    // return.
    std::thread recorder([&] {
        CODECLIB_ExecN(handle, static_cast<int>(pointers.size()), pointers.data(),
                       [](int, void *user) {
                           static_cast<std::atomic<int> *>(user)->store(1);
                           return 0;
                       });
    });
    // The clip's clock starts only once the callback has reported that the recording runs;
    // start-up time would otherwise eat into the first pictures.
    while (!started) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The program's side: a new picture at every frame time, then the stop.
    const auto start = std::chrono::steady_clock::now();
    const double painterStart = threadCpu();
    for (std::size_t i = 1; i < frames.size(); ++i) {
        // Each deadline is computed from the common start, so a late wake-up does not shift later
        // pictures. At 15 per second, picture 1 is due after 66,666 microseconds and picture 15
        // after exactly one second.
        std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1000000 / kRate));
        feed.publish(frames[i].data(), kWidth, kHeight);
    }
    // Leaves the last picture standing for its full frame time: 300 pictures end at 20 s, not at
    // the moment the last one is published.
    std::this_thread::sleep_until(start +
                                  std::chrono::microseconds(frames.size() * 1000000 / kRate));
    // Taken before the codec is closed, so CPU time that closing uses on this thread still counts
    // for the library.
    painterCpu = threadCpu() - painterStart;
    CODECLIB_CloseCodecN(handle);
    recorder.join();
    done = true;
    // Read after the join, so the work of finishing the file is included.
    return processCpu() - before - painterCpu;
}

// Encodes the same pictures with the ffmpeg program as fast as it can; its CPU seconds.
double encodeWithFfmpeg(const std::string &raw, int frameCount, const std::string &output) {
    const std::string rate = std::to_string(kRate);
    // The silent audio source has no end of its own, so this length is what stops the encoding:
    // 300 pictures at 15 per second give 20 seconds.
    const std::string duration = std::to_string(static_cast<double>(frameCount) / kRate);
    // In ffmpeg's syntax, options ahead of an -i describe that input and the later ones the
    // output, which is why size, rate and pixel format appear twice. Raw video has no header, so
    // the first set is needed to read it at all.
    std::vector<std::string> arguments = {
        "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt",
        "bgr24", "-s", "640x480", "-r", rate, "-i", raw, "-f", "lavfi", "-i",
        "anullsrc=r=44100:cl=stereo", "-t", duration, "-vsync", "2", "-async", "1", "-acodec",
        "aac", "-ac", "2", "-ar", "44100", "-ab", "32k", "-vcodec", "libx264", "-profile", "main",
        "-x264opts", kX264Options,
        // The library's latency settings and file layout, so both do the same work.
        "-x264-params", "rc-lookahead=10:sync-lookahead=0", "-pix_fmt", "yuv420p", "-r", rate, "-b",
        "800k", "-s", "640x480", "-f", "mp4", "-movflags",
        "+frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "500000", "-y", output};
    // These pointers lead into the strings of arguments, which must not change before the fork.
    // execvp needs the null entry at the end.
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        execvp("ffmpeg", argv.data());
        // Reached only if execvp fails. _exit skips the exit handlers and stream buffers inherited
        // from the parent, and the status 127 is caught by the check below.
        _exit(127);
    }
    int status = 0;
    rusage usage;
    // Collects the usage of exactly this child along with its exit status, so no before and after
    // readings are needed.
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the ffmpeg program failed (is the ffmpeg package installed?)\n");
        std::exit(1);
    }
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char **argv) {
    double clipSeconds = 20.0;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--seconds" && i + 1 < argc) {
            clipSeconds = std::atof(argv[++i]);
        }
    }
    // The lower limit of 2 also covers a --seconds value that atof reads as 0. The default gives
    // 20 * 15 = 300 pictures.
    const int frameCount = std::max(2, static_cast<int>(clipSeconds * kRate));
    // Segments of this run only, removed again when the feed goes away.
    const std::string prefix = "vhbench" + std::to_string(getpid()) + "_";
    setenv("VH_SHM_PREFIX", prefix.c_str(), 1);
    const fs::path folder =
        fs::temp_directory_path() / ("flashx-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);

    std::vector<std::vector<unsigned char>> frames(frameCount);
    {
        // The stream lives in its own block so that it is flushed and closed before ffmpeg opens
        // the file.
        std::ofstream raw(folder / "frames.raw", std::ios::binary);
        for (int i = 0; i < frameCount; ++i) {
            TestFeed::drawPattern(frames[i], kWidth, kHeight, i, true);
            raw.write(reinterpret_cast<const char *>(frames[i].data()),
                      static_cast<std::streamsize>(frames[i].size()));
        }
    }
    const double ffmpegCpu = encodeWithFfmpeg((folder / "frames.raw").string(), frameCount,
                                              (folder / "ffmpeg.mp4").string());
    const double libraryCpu = recordWithLibrary(frames, (folder / "library.mp4").string());
    fs::remove_all(folder);

    // Derived from the pictures really made, not from the requested seconds. For 300 pictures this
    // is a third of a minute, so 2 CPU seconds are printed as 6 per minute.
    const double minutes = frameCount / static_cast<double>(kRate) / 60.0;
    std::printf("clip: %d pictures, 640x480 at %d frames/s (%.1f s)\n", frameCount, kRate,
                minutes * 60);
    std::printf("libFlashX      : %.2f CPU s per minute of recording\n", libraryCpu / minutes);
    std::printf("ffmpeg program : %.2f CPU s per minute of recording\n", ffmpegCpu / minutes);
    std::printf("ratio          : %.3f (goal: at most 1.05)\n", libraryCpu / ffmpegCpu);
    return 0;
}
