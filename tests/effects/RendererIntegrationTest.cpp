// The face-beauty renderer on the real face-effects library and the generated bundles.
#include "effects/CFaceBeauty.h"
#include "effects/EffectCatalogues.h"
#include "tests/support/DetectorParts.h"
#include "tests/support/DiagnosticLogReader.h"

#include <funama.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// The test portrait letterboxed into a 640 x 480 frame, rows bottom-up.
FrameBuffer portraitFrame() {
    // A relative folder is resolved against the working directory at the time of the call, which
    // the tests have already changed.
    const char *dir = std::getenv("VH_TESTDATA_DIR");
    const cv::Mat portrait =
        cv::imread(std::string(dir != nullptr ? dir : ".") + "/astronaut.png", cv::IMREAD_COLOR);
    EXPECT_FALSE(portrait.empty());
    cv::Mat canvas(480, 640, CV_8UC3, cv::Scalar(40, 40, 40)), scaled, bgra;
    cv::resize(portrait, scaled, cv::Size(480, 480), 0, 0, cv::INTER_AREA);
    // The 480 pixel square leaves (640 - 480) / 2 = 80 grey columns on each side. Size and type
    // match the target area, so copyTo writes into the canvas instead of allocating a new picture.
    scaled.copyTo(canvas(cv::Rect(80, 0, 480, 480)));
    cv::cvtColor(canvas, bgra, cv::COLOR_BGR2BGRA);
    cv::flip(bgra, bgra, 0);
    FrameBuffer frame = makeFrameBuffer(kFrame640Bytes);
    // One copy is enough because the matrix was allocated whole and has no gaps between its rows.
    std::memcpy(frame.get(), bgra.data, kFrame640Bytes);
    return frame;
}

// Largest difference between two frames over the picture rectangle r (picture rows top-down).
int largestChange(const FrameBuffer &a, const FrameBuffer &b, const cv::Rect &r) {
    int most = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
        // The buffer stores the bottom row first, so picture row 0 is buffer row 479, at byte 479
        // * 2560 = 1226240.
        const std::size_t row = static_cast<std::size_t>(479 - y) * 640 * 4;
        for (int x = r.x * 4; x < (r.x + r.width) * 4; ++x)
            most = std::max(most, std::abs(a.get()[row + x] - b.get()[row + x]));
    }
    return most;
}

// Counts bytes and not pixels, so a single pixel can add up to four.
std::size_t changedBytes(const FrameBuffer &a, const FrameBuffer &b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < kFrame640Bytes; ++i)
        n += a.get()[i] != b.get()[i];
    return n;
}

// Runs the renderer with the real library, whose items and tracking state are global, and with
// bundle paths relative to the working directory. Each test therefore enters a data folder before
// Init(), and the teardown releases the library's items and returns to the starting folder.
class RealRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        // Stored before the fatal check, since TearDown() runs even when SetUp() fails and needs a
        // valid folder to return to.
        m_previous = fs::current_path();
        const char *data = std::getenv("VH_DATA_DIR");
        ASSERT_NE(nullptr, data);
        m_data = data;
    }
    void TearDown() override {
        fuDestroyAllItems();
        fs::current_path(m_previous);
    }
    // Renders into a copy, so one source can serve several draws and be compared with each result.
    // The log text of the draw is collected in m_printed.
    FrameBuffer draw(CFaceBeauty &r, const FrameBuffer &source,
                     const std::map<std::string, int> &levels,
                     const std::vector<std::string> &filters, int prop) {
        FrameBuffer frame = makeFrameBuffer(kFrame640Bytes);
        std::memcpy(frame.get(), source.get(), kFrame640Bytes);
        r.Render(&frame, levels, filters, prop, 0);
        m_printed += m_log.take();
        return frame;
    }
    fs::path m_previous, m_data;
    std::string m_printed, m_warned;
    DiagnosticLogReader m_log;
};

TEST_F(RealRenderer, DrawsBeautyFilterAndPropIntoTheFrame) {
    fs::current_path(m_data);
    CFaceBeauty r;
    // Discards what was logged so far, so that the comparison after Init() sees only its own
    // lines.
    m_log.take();
    r.Init(640, 480);
    EXPECT_EQ("load prop data.\nload prop data.\n", m_log.take());
    const FrameBuffer source = portraitFrame();

    // With no levels, no filters and prop 0 the frame must come back identical to the byte.
    EXPECT_EQ(0u, changedBytes(draw(r, source, {}, {}, 0), source));

    const std::map<std::string, int> levels = {
        {"blur_level", 300}, {"color_level", 40}, {"cheek_thinning", 50}, {"eye_enlarging", 50}};
    const FrameBuffer looked = draw(r, source, levels, {"pink"}, 0);
    EXPECT_GT(changedBytes(looked, source), kFrame640Bytes / 2);
    double blur = 0;
    EXPECT_EQ(FU_OK, fuItemGetParamd(r.itemHandle(0), "blur_level", &blur));
    // The blur level is passed in hundredths: 300 reaches the library as 3.0.
    EXPECT_DOUBLE_EQ(3.0, blur);

    // The prop is read on first use and appears from the next frame on: a crown on the head.
    const FrameBuffer first = draw(r, source, levels, {"pink"}, 2);
    EXPECT_GT(r.itemHandle(2), 0);
    // Has to be fatal, because the anchors and pose read next describe the tracked face.
    ASSERT_EQ(1, fuIsTracking());
    float anchors[16], pose[4];
    ASSERT_EQ(16, fuGetFaceInfo(0, "anchors", anchors, 16));
    ASSERT_EQ(4, fuGetFaceInfo(0, "pose", pose, 4));
    // Builds the area to inspect from the first anchor and the face size in pose[2]. An anchor at
    // (300, 200) with size 100 gives a box from (240, 120), 120 wide and 100 high. The
    // intersection with the frame is essential, since largestChange() indexes the buffers without
    // bounds checks.
    const cv::Rect crown = cv::Rect(static_cast<int>(anchors[0] - 0.6f * pose[2]),
                                    static_cast<int>(anchors[1] - 0.8f * pose[2]),
                                    static_cast<int>(1.2f * pose[2]), static_cast<int>(pose[2])) &
                           cv::Rect(0, 0, 640, 480);
    // Less than 40 levels of change means the crown is not drawn yet; the following frame must
    // exceed 100 in the same area.
    EXPECT_LT(largestChange(first, looked, crown), 40);
    const FrameBuffer crowned = draw(r, source, levels, {"pink"}, 2);
    EXPECT_GT(largestChange(crowned, looked, crown), 100);
}

