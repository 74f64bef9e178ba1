// What the face-beauty renderer asks of the face-effects library, checked call by call.
#include "effects/CFaceBeauty.h"
#include "RecordingNama.h"
#include "effects/EffectCatalogues.h"
#include "tests/support/DiagnosticLogReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

namespace fs = std::filesystem;
using recording::calls;

// Reduces the recorded library calls to their text, in call order, so that a whole sequence can be
// compared at once.
std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto &c : calls())
        out.push_back(c.text);
    return out;
}

// Gives each test its own folder of small bundle files and a clean call record. A bundle's content
// is a label such as SLOT5, which reappears in the recorded load call and shows which file was
// read. init() and render() return just the log text of their own call.
class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        const char *scratch = std::getenv("VH_TEST_SCRATCH");
        m_root = fs::path(scratch != nullptr ? scratch : fs::temp_directory_path().string()) /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(m_root / "assets");
        write(EffectCatalogues::kTrackerBundle, "TRACKER");
        write(EffectCatalogues::kFilterBundle, "LOOKS");
        for (int slot = 0; slot < EffectCatalogues::kBundleCount; ++slot)
            write(EffectCatalogues::bundleFile(slot), "SLOT" + std::to_string(slot));
        // Bundles are opened as assets/... relative to the working directory. That directory
        // belongs to the whole process, so the old one is kept for TearDown().
        m_previous = fs::current_path();
        fs::current_path(m_root);
        recording::reset();
        // Clearing the record does not restart the item numbers. Tests expect fixed handles, 1 for
        // the filter item and 2 for the beauty item, so numbering must begin again here.
        recording::restartHandles();
        m_frame = makeFrameBuffer(kFrame640Bytes);
        CFaceBeauty::setWarningHandler([this](const std::string &text) { m_warned += text; });
    }
    void TearDown() override {
        // The handler is shared by all renderers and captures this fixture; left in place, it
        // would point to a destroyed object.
        CFaceBeauty::setWarningHandler(nullptr);
        fs::current_path(m_previous);
    }
    // Returns the warnings gathered so far and empties the store, so a second call shows just what
    // came in between.
    std::string takeWarned() { return std::exchange(m_warned, std::string()); }

    void write(const std::string &file, const std::string &content) {
        std::ofstream(m_root / "assets" / file, std::ios::binary) << content;
    }
    void remove(const std::string &file) { fs::remove(m_root / "assets" / file); }

    // Init; returns what it wrote to the log.
    std::string init(CFaceBeauty &r) {
        // Drops earlier output, so the returned text belongs to this Init alone.
        m_log.take();
        r.Init(640, 480);
        return m_log.take();
    }
    std::string render(CFaceBeauty &r, const std::map<std::string, int> &levels,
                       const std::vector<std::string> &filters, int prop) {
        m_log.take();
        r.Render(&m_frame, levels, filters, prop, 0);
        return m_log.take();
    }

    fs::path m_root, m_previous;
    FrameBuffer m_frame;
    DiagnosticLogReader m_log;
    std::string m_warned;
};

TEST_F(Renderer, InitStartsTheLibraryAndLoadsTheFixedItemsInOrder) {
    CFaceBeauty r;
    EXPECT_EQ("load prop data.\nload prop data.\n", init(r));
    // The two log lines belong to the filter bundle and to slot 0, which get handles 1 and 2 in
    // that order. The tracker is handed to fuSetup before either is loaded and writes no log line
    // when it succeeds.
    const std::vector<std::string> expected = {
        "fuSetup 7 null",
        "fuCreateItemFromPackage LOOKS",
        "fuCreateItemFromPackage SLOT0",
        "fuItemSetParamd 2 is_opengl_es 0",
        "fuItemSetParamd 2 color_level 0",
        "fuItemSetParamd 2 red_level 0",
        "fuItemSetParamd 2 blur_level 0",
        "fuItemSetParamd 2 cheek_thinning 0",
        "fuItemSetParamd 2 eye_enlarging 0",
        "fuItemSetParamd 2 face_shape_level 1",
        "fuItemSetParamd 1 filter_level 1",
    };
    EXPECT_EQ(expected, texts());
    EXPECT_EQ(1, r.filterItem());
    EXPECT_EQ(2, r.itemHandle(0));
    // The other slots hold props, which are not loaded until they are first chosen, so their
    // handles are still 0.
    for (int slot = 1; slot < CFaceBeauty::kSlotCount; ++slot)
        EXPECT_EQ(0, r.itemHandle(slot)) << slot;
}

