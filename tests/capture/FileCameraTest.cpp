// The camera that plays a file: listed after the real cameras, negotiated like a webcam, showing
// the file's pictures at the negotiated size and rate and looping at the end; files it cannot
// play are refused with a reason; the developer option adds it to the program's cameras.
#include "CaptureTestSupport.h"
#include "TestClips.h"
#include "capture/FileCameraVideoIo.h"
#include "capture/ProgramVideoIo.h"
#include "capture/SystemVideoIo.h"
#include "platform/Text.h"
#include "tests/support/ThreadNames.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <linux/videodev2.h>
#include <sys/stat.h>

using namespace capturetest;
namespace fs = std::filesystem;

namespace {

// The name the recorded webcam is listed under, used both to find it in the list and to start it.
const char *const kWebcam = "UVC Camera (046d:0825)";
const char *const kFileNode = FileCameraVideoIo::kNodePath;
// After YUYV and libv4lconvert, as for the replayed webcam.
constexpr int kLossy = 20;
// A lossless file read back from the camera's YUYV bytes: only chroma rounding remains.
constexpr int kClose = 6;

// The values run blue, green, red. Any two of these five colours differ by at least 68 in some
// channel, so neither tolerance above can mistake one for another.
const ReplayColour kRed{40, 40, 200};
const ReplayColour kGreen{60, 190, 60};
const ReplayColour kBlue{200, 70, 40};
const ReplayColour kGrey{128, 128, 128};
const ReplayColour kYellow{40, 200, 210};

// Each channel has to be within the tolerance on its own; a sum could hide one channel that is far
// off. Unlike near(), it compares two colours and looks at no alpha.
bool sameColour(ReplayColour a, ReplayColour b, int tolerance) {
    return std::abs(a.blue - b.blue) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.red - b.red) <= tolerance;
}

std::string describe(ReplayColour c) {
    return "(b" + std::to_string(c.blue) + " g" + std::to_string(c.green) + " r" +
           std::to_string(c.red) + ")";
}

// Each call replays the recording into a new object, so open handles and streaming state are
// counted for one test alone.
std::shared_ptr<ReplayVideoIo> webcam() {
    std::string error;
    auto io = ReplayVideoIo::fromFile(replayFile("uvc-webcam.replay"), &error);
    EXPECT_TRUE(io) << error;
    return io;
}

bool quadrantsMatch(const FrameBuffer &frame, int width, int height, int tolerance) {
    // The middle of each quadrant, for 640x480 the points (160, 120), (480, 120), (160, 360) and
    // (480, 360), well away from the borders where scaling and shared chroma mix colours.
    const int l = width / 4, r = width * 3 / 4, t = height / 4, b = height * 3 / 4;
    return near(pixelAt(frame, width, height, l, t), ReplayFrames::kTopLeft, tolerance) &&
           near(pixelAt(frame, width, height, r, t), ReplayFrames::kTopRight, tolerance) &&
           near(pixelAt(frame, width, height, l, b), ReplayFrames::kBottomLeft, tolerance) &&
           near(pixelAt(frame, width, height, r, b), ReplayFrames::kBottomRight, tolerance);
}

bool frameMatches(CCaptureVideo &capture, bool large) {
    // The stream's thread may be writing a new picture while a test polls this, so the pixels are
    // read under the frame lock.
    std::lock_guard<CCodecMutex> hold(capture.frameLock());
    return large ? quadrantsMatch(capture.frame1280, 1280, 720, kLossy)
                 : quadrantsMatch(capture.frame640, 640, 480, kLossy);
}

// Counts pictures at both ways in, the one that is handed a buffer and the one for pictures
// converted already, so the count holds whichever route the stream takes. Both pass the call on,
// so the capture otherwise behaves as usual.
class CountingCapture : public CCaptureVideo {
public:
    explicit CountingCapture(std::shared_ptr<VideoIo> io) : CCaptureVideo(std::move(io)) {
        initGraph(640, 480);
    }
    int BufferCB(double time, unsigned char *buffer, long length) override {
        // Counted before the base class has handled the picture, so a test that needs the pixels
        // waits for frameMatches() as well.
        ++frames;
        return CCaptureVideo::BufferCB(time, buffer, length);
    }
    int deliverConverted(double time, int width, int height, bool turned) override {
        ++frames;
        return CCaptureVideo::deliverConverted(time, width, height, turned);
    }
    // Atomic because the stream's thread counts while the test's thread polls.
    std::atomic<int> frames{0};
};

// A copy of one filled buffer, which stays valid after the buffer has gone back to the device. A
// gap in sequence tells how many pictures the client missed.
struct Frame {
    std::uint32_t sequence = 0;
    double time = 0;
    std::vector<unsigned char> bytes;
};

