// The C interface: arguments, parameters, handles and face facts.
#include "NamaTestSupport.h"

#include <funama.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace namatest;

// The frame is filled with 7, so a stray write shows up in the comparisons below.
TEST(Api, BadFramesAndItemListsAreRefusedWithoutTouchingTheFrame) {
    std::vector<unsigned char> frame(64 * 64 * 4, 7);
    const int none[1] = {0};
    struct Case {
        const char *what;
        int texture;
        void *pixels;
        int width, height, count;
        const int *items;
    };
    // Each row has one fault and is otherwise usable, so the refusal can only come from the field
    // it names.
    const Case cases[] = {
        {"texture", 5, frame.data(), 64, 64, 0, none},
        {"no pixels", 0, nullptr, 64, 64, 0, none},
        {"too narrow", 0, frame.data(), 8, 64, 0, none},
        {"too tall", 0, frame.data(), 64, 5000, 0, none},
        {"negative count", 0, frame.data(), 64, 64, -1, none},
        {"count without list", 0, frame.data(), 64, 64, 2, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FU_ERR_ARGUMENT,
                  fuRenderItems(c.texture, c.pixels, c.width, c.height, 1, c.items, c.count))
            << c.what;
    }
    EXPECT_EQ(std::vector<unsigned char>(64 * 64 * 4, 7), frame);
    // Handles that name nothing are skipped, and nothing is drawn.
    const int unknown[3] = {0, -4, 9999};
    EXPECT_EQ(FU_OK, fuRenderItems(0, frame.data(), 64, 64, 1, unknown, 3));
    EXPECT_EQ(std::vector<unsigned char>(64 * 64 * 4, 7), frame);
}

TEST(Api, BeautyParametersAreClampedAndUnknownOnesRefused) {
    Item beauty("face_beautification.bundle");
    const int h = beauty.handle();
    // read is the value expected back after the call, whether set was stored, clamped or refused.
    struct Case {
        const char *name;
        double set;
        int result;
        double read;
    };
    // The rows run in order on one item. Values out of range move to the nearest limit: 9.0
    // becomes 5.0 for blur_level and -3 becomes 0 for cheek_thinning. The NAN row expects 1.0
    // because an earlier row left eye_enlarging there, so keep that order.
    const Case cases[] = {
        {"color_level", 0.4, FU_OK, 0.4},
        {"red_level", 2.0, FU_OK, 1.0},
        {"blur_level", 2.5, FU_OK, 2.5},
        {"blur_level", 9.0, FU_OK, 5.0},
        {"cheek_thinning", -3, FU_OK, 0.0},
        {"eye_enlarging", 1.0, FU_OK, 1.0},
        {"face_shape_level", 0.5, FU_OK, 0.5},
        {"filter_level", 0.25, FU_OK, 0.25},
        {"eye_enlarging", NAN, FU_ERR_ARGUMENT, 1.0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, fuItemSetParamd(h, c.name, c.set)) << c.name;
        // No row expects -1, so a getter that reports success without writing a value fails the
        // check.
        double v = -1;
        EXPECT_EQ(FU_OK, fuItemGetParamd(h, c.name, &v)) << c.name;
        EXPECT_NEAR(c.read, v, 1e-6) << c.name << " set " << c.set;
    }
    EXPECT_EQ(FU_OK, fuItemSetParamd(h, "is_opengl_es", 0));
    EXPECT_EQ(FU_ERR_ARGUMENT, fuItemSetParamd(h, "sharpness", 1));
    EXPECT_EQ(FU_ERR_ARGUMENT, fuItemSetParamd(h, nullptr, 1));
    EXPECT_EQ(FU_OK, fuItemSetParams(h, "filter_name", "pink"));
    // The name is a known one here, so it is the 40-character value that gets refused; the next
    // line has the reverse, a usable value under an unknown name.
    EXPECT_EQ(FU_ERR_ARGUMENT, fuItemSetParams(h, "filter_name", std::string(40, 'x').c_str()));
    EXPECT_EQ(FU_ERR_ARGUMENT, fuItemSetParams(h, "colour", "pink"));
    // An unknown handle has its own error code, distinct from the one for a bad parameter.
    EXPECT_EQ(FU_ERR_NOT_FOUND, fuItemSetParamd(123456, "blur_level", 1));
}