TEST_F(Renderer, NothingChosenLeavesTheFrameAloneWithoutALibraryCall) {
    CFaceBeauty r;
    init(r);
    recording::reset();
    // Filled with a known byte so that a write to the frame would show. The check samples every
    // 4093rd byte instead of the whole buffer.
    std::memset(m_frame.get(), 0x5a, kFrame640Bytes);
    render(r, {}, {}, 0);
    EXPECT_TRUE(calls().empty());
    for (std::size_t i = 0; i < kFrame640Bytes; i += 4093)
        ASSERT_EQ(0x5a, m_frame.get()[i]);
}

TEST_F(Renderer, LevelsGoOverAsHundredthsInNameOrderThenTheFilter) {
    CFaceBeauty r;
    init(r);
    recording::reset();
    // The levels are in a std::map, so they are sent sorted by name whatever order is written
    // here. Dividing by 100 turns 250 into 2.5 without a cap at 1. Of the two filters the first is
    // sent, and it goes to item 2, not to the filter item.
    render(r, {{"eye_enlarging", 30}, {"blur_level", 250}, {"color_level", 5}}, {"red tea", "pink"},
           0);
    const std::vector<std::string> expected = {
        "fuItemSetParamd 2 blur_level 2.5",        "fuItemSetParamd 2 color_level 0.05",
        "fuItemSetParamd 2 eye_enlarging 0.3",     "fuItemSetParams 2 filter_name red tea",
        "fuRenderItems 0 640x480 frame 1 count 2",
    };
    EXPECT_EQ(expected, texts());
    EXPECT_EQ((std::vector<int>{1, 2}), calls().back().items);
    // The library receives the frame's own memory, so the result is drawn in place.
    EXPECT_EQ(m_frame.get(), calls().back().pixels);
}

TEST_F(Renderer, FilterNameFallsBackToNature) {
    CFaceBeauty r;
    init(r);
    // Names of up to 19 bytes are accepted: the last case has exactly 19 and is sent unchanged,
    // while the second has 23 and is replaced by nature.
    const struct {
        std::vector<std::string> filters;
        const char *sent;
    } cases[] = {
        {{}, "fuItemSetParams 2 filter_name nature"},
        // Longer than 19 bytes: only a hand-edited settings file can hold it.
        {{"a-very-long-filter-name"}, "fuItemSetParams 2 filter_name nature"},
        {{"nineteen_characters"}, "fuItemSetParams 2 filter_name nineteen_characters"},
    };
    for (const auto &c : cases) {
        recording::reset();
        render(r, {{"blur_level", 100}}, c.filters, 0);
        // Index 1, because the one level is sent before the filter name.
        EXPECT_EQ(c.sent, texts().at(1));
    }
    // A level name over the limit names no parameter and is left out.
    recording::reset();
    // The overlong name sorts before red_level, so had it been sent it would be the first call.
    render(r, {{"an_overlong_level_name", 10}, {"red_level", 20}}, {"pink"}, 0);
    EXPECT_EQ("fuItemSetParamd 2 red_level 0.2", texts().at(0));
    EXPECT_EQ("fuItemSetParams 2 filter_name pink", texts().at(1));
}

TEST_F(Renderer, PropIsLoadedOnFirstUseAndDrawnFromTheNextFrame) {
    CFaceBeauty r;
    init(r);
    recording::reset();
    // The prop is loaded after the level and filter calls, hence index 2 below. The item list of
    // that same frame still holds just 1 and 2.
    EXPECT_EQ("load prop data.\n", render(r, {{"blur_level", 100}}, {"pink"}, 5));
    ASSERT_EQ("fuCreateItemFromPackage SLOT5", texts().at(2));
    EXPECT_EQ("hartshorn.bundle", std::string(EffectCatalogues::bundleFile(5)));
    EXPECT_EQ((std::vector<int>{1, 2}), calls().back().items);
    const int prop = r.itemHandle(5);
    EXPECT_EQ(3, prop);

    recording::reset();
    EXPECT_EQ("", render(r, {{"blur_level", 100}}, {"pink"}, 5));
    // From the second frame the prop joins the end of the list, and no further load may be
    // recorded.
    EXPECT_EQ((std::vector<int>{1, 2, prop}), calls().back().items);
    for (const auto &c : calls())
        EXPECT_EQ(std::string::npos, c.text.find("fuCreateItemFromPackage"));
}