// Prop 8 is the one whose bundle is left out. Its failed load must give a warning and a log line,
// and leave handle 0 in its slot, while beauty goes on drawing.
TEST_F(RealRenderer, MissingPropBundleDoesNotEndTheProcess) {
    // A copy of the data folder without one prop.
    const fs::path copy = fs::path(std::getenv("VH_TEST_SCRATCH")) / "data";
    fs::create_directories(copy / "assets");
    // The links store the path as given, so VH_DATA_DIR has to be absolute. Creating a link that
    // already exists throws, so the scratch folder must be fresh for each run.
    for (const auto &entry : fs::directory_iterator(m_data / "assets")) {
        if (entry.path().filename() != "tiara.bundle")
            fs::create_symlink(entry.path(), copy / "assets" / entry.path().filename());
    }
    fs::current_path(copy);
    CFaceBeauty r;
    r.Init(640, 480);
    const FrameBuffer source = portraitFrame();
    CFaceBeauty::setWarningHandler([this](const std::string &text) { m_warned += text; });
    draw(r, source, {{"blur_level", 100}}, {}, 8);
    // The handler is shared by all renderers and captures this fixture, so it must be removed
    // before the fixture is destroyed.
    CFaceBeauty::setWarningHandler(nullptr);
    EXPECT_NE(std::string::npos, m_warned.find("tiara.bundle"));
    EXPECT_NE(std::string::npos, m_printed.find("load prop data failed."));
    EXPECT_EQ(0, r.itemHandle(8));
    // Frames keep coming with beauty and no prop.
    EXPECT_GT(changedBytes(draw(r, source, {{"blur_level", 100}}, {}, 8), source), 0u);
}

TEST_F(RealRenderer, CraftedTrackerIsRefusedAndTheCameraGoesOnWithoutFaceEffects) {
    // A copy of the data folder whose tracker's detector has an empty weight vector.
    const fs::path copy = fs::path(std::getenv("VH_TEST_SCRATCH")) / "crafted-tracker";
    fs::create_directories(copy / "assets");
    for (const auto &entry : fs::directory_iterator(m_data / "assets")) {
        // The tracker must not be linked: opening the link for writing further down would
        // overwrite the real bundle in the data folder.
        if (entry.path().filename() != "v3.bundle")
            fs::create_symlink(entry.path(), copy / "assets" / entry.path().filename());
    }
    std::ifstream realFile(m_data / "assets" / "v3.bundle", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<char> real((std::istreambuf_iterator<char>(realFile)),
                                 std::istreambuf_iterator<char>());
    testsupport::DetectorParts parts;
    // Only the first weight vector is emptied; the other parts stay as DetectorParts supplies
    // them.
    parts.weights[0].set_size(0);
    const std::vector<unsigned char> crafted = testsupport::trackerBundleWith(parts.bytes(), real);
    ASSERT_FALSE(crafted.empty());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Init() can read it.
    std::ofstream(copy / "assets" / "v3.bundle", std::ios::binary)
        .write(reinterpret_cast<const char *>(crafted.data()),
               static_cast<std::streamsize>(crafted.size()));
    fs::current_path(copy);

    // Installed before Init(), so warnings from start-up are collected as well as those from
    // drawing.
    CFaceBeauty::setWarningHandler([this](const std::string &text) { m_warned += text; });
    CFaceBeauty r;
    r.Init(640, 480);
    const FrameBuffer source = portraitFrame();
    // Asks for cheek thinning and a prop besides the blur, so the effects that need a face are
    // requested while no tracker is available.
    const FrameBuffer drawn =
        draw(r, source, {{"blur_level", 100}, {"cheek_thinning", 100}}, {}, 2);
    CFaceBeauty::setWarningHandler(nullptr);
    m_printed += m_log.take();
    EXPECT_NE(std::string::npos, m_warned.find("v3.bundle"));
    EXPECT_NE(std::string::npos, m_warned.find("人脸特效"));
    EXPECT_NE(std::string::npos, m_printed.find("face tracker assets/v3.bundle refused"));
    EXPECT_NE(std::string::npos, m_printed.find("weight vector"));
    // Smoothing still draws; nothing follows a face.
    EXPECT_GT(changedBytes(drawn, source), 0u);
    EXPECT_EQ(0, fuIsTracking());
}

} // namespace
