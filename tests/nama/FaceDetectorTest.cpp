// Tracker bundles with valid checksums around a crafted face detector: each damaged field is
// refused with a reason before dlib builds anything from it, and the library goes on drawing
// without tracking.
#include "NamaTestSupport.h"
#include "tests/support/DetectorParts.h"

#include <funama.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using testsupport::DetectorParts;
using testsupport::Weights;

// A missing v3.bundle reaches this helper as an empty vector. An empty result only records a
// failure and is still returned, so the calling test carries on to fuSetup with it.
std::vector<unsigned char> trackerBundle(const std::string &detector) {
    const std::vector<unsigned char> bundle =
        testsupport::trackerBundleWith(detector, namatest::readAsset("v3.bundle"));
    EXPECT_FALSE(bundle.empty());
    return bundle;
}

// The text is read up to its terminating zero, so a case's reason must lie within what fits into
// the 512 bytes.
std::string lastError() {
    char text[512];
    fuGetLastError(text, sizeof text);
    return text;
}

// One way of damaging a detector. The change is applied to a freshly made DetectorParts, so damage
// never adds up from case to case.
struct Case {
    const char *what;
    std::function<void(DetectorParts &)> change;
    const char *reason; // part of the refusal's text
};

// Each case goes through the same steps: damage the parts, wrap them in a bundle, expect the
// refusal with its reason, then draw one frame with an item that needs a face.
TEST(CraftedDetector, EveryBadFieldIsRefusedAndDrawingGoesOnWithoutTracking) {
    const std::vector<Case> cases = {
        {"weight vectors one short of the scanner",
         [](DetectorParts &p) {
             // Both ends of a dlib range are included, so 0 to size - 2 keeps size - 1 values: a
             // vector of 10 would keep 0 to 8, nine values.
             for (Weights &w : p.weights)
                 w = dlib::rowm(w, dlib::range(0, w.size() - 2));
         },
         "weight vector of"},
        {"half-length weight vector",
         [](DetectorParts &p) { p.weights[1] = dlib::rowm(p.weights[1], dlib::range(0, 99)); },
         "weight vector of"},
        {"empty weight vector", [](DetectorParts &p) { p.weights[0].set_size(0); }, "bad size"},
        {"weight vector longer than its data", [](DetectorParts &p) { p.statedRows = 1L << 40; },
         "bad size"},
        {"huge filter count", [](DetectorParts &p) { p.statedCount = 1UL << 40; },
         "number of filters"},
        {"no filters",
         [](DetectorParts &p) {
             // The weights go together with the stated count, so the two agree and the zero itself
             // is what has to be refused.
             p.weights.clear();
             p.statedCount = 0;
         },
         "number of filters"},
        {"more filters claimed than stored", [](DetectorParts &p) { p.statedCount += 1; },
         "cut short"},
        {"unknown detector version", [](DetectorParts &p) { p.version = 3; }, "unknown version"},
        {"old single-filter version", [](DetectorParts &p) { p.version = 1; }, "unknown version"},
        {"unknown scanner version", [](DetectorParts &p) { p.scannerVersion = 7; },
         "unknown version"},
        {"stored feature pyramid", [](DetectorParts &p) { p.pyramidSize = 1UL << 40; },
         "feature data"},
        {"zero cell size", [](DetectorParts &p) { p.cellSize = 0; }, "out of range"},
        {"cell size unlike the weights", [](DetectorParts &p) { p.cellSize = 4; }, "dimensions"},
        {"huge window", [](DetectorParts &p) { p.windowWidth = p.windowHeight = 1UL << 30; },
         "out of range"},
        {"stated dimensions unlike the scanner's", [](DetectorParts &p) { p.dimensions -= 31; },
         "dimensions"},
        {"NaN weight",
         [](DetectorParts &p) { p.weights[2](5) = std::numeric_limits<double>::quiet_NaN(); },
         "not finite"},
        {"overlap share above one", [](DetectorParts &p) { p.overlap = 7; }, "overlap"},
        {"data after the last filter", [](DetectorParts &p) { p.trailing = "x"; }, "followed"},
    };
    const cv::Mat picture = namatest::frameOf({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DetectorParts parts;
        c.change(parts);
        const std::vector<unsigned char> bundle = trackerBundle(parts.bytes());
        EXPECT_EQ(FU_ERR_BUNDLE, fuSetup(bundle.data(), nullptr, static_cast<int>(bundle.size())));
        // The message is read straight after the refused call, before the item and drawing calls
        // below. Only a part of it has to match, so the wording around the reason may change.
        EXPECT_NE(std::string::npos, lastError().find(c.reason)) << lastError();
        // Without a tracker a frame that needs a face is still drawn, and follows none.
        namatest::Item beauty("face_beautification.bundle");
        fuItemSetParamd(beauty.handle(), "cheek_thinning", 1.0);
        namatest::render(picture, {beauty.handle()});
        EXPECT_EQ(0, fuIsTracking());
    }
    // The tracker is shared by the whole process, so the real bundle is loaded again for the tests
    // that run after this one.
    namatest::setUpTracker();
}

// The counterpart of the refusals above: the same parts and wrapping, left undamaged, must load
// and track. This shows that the refusals come from the changed field and not from the way the
// bundle is put together.
TEST(CraftedDetector, TheUnchangedFieldsLoadAndFindTheFace) {
    const std::vector<unsigned char> bundle = trackerBundle(DetectorParts().bytes());
    ASSERT_EQ(FU_OK, fuSetup(bundle.data(), nullptr, static_cast<int>(bundle.size())));
    namatest::Item beauty("face_beautification.bundle");
    fuItemSetParamd(beauty.handle(), "cheek_thinning", 1.0);
    namatest::render(namatest::frameOf({}), {beauty.handle()}, 3);
    EXPECT_EQ(1, fuIsTracking());
    namatest::setUpTracker();
}

} // namespace