TEST_F(Renderer, PropAloneListsTheFilterItemAndTheProp) {
    CFaceBeauty r;
    init(r);
    // The first frame loads the prop without drawing it, so the checks are made on a second one.
    render(r, {}, {}, 3); // loads it
    recording::reset();
    render(r, {}, {}, 3);
    EXPECT_EQ((std::vector<std::string>{"fuRenderItems 0 640x480 frame 1 count 2"}), texts());
    // Without levels the beauty item is left out, which keeps the count at 2.
    EXPECT_EQ((std::vector<int>{1, r.itemHandle(3)}), calls().back().items);
}

TEST_F(Renderer, PropIndicesOutsideTheTableDrawNoProp) {
    CFaceBeauty r;
    init(r);
    // Unlike index 0, these values do not count as nothing chosen: the render call is still made,
    // with the filter item alone.
    for (const int index : {-1, 14, 200}) {
        recording::reset();
        render(r, {}, {}, index);
        EXPECT_EQ((std::vector<std::string>{"fuRenderItems 0 640x480 frame 1 count 1"}), texts())
            << index;
    }
}

TEST_F(Renderer, MissingOrBrokenPropBundleIsReportedOnceAndTheStreamGoesOn) {
    remove("Deer.bundle");
    // One bundle is absent and the other is present but refused by the library, so both ways of
    // failing are covered.
    write("Mood.bundle", recording::kRefusedContent);
    CFaceBeauty r;
    init(r);
    for (const int prop : {3, 6}) {
        recording::reset();
        takeWarned();
        const std::string printed = render(r, {{"blur_level", 100}}, {}, prop);
        const std::string warned = takeWarned();
        EXPECT_NE(std::string::npos, printed.find("load prop data failed.\n")) << prop;
        EXPECT_NE(std::string::npos, warned.find(EffectCatalogues::bundleFile(prop))) << warned;
        EXPECT_EQ((std::vector<int>{1, 2}), calls().back().items);
        // Not tried again on every frame, and not shown again.
        takeWarned();
        // The failed load is remembered by the renderer. Without that, a stream would read the
        // file and write to the log on each frame.
        EXPECT_EQ("", render(r, {{"blur_level", 100}}, {}, prop));
        EXPECT_EQ("", takeWarned());
        EXPECT_EQ((std::vector<int>{1, 2}), calls().back().items);
    }
    // A later camera run tries again, but the message box is not repeated.
    CFaceBeauty next;
    // A new renderer has not yet tried the prop, so it loads and logs again. Which warnings have
    // been shown is remembered beyond one renderer, so the handler stays silent.
    init(next);
    takeWarned();
    EXPECT_EQ("load prop data failed.\n", render(next, {}, {}, 3));
    EXPECT_EQ("", takeWarned());
}

TEST_F(Renderer, MissingFixedBundlesLeaveTheirItemOutAndTheRendererWorking) {
    remove(EffectCatalogues::kTrackerBundle);
    // An empty bundle is expected to fail just as an absent one does, with a log line and a
    // warning.
    write(EffectCatalogues::kFilterBundle, "");
    remove(EffectCatalogues::kBeautyBundle);
    CFaceBeauty r;
    takeWarned();
    EXPECT_EQ("face tracker assets/v3.bundle refused: the file cannot be read\n"
              "load prop data failed.\nload prop data failed.\n",
              init(r));
    const std::string warned = takeWarned();
    for (const char *file : {"v3.bundle", "HDR_01.bundle", "face_beautification.bundle"})
        EXPECT_NE(std::string::npos, warned.find(file)) << file;
    for (const auto &c : calls())
        EXPECT_EQ(std::string::npos, c.text.find("fuSetup"));
    EXPECT_EQ(0, r.filterItem());
    EXPECT_EQ(0, r.itemHandle(0));
    recording::reset();
    render(r, {{"blur_level", 100}}, {}, 0);
    // Both handles are 0, yet the render call is still made and the list keeps its two places.
    EXPECT_EQ("fuRenderItems 0 640x480 frame 1 count 2", texts().back());
}

TEST_F(Renderer, FrameNumberStaysOne) {
    CFaceBeauty r;
    init(r);
    for (int i = 0; i < 3; ++i)
        render(r, {{"blur_level", 100}}, {}, 0);
    // The record is not cleared after init(), so setup calls are in it too. rfind(..., 0) == 0
    // tests for a prefix and picks out the render calls, whose frame number must not count up.
    for (const auto &c : calls()) {
        if (c.text.rfind("fuRenderItems", 0) == 0) {
            EXPECT_NE(std::string::npos, c.text.find("frame 1 "));
        }
    }
}

} // namespace