TEST(Api, PropsTakeNoParametersAndDestroyedItemsAreGone) {
    // Both temporary buffers live until the end of the whole expression, so the data pointer stays
    // valid during the call. The size comes from a second read of the same asset.
    const int prop = fuCreateItemFromPackage(readAsset("Deer.bundle").data(),
                                             static_cast<int>(readAsset("Deer.bundle").size()));
    // Stops here on failure, as the rest needs a live handle.
    ASSERT_GT(prop, 0);
    // The same kind of call gives two different errors: a live prop refuses the parameter, while a
    // destroyed one is no longer found. Destroying it twice is reported, too.
    EXPECT_EQ(FU_ERR_ARGUMENT, fuItemSetParamd(prop, "blur_level", 1));
    EXPECT_EQ(FU_OK, fuDestroyItem(prop));
    EXPECT_EQ(FU_ERR_NOT_FOUND, fuDestroyItem(prop));
    EXPECT_EQ(FU_ERR_NOT_FOUND, fuItemSetParamd(prop, "filter_level", 1));

    // Loading one bundle twice gives two items with their own handles.
    Item a("HDR_01.bundle"), b("HDR_01.bundle");
    EXPECT_NE(a.handle(), b.handle());
    EXPECT_EQ(FU_ERR_ARGUMENT, fuCreateItemFromPackage(nullptr, 10));
    EXPECT_EQ(FU_ERR_ARGUMENT, fuCreateItemFromPackage("x", 0));
}

TEST(Api, SetupNeedsTheBundleAndANullSecondArgument) {
    const std::vector<char> tracker = readAsset("v3.bundle");
    ASSERT_FALSE(tracker.empty());
    int dummy = 0;
    // The bundle and its size are good, so the non-null second argument is the sole cause of the
    // refusal.
    EXPECT_EQ(FU_ERR_ARGUMENT, fuSetup(tracker.data(), &dummy, static_cast<int>(tracker.size())));
    EXPECT_EQ(FU_ERR_ARGUMENT, fuSetup(nullptr, nullptr, 10));
    // The first third of the real bundle passes the argument checks and must fail as a damaged
    // bundle, with a different error code.
    std::vector<char> cut(tracker.begin(), tracker.begin() + tracker.size() / 3);
    EXPECT_EQ(FU_ERR_BUNDLE, fuSetup(cut.data(), nullptr, static_cast<int>(cut.size())));
    setUpTracker();
}

TEST(Api, FaceFactsNeedAFaceANameAndRoom) {
    setUpTracker();
    Item prop("ColorCrown.bundle");
    const cv::Mat frame = frameOf({});
    render(frame, {prop.handle()}, 8);
    // Exactly one face must be tracked, which makes index 0 valid and lets 1 and -1 below stand
    // for faces that are not there.
    ASSERT_EQ(1, fuIsTracking());
    float out[136];
    EXPECT_EQ(136, fuGetFaceInfo(0, "landmarks", out, 136));
    EXPECT_EQ(136, fuGetFaceInfo(0, "landmarks_raw", out, 136));
    EXPECT_EQ(4, fuGetFaceInfo(0, "pose", out, 4));
    EXPECT_EQ(16, fuGetFaceInfo(0, "anchors", out, 16));
    // One float too few is refused outright rather than filled in part. fuGetStageTimes below
    // behaves differently: with room for 2 of its 5 values it returns 2.
    EXPECT_EQ(FU_ERR_ARGUMENT, fuGetFaceInfo(0, "landmarks", out, 135));
    EXPECT_EQ(FU_ERR_ARGUMENT, fuGetFaceInfo(0, "age", out, 136));
    EXPECT_EQ(FU_ERR_NOT_FOUND, fuGetFaceInfo(1, "pose", out, 4));
    EXPECT_EQ(FU_ERR_NOT_FOUND, fuGetFaceInfo(-1, "pose", out, 4));

    double times[8];
    EXPECT_EQ(5, fuGetStageTimes(times, 8));
    EXPECT_EQ(2, fuGetStageTimes(times, 2));
    // Room for three characters and the terminator. The check holds for short and long messages: a
    // length of 2 expects 2 characters, a length of 20 expects the text cut to 3.
    char message[4];
    const int length = fuGetLastError(message, sizeof message);
    EXPECT_EQ(static_cast<int>(std::strlen(message)), std::min(length, 3));
}

} // namespace