// A client that speaks V4L2 to the device itself, so that every buffer's sequence number and
// raw YUYV bytes can be looked at.
class RawCamera {
public:
    RawCamera(VideoIo &io, const std::string &path = kFileNode) : m_io(io) { m_fd = io.open(path); }
    // Leaving the scope gives the device back in full, which the tests that open a new client in
    // each turn of a loop rely on. After abandon() it does nothing.
    ~RawCamera() { close(); }
    int fd() const { return m_fd; }

    // Size and rate as the device settled them: 0, or -1 when a step failed.
    int configure(std::uint32_t width, std::uint32_t height, std::uint32_t rate) {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = width;
        format.fmt.pix.height = height;
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        // The format comes first because it decides how large the buffers are. The call writes
        // back what the device chose, which may differ from the request, so the size is taken from
        // the structure afterwards.
        if (m_io.ioctl(m_fd, VIDIOC_S_FMT, &format) != 0)
            return -1;
        m_width = format.fmt.pix.width;
        m_height = format.fmt.pix.height;
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // An interval, not a rate: 1/15 of a second for 15. The device may settle on another one
        // without failing, and that value is not kept here; VIDIOC_G_PARM tells it.
        parm.parm.capture.timeperframe = {1, rate};
        if (m_io.ioctl(m_fd, VIDIOC_S_PARM, &parm) != 0)
            return -1;
        v4l2_requestbuffers request{};
        request.count = 4;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        // The device may change the count too, so the loop below runs over the value that comes
        // back.
        if (m_io.ioctl(m_fd, VIDIOC_REQBUFS, &request) != 0)
            return -1;
        for (std::uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            // Fills in the length and offset that mapping this buffer needs.
            if (m_io.ioctl(m_fd, VIDIOC_QUERYBUF, &buffer) != 0)
                return -1;
            void *start = m_io.mmap(m_fd, buffer.length, buffer.m.offset);
            if (start == nullptr)
                return -1;
            // Stored in index order, so that next() can look up a dequeued buffer by its number.
            m_maps.push_back({start, buffer.length});
            // Queued before streaming starts, so the device has somewhere to put its very first
            // picture.
            if (m_io.ioctl(m_fd, VIDIOC_QBUF, &buffer) != 0)
                return -1;
        }
        return 0;
    }
    int start() {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        return m_io.ioctl(m_fd, VIDIOC_STREAMON, &type);
    }
    // The next filled buffer, copied, and handed back; false when none comes within 3 s.
    bool next(Frame &frame) {
        // One limit for the whole call, however many short waits it takes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline) {
            // A negative result is an error and ends the call at once. A wait that merely ran out
            // falls through to VIDIOC_DQBUF, which then fails and sends the loop round again.
            if (m_io.waitFrame(m_fd, 50) < 0)
                return false;
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (m_io.ioctl(m_fd, VIDIOC_DQBUF, &buffer) != 0)
                continue;
            const auto *data = static_cast<const unsigned char *>(m_maps[buffer.index].first);
            frame.sequence = buffer.sequence;
            frame.time = buffer.timestamp.tv_sec + buffer.timestamp.tv_usec / 1e6;
            // Copied before the buffer is queued again, since from then on the device may
            // overwrite it.
            frame.bytes.assign(data, data + buffer.bytesused);
            return m_io.ioctl(m_fd, VIDIOC_QBUF, &buffer) == 0;
        }
        return false;
    }
    // Uses the width the device settled on as the row length, so it needs a successful configure()
    // and a frame taken since.
    ReplayColour colourAt(const Frame &frame, int x, int y) const {
        return testclips::yuyvColour(frame.bytes.data(), static_cast<int>(m_width), x, y);
    }
    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }

    // The order matters: streaming stops, then the mappings go, then the request with a count of
    // zero frees the buffers, which a V4L2 device may refuse while they are mapped. Results are
    // ignored so that a half-configured client can be closed as well, and a second call returns at
    // once.
    void close() {
        if (m_fd < 0)
            return;
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        m_io.ioctl(m_fd, VIDIOC_STREAMOFF, &type);
        unmap();
        v4l2_requestbuffers release{};
        release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        release.memory = V4L2_MEMORY_MMAP;
        m_io.ioctl(m_fd, VIDIOC_REQBUFS, &release);
        m_io.close(m_fd);
        m_fd = -1;
    }
    // Separate from close() so that a test can drop the mappings after the descriptor is gone.
    void unmap() {
        for (const auto &map : m_maps)
            m_io.munmap(map.first, map.second);
        m_maps.clear();
    }
    // Lets go of the descriptor the way a crashed client does: streaming, buffers mapped.
    void abandon() {
        // m_maps is left filled on purpose: the mappings outlive the descriptor until unmap(),
        // which the destructor no longer reaches once m_fd is -1.
        m_io.close(m_fd);
        m_fd = -1;
    }

private:
    // A reference, so the device object has to outlive this client.
    VideoIo &m_io;
    int m_fd = -1;
    std::uint32_t m_width = 0, m_height = 0;
    std::vector<std::pair<void *, std::size_t>> m_maps;
};

// Hands back the bare result and leaves errno as the call set it, so that the caller can check for
// EBUSY right afterwards.
int setFormat(VideoIo &io, int fd, std::uint32_t width, std::uint32_t height) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = width;
    format.fmt.pix.height = height;
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    return io.ioctl(fd, VIDIOC_S_FMT, &format);
}

class FileCamera : public ::testing::Test {
protected:
    void SetUp() override {
        ::testing::Test::SetUp();
        // Named after the running test, so that tests running side by side do not touch each
        // other's files.
        m_folder = fs::temp_directory_path() /
                   (std::string("file-camera-") +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that was cut short may have left, since TearDown() did not get to it.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        fs::remove_all(m_folder);
        ::testing::Test::TearDown();
    }
    std::string file(const std::string &name) const { return (m_folder / name).string(); }

    // The default argument is evaluated at each call, so each camera wraps a webcam of its own
    // unless the test passes one in to watch.
    std::shared_ptr<FileCameraVideoIo> cameraFor(const std::string &path,
                                                 std::shared_ptr<VideoIo> inner = webcam()) {
        std::string error;
        auto io = FileCameraVideoIo::create(std::move(inner), path, &error);
        EXPECT_TRUE(io) << error;
        return io;
    }
    std::string stillPicture(const std::string &name, int width = 1280, int height = 720) {
        const std::string path = file(name);
        EXPECT_TRUE(testclips::writeQuadrantPicture(path, width, height));
        return path;
    }

    fs::path m_folder;
};

} // namespace

TEST_F(FileCamera, ListedAfterTheRealCameraWithTheUsualSizesAndItsOwn) {
    const std::string path = file("bars.png");
    // 800x400 is none of the usual sizes, so it has to turn up as an entry of its own, between
    // 640x480 and 1280x720.
    ASSERT_TRUE(testclips::writeStripePicture(path, 800, 400, {kRed, kGreen, kBlue}));
    auto capture = captureOn(cameraFor(path));

    ASSERT_EQ(capture->enumDevices(), 2);
    EXPECT_EQ(capture->deviceNameAt(0), kWebcam);
    EXPECT_EQ(capture->deviceNameAt(1), "File camera (bars.png)");

    int index640 = -1;
    ASSERT_EQ(capture->enumSizes("File camera (bars.png)", &index640), 3);
    const std::vector<std::pair<int, int>> expected = {{640, 480}, {800, 400}, {1280, 720}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(capture->sizeAt(i).width, expected[i].first) << i;
        EXPECT_EQ(capture->sizeAt(i).height, expected[i].second) << i;
    }
    EXPECT_EQ(index640, 0);
}

TEST_F(FileCamera, StillPictureReachesTheOutputFramesAtBothSizes) {
    auto io = cameraFor(stillPicture("quadrants.png"));
    CountingCapture capture(io);
    ASSERT_EQ(capture.enumDevices(), 2);
    const std::string name = "File camera (quadrants.png)";
    // Both sizes run on the same capture object, so the second turn also shows that a stopped
    // camera can be started again at another size.
    for (const int width : {640, 1280}) {
        SCOPED_TRACE(width);
        const int height = width == 640 ? 480 : 720;
        capture.setFrameSize(width, height);
        ASSERT_EQ(capture.start(name, nullptr, false, width, height), 0);

        // What was negotiated, as any other client of the device sees it.
        RawCamera observer(*io);
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The settings belong to the device and not to the handle, so a second client can read
        // them while the first one streams.
        ASSERT_EQ(io->ioctl(observer.fd(), VIDIOC_G_FMT, &format), 0);
        EXPECT_EQ(format.fmt.pix.pixelformat, V4L2_PIX_FMT_YUYV);
        EXPECT_EQ(format.fmt.pix.width, static_cast<std::uint32_t>(width));
        EXPECT_EQ(format.fmt.pix.height, static_cast<std::uint32_t>(height));
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ASSERT_EQ(io->ioctl(observer.fd(), VIDIOC_G_PARM, &parm), 0);
        EXPECT_EQ(parm.parm.capture.timeperframe.numerator, 1u);
        EXPECT_EQ(parm.parm.capture.timeperframe.denominator, 15u);
        // This also asks to stop the stream and free the buffers through a handle that owns
        // neither. The pictures awaited next show that the running client is not disturbed.
        observer.close();

        // The count goes on from the first size to the second, so at 1280 it is the look into the
        // other frame that makes this wait.
        EXPECT_TRUE(
            waitFor([&] { return capture.frames >= 2 && frameMatches(capture, width == 1280); }));
        capture.stop(true);
        EXPECT_FALSE(capture.streamFailed());

        // Released: another client may set the device up at once.
        RawCamera next(*io);
        // Tried right after stop() with no waiting, so the buffers must be gone by the time it
        // returns. The client closes at the end of the turn, before the next start.
        EXPECT_EQ(setFormat(*io, next.fd(), 640, 480), 0);
    }
}

TEST_F(FileCamera, PicturesFollowTheFileClockAndLoopAtTheEnd) {
    const std::vector<ReplayColour> colours = {kRed, kGreen, kBlue, kGrey, kYellow};
    struct Case {
        const char *what;
        int fileRate;
        std::uint32_t deviceRate;
        int frames;
        // The file frame shown in the camera frame with this sequence number.
        std::function<std::size_t(std::uint32_t)> shown;
    };
    // Camera frame s is due s / deviceRate seconds in, which is file frame s * fileRate /
    // deviceRate, taken round the file's length. For 30 on 15, s = 3 gives 6 % 5 = 1, the green
    // one; for 15 on 30, s = 5 gives 2, the blue one. With five pictures, steps of two still visit
    // each: 0, 2, 4, 1, 3.
    const std::vector<Case> cases = {
        {"same rate", 15, 15, 4, [](std::uint32_t s) { return s % 4; }},
        {"file twice as fast", 30, 15, 5, [](std::uint32_t s) { return (2 * s) % 5; }},
        {"file half as fast", 15, 30, 3, [](std::uint32_t s) { return (s / 2) % 3; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = file(std::string("clip-") + std::to_string(c.fileRate) + "-" +
                                      std::to_string(c.deviceRate) + ".mkv");
        const std::vector<ReplayColour> frames(colours.begin(), colours.begin() + c.frames);
        // The writer returns its error as text, so the empty string means success and anything
        // else is printed.
        ASSERT_EQ(testclips::writeColourClip(path, 320, 240, c.fileRate, frames), "");
        auto io = cameraFor(path);
        RawCamera camera(*io);
        ASSERT_EQ(camera.configure(640, 480, c.deviceRate), 0);
        ASSERT_EQ(camera.start(), 0);

        Frame frame, first;
        ASSERT_TRUE(camera.next(first));
        EXPECT_EQ(first.sequence, 0u); // buffers were ready: the first picture is not lost
        frame = first;
        // Three times round the file, whichever frames the client happens to miss.
        const std::uint32_t enough = 3 * c.frames * (c.deviceRate == 30 ? 2 : 1);
        do {
            const ReplayColour seen = camera.colourAt(frame, 320, 240);
            // Looked up by sequence number and not by counting calls, so a missed picture does not
            // shift what is expected of the following ones.
            const ReplayColour wanted = frames[c.shown(frame.sequence)];
            EXPECT_TRUE(sameColour(seen, wanted, kClose))
                << "frame " << frame.sequence << ": " << describe(seen) << " instead of "
                << describe(wanted);
        } while (frame.sequence < enough && camera.next(frame));
        // The loop also ends when next() fails, and this check tells the two endings apart.
        EXPECT_GE(frame.sequence, enough);

        // Paced at the negotiated rate (loosely: the machine is shared).
        const double perFrame = (frame.time - first.time) / (frame.sequence - first.sequence);
        // At 15 a second this allows 50 to 100 ms a frame around the nominal 67, at 30 a second 25
        // to 50 ms around 33. Dividing by the sequence difference keeps missed pictures out of the
        // average.
        EXPECT_GT(perFrame, 0.75 / c.deviceRate);
        EXPECT_LT(perFrame, 1.5 / c.deviceRate);
    }
}

TEST_F(FileCamera, EveryStartPlaysFromTheBeginning) {
    const std::vector<ReplayColour> frames = {kRed, kGreen, kBlue};
    const std::string path = file("three.mkv");
    ASSERT_EQ(testclips::writeColourClip(path, 64, 48, 15, frames), "");
    auto io = cameraFor(path);
    // After the first turn the camera stands at sequence 4 or later in a file of three pictures.
    // The second turn must show sequence 0 and red again on the same camera object, so neither the
    // counter nor the place in the file may survive a stop.
    for (const std::uint32_t stopAfter : {4u, 1u}) { // once past the loop point, once within
        SCOPED_TRACE(stopAfter);
        RawCamera camera(*io);
        ASSERT_EQ(camera.configure(640, 480, 15), 0);
        ASSERT_EQ(camera.start(), 0);
        Frame frame;
        ASSERT_TRUE(camera.next(frame));
        EXPECT_EQ(frame.sequence, 0u);
        EXPECT_TRUE(sameColour(camera.colourAt(frame, 320, 240), kRed, kClose))
            << describe(camera.colourAt(frame, 320, 240));
        while (frame.sequence < stopAfter)
            ASSERT_TRUE(camera.next(frame));
    }
}

TEST_F(FileCamera, StillPicturesCoverTheFrameWithoutStretching) {
    // Three equal stripes on a 2:1 picture. Scaled to cover a 4:3 or 16:9 frame and cropped
    // around the middle, the middle stripe fills more of the frame than a third; stretched, it
    // would fill exactly a third.
    const std::string path = file("stripes.jpg");
    ASSERT_TRUE(testclips::writeStripePicture(path, 800, 400, {kRed, kGreen, kBlue}));
    struct Case {
        std::uint32_t width, height;
        std::vector<std::pair<int, ReplayColour>> columns;
    };
    // For 640x480 the picture is scaled by 1.2 to 960x480 and loses 160 columns on each side, so
    // green runs from 160 to 480; stretched, it would run from 213 to 427, and columns 190 and 450
    // would be red and blue. For 1280x720 the factor is 1.8, 80 columns go on each side, and green
    // runs from 400 to 880 instead of 427 to 853.
    const std::vector<Case> cases = {
        {640, 480, {{100, kRed}, {190, kGreen}, {450, kGreen}, {560, kBlue}}},
        {1280, 720, {{300, kRed}, {420, kGreen}, {860, kGreen}, {980, kBlue}}},
    };
    auto io = cameraFor(path);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        RawCamera camera(*io);
        ASSERT_EQ(camera.configure(c.width, c.height, 15), 0);
        // The columns hold for exactly this size, so a device that settled on another must end the
        // test here.
        ASSERT_EQ(camera.width(), c.width);
        ASSERT_EQ(camera.height(), c.height);
        ASSERT_EQ(camera.start(), 0);
        Frame frame;
        ASSERT_TRUE(camera.next(frame));
        // YUYV takes two bytes a pixel: 614400 for 640x480.
        ASSERT_EQ(frame.bytes.size(), std::size_t(c.width) * c.height * 2);
        for (const auto &[x, colour] : c.columns) {
            // The rows near the top and bottom edge would show bars if the picture were fitted
            // into the frame instead of covering it.
            for (const int y :
                 {5, static_cast<int>(c.height) / 2, static_cast<int>(c.height) - 5}) {
                const ReplayColour seen = camera.colourAt(frame, x, y);
                EXPECT_TRUE(sameColour(seen, colour, kLossy))
                    << x << "," << y << ": " << describe(seen) << " instead of "
                    << describe(colour);
            }
        }
    }
}

TEST_F(FileCamera, FilesThatCannotBePlayedAreRefusedWithTheReason) {
    struct Case {
        const char *what;
        // Run when its turn comes, and it creates the file as well as naming it.
        std::function<std::string()> make; // the path to try
        const char *reason;
    };
    const std::vector<Case> cases = {
        {"missing", [&] { return file("nowhere.mp4"); }, "No such file or directory"},
        {"a folder",
         [&] {
             fs::create_directories(file("clips"));
             return file("clips");
         },
         "is not a regular file"},
        {"a pipe nobody writes to",
         [&] {
             // Opening a pipe for reading blocks until someone writes, so the kind of file has to
             // be checked before it is opened, or this case would hang.
             mkfifo(file("pipe").c_str(), 0600);
             return file("pipe");
         },
         "is not a regular file"},
        {"empty",
         [&] {
             std::ofstream(file("empty.mp4")).flush();
             return file("empty.mp4");
         },
         "cannot be"},
        {"noise",
         [&] {
             std::ofstream out(file("noise.mp4"), std::ios::binary);
             // A fixed sequence that looks random, so each run tries the same bytes.
             for (int i = 0; i < 4096; ++i)
                 out.put(static_cast<char>((i * 7919) % 251));
             return file("noise.mp4");
         },
         "cannot be"},
        {"a sound without pictures",
         [&] {
             // A tenth of a second of 8 kHz 16-bit silence in a WAV file.
             std::ofstream out(file("sound.wav"), std::ios::binary);
             // Writes the lowest byte first, as WAV wants it: the value 8000, 0x1F40, in four
             // bytes becomes 40 1F 00 00.
             const auto word = [&](std::uint32_t value, int bytes) {
                 for (int i = 0; i < bytes; ++i)
                     out.put(static_cast<char>((value >> (8 * i)) & 0xff));
             };
             const std::uint32_t samples = 800;
             out << "RIFF";
             // The length of what follows this field: 36 more bytes of header and 1600 of sound,
             // 1636 in all.
             word(36 + samples * 2, 4);
             out << "WAVEfmt ";
             // In the order of the format chunk: its length, PCM, one channel, 8000 samples and
             // 16000 bytes a second, 2 bytes a sample, 16 bits. The comma operator runs the calls
             // from left to right.
             word(16, 4), word(1, 2), word(1, 2), word(8000, 4), word(16000, 4), word(2, 2),
                 word(16, 2);
             out << "data";
             word(samples * 2, 4);
             for (std::uint32_t i = 0; i < samples; ++i)
                 word(0, 2);
             return file("sound.wav");
         },
         "holds no video or picture"},
    };
    auto devices = webcam();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.make();
        std::string error;
        EXPECT_EQ(FileCameraVideoIo::create(devices, path, &error), nullptr);
        // rfind with a start of 0 can match at the very beginning alone, so this asks whether the
        // message starts with the path.
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(FileCamera, CardNameFitsTheDeviceFieldAndIsFoundAgain) {
    struct Case {
        const char *file;
        const char *expected; // null: shortened
    };
    // The field holds 31 bytes and a terminator. The second name fills it exactly: 13 bytes up to
    // the bracket, 14 of the file's name, 3 for the ellipsis and 1 for the closing bracket.
    const std::vector<Case> cases = {
        {"clip.png", "File camera (clip.png)"},
        {"a-rather-long-recording-name.png", "File camera (a-rather-long-\xE2\x80\xA6)"},
        {"主播的很长的测试视频.png", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        auto io = cameraFor(stillPicture(c.file, 64, 48));
        const std::string &name = io->cardName();
        // Counted in bytes, not characters. Shortening has to respect both, since a cut inside a
        // three-byte character would leave the invalid UTF-8 that the next check looks for.
        EXPECT_LE(name.size(), sizeof(v4l2_capability::card) - 1);
        EXPECT_TRUE(platform::isValidUtf8(name));
        if (c.expected != nullptr)
            EXPECT_EQ(name, c.expected);
        else
            EXPECT_EQ(name.rfind("File camera (主播", 0), 0u) << name;
        // The shortened name is what the program has to find the camera by, so looking it up must
        // lead back to the file's node.
        EXPECT_EQ(VideoDeviceCatalog::findDevice(*io, name, CCaptureVideo::kMaxDevices), kFileNode);
    }
}

TEST_F(FileCamera, OneClientAtATimeAndAllReleasedWhenItGoes) {
    auto io = cameraFor(stillPicture("quadrants.png"));
    RawCamera first(*io);
    ASSERT_EQ(first.configure(640, 480, 15), 0);
    ASSERT_EQ(first.start(), 0);
    Frame frame;
    ASSERT_TRUE(first.next(frame));

    // Opening is not refused while another client streams; changing the format, asking for buffers
    // and starting are.
    RawCamera second(*io);
    EXPECT_EQ(setFormat(*io, second.fd(), 1280, 720), -1);
    // Read directly after the failed call, before another one can change errno.
    EXPECT_EQ(errno, EBUSY);
    v4l2_requestbuffers request{};
    request.count = 2;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    EXPECT_EQ(io->ioctl(second.fd(), VIDIOC_REQBUFS, &request), -1);
    EXPECT_EQ(errno, EBUSY);
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(io->ioctl(second.fd(), VIDIOC_STREAMON, &type), -1);

    // The first client goes without stopping: the stream ends with it, and the buffers with
    // their last mapping.
    first.abandon();
    // Read as soon as the descriptor is closed. 250 ms would bring about four more pictures at 15
    // a second, so an unchanged count shows that production had ended when close() returned.
    const int produced = io->framesProduced();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(io->framesProduced(), produced);
    EXPECT_EQ(setFormat(*io, second.fd(), 1280, 720), -1) << "buffers still mapped";
    first.unmap();
    // The same call that failed a moment ago succeeds once the last mapping is gone, with nothing
    // else done in between.
    EXPECT_EQ(setFormat(*io, second.fd(), 1280, 720), 0);
}

TEST_F(FileCamera, ItsDecoderAndTheStreamReaderRunOnNamedThreads) {
    auto io = cameraFor(stillPicture("quadrants.png"));
    CountingCapture capture(io);
    ASSERT_EQ(capture.enumDevices(), 2);
    ASSERT_EQ(capture.start("File camera (quadrants.png)", nullptr, false, 640, 480), 0);
    // Two delivered pictures prove that both the decoder and the reader are running before their
    // threads are counted.
    ASSERT_TRUE(waitFor([&] { return capture.frames >= 2; }));
    // Threads a named thread starts inherit its name (OpenCV's worker pool, made by the first
    // thread that needs it, keeps it for good), so each part's own thread is the one that ends
    // with it.
    const int readers = threadsNamed("vh-camera-read");
    const int decoders = threadsNamed("vh-file-camera");
    EXPECT_GE(readers, 1);
    EXPECT_GE(decoders, 1);
    // Each count has to drop by exactly one: the two threads of this capture end, while pool
    // threads that took over a name stay.
    capture.stop(true);
    // A joined thread leaves the task list a moment after the join returns.
    EXPECT_TRUE(waitFor([&] { return threadsNamed("vh-camera-read") == readers - 1; }));
    EXPECT_TRUE(waitFor([&] { return threadsNamed("vh-file-camera") == decoders - 1; }));
}

TEST_F(FileCamera, RealCamerasWorkAsBeforeBesideIt) {
    // Kept apart from the wrapper, so the test can look at the wrapped devices directly.
    auto devices = webcam();
    auto io = cameraFor(stillPicture("quadrants.png"), devices);
    CountingCapture capture(io);
    ASSERT_EQ(capture.enumDevices(), 2);
    capture.setFrameSize(640, 480);
    ASSERT_EQ(capture.start(kWebcam, nullptr, false, 640, 480), 0);
    EXPECT_TRUE(devices->state("/dev/video0").streaming);
    EXPECT_TRUE(waitFor([&] { return capture.frames >= 2 && frameMatches(capture, false); }));
    // The file camera is listed but not started, so it must not decode anything in the background.
    EXPECT_EQ(io->framesProduced(), 0);
    capture.stop(true);
    // Calls that pass through the wrapper must release the real device as fully as they do without
    // it.
    EXPECT_EQ(devices->openHandles(), 0);
    EXPECT_EQ(devices->mappedBuffers(), 0);
}

TEST_F(FileCamera, FaceClipPlaysAtCameraSizeAndMoves) {
    // The clip comes from a separate build step, so without it the test is skipped and does not
    // fail.
    const char *clip = std::getenv("VH_FACE_CLIP");
    if (clip == nullptr || !fs::exists(clip))
        GTEST_SKIP() << "the face clip is made by the tools component, which is not built";
    auto io = cameraFor(clip);
    const int fd = io->open(kFileNode);
    CaptureSize sizes[8];
    int index640 = -1;
    // The clip's own size matches a usual one and must not be listed twice, which leaves 640x480
    // and 1280x720.
    EXPECT_EQ(VideoDeviceCatalog::listSizes(*io, fd, sizes, 8, &index640), 2); // own size is 720p
    io->close(fd);

    RawCamera camera(*io);
    ASSERT_EQ(camera.configure(1280, 720, 15), 0);
    ASSERT_EQ(camera.start(), 0);
    Frame start, later;
    ASSERT_TRUE(camera.next(start));
    // Goes on to sequence 10 or later, about two thirds of a second at 15 a second, to give the
    // scene time to move.
    do {
        ASSERT_TRUE(camera.next(later));
    } while (later.sequence < 10);
    // The picture is a scene, not a flat card, and it moves from frame to frame.
    double contrast = 0, change = 0;
    // Every other byte of YUYV is luma, so there is one sample a pixel and bytes[i * 2] skips the
    // chroma.
    const std::size_t samples = start.bytes.size() / 2;
    double mean = 0;
    for (std::size_t i = 0; i < samples; ++i)
        mean += start.bytes[i * 2];
    mean /= samples;
    for (std::size_t i = 0; i < samples; ++i) {
        // Average distances in levels of luma: from the mean for contrast, which a flat card would
        // leave near 0, and between the two pictures for movement, which a frozen clip would leave
        // near 0.
        contrast += std::abs(start.bytes[i * 2] - mean);
        change += std::abs(start.bytes[i * 2] - later.bytes[i * 2]);
    }
    EXPECT_GT(contrast / samples, 20.0);
    EXPECT_GT(change / samples, 4.0);
}

TEST(ProgramVideoIo, TheDeveloperOptionAddsExactlyOneCamera) {
    const fs::path folder = fs::temp_directory_path() / "program-video-io";
    fs::create_directories(folder);
    const std::string still = (folder / "still.png").string();
    ASSERT_TRUE(testclips::writeQuadrantPicture(still, 64, 48));
    const std::string missing = (folder / "missing.mp4").string();

    // One pair of settings and what has to follow from it. The fields after added matter for the
    // device itself only when a camera was added.
    struct Case {
        const char *what;
        const char *setting;
        const char *rate;
        bool added;
        std::vector<std::string> logged;  // parts of the log, one line each
        std::vector<std::uint32_t> rates; // offered at 1280 x 720, fastest first
        std::uint32_t settled;            // the rate a client asking for 15 gets
    };
    // A wrong rate is reported and dropped but does not cost the camera, which then offers 30 and
    // 15 as if no rate were set. A file that cannot be played does cost it. With an empty file
    // setting, even a valid rate stays without effect and without a message.
    const std::vector<Case> cases = {
        {"not set", nullptr, nullptr, false, {}, {}, 0},
        {"empty", "", "30", false, {}, {}, 0},
        {"a picture",
         still.c_str(),
         nullptr,
         true,
         {"VH_CAMERA_FILE", "\"File camera (still.png)\""},
         {30, 15},
         15},
        {"a picture at one rate",
         still.c_str(),
         "30",
         true,
         {"\"File camera (still.png)\"", "at 30 frames a second"},
         {30},
         30},
        {"a rate that is no rate",
         still.c_str(),
         "fast",
         true,
         {"VH_CAMERA_FILE_FPS is ignored: \"fast\"", "\"File camera (still.png)\""},
         {30, 15},
         15},
        {"a rate out of range",
         still.c_str(),
         "0",
         true,
         {"VH_CAMERA_FILE_FPS", "1 to 120"},
         {30, 15},
         15},
        {"a missing file",
         missing.c_str(),
         nullptr,
         false,
         {"VH_CAMERA_FILE", "ignored", missing, "No such file or directory"},
         {},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto devices = webcam();
        std::vector<std::string> lines;
        auto io = makeProgramVideoIo(devices, c.setting, c.rate,
                                     [&](const std::string &line) { lines.push_back(line); });
        // The expected order is the real nodes first and the file's node last, so adding it does
        // not move any real camera.
        std::vector<std::string> expectedNodes = devices->listNodes();
        if (c.added)
            expectedNodes.push_back(kFileNode);
        else
            EXPECT_EQ(io, devices);
        EXPECT_EQ(io->listNodes(), expectedNodes);
        std::string log;
        for (const std::string &line : lines)
            log += line + "\n";
        // Two lines at most: one for a rate that is ignored and one for the camera.
        EXPECT_LE(lines.size(), 2u) << log;
        // Compares the two as yes or no, so a case that expects no message fails on any line at
        // all.
        EXPECT_EQ(lines.empty(), c.logged.empty()) << log;
        for (const std::string &part : c.logged)
            EXPECT_NE(log.find(part), std::string::npos) << log;
        if (!c.added)
            continue;

        RawCamera camera(*io);
        std::vector<std::uint32_t> offered;
        // Counts up until the device refuses an index, which is how V4L2 marks the end of a list.
        for (std::uint32_t i = 0;; ++i) {
            v4l2_frmivalenum interval{};
            interval.index = i;
            interval.pixel_format = V4L2_PIX_FMT_YUYV;
            interval.width = 1280;
            interval.height = 720;
            if (io->ioctl(camera.fd(), VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0)
                break;
            // Turns the interval back into a rate: 1/30 of a second gives 30.
            offered.push_back(interval.discrete.denominator / interval.discrete.numerator);
        }
        EXPECT_EQ(offered, c.rates);
        // Asks for 15 in each case. Where the camera offers 30 alone, the request still succeeds
        // and the rate read back is 30.
        ASSERT_EQ(camera.configure(1280, 720, 15), 0);
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ASSERT_EQ(io->ioctl(camera.fd(), VIDIOC_G_PARM, &parm), 0);
        EXPECT_EQ(parm.parm.capture.timeperframe.denominator, c.settled);
    }
    fs::remove_all(folder);
}

TEST(ProgramVideoIo, ReadsTheEnvironmentOverTheMachinesDevices) {
    const fs::path folder = fs::temp_directory_path() / "program-video-io-env";
    fs::create_directories(folder);
    const std::string still = (folder / "still.png").string();
    ASSERT_TRUE(testclips::writeQuadrantPicture(still, 64, 48));
    // Whatever cameras this machine has, possibly none, so the checks below are relative to this
    // list.
    const std::vector<std::string> machine = SystemVideoIo().listNodes();
    const auto quiet = [](const std::string &) {};

    // The environment belongs to the whole process, so the variable is removed again below.
    ASSERT_EQ(setenv(kCameraFileVariable, still.c_str(), 1), 0);
    std::vector<std::string> nodes = makeProgramVideoIo(quiet)->listNodes();
    ASSERT_EQ(nodes.size(), machine.size() + 1);
    EXPECT_EQ(nodes.back(), kFileNode);

    unsetenv(kCameraFileVariable);
    // Without the variable the list is back to the machine's own, so the setting is read at each
    // call and not remembered.
    EXPECT_EQ(makeProgramVideoIo(quiet)->listNodes(), machine);
    fs::remove_all(folder);
}
