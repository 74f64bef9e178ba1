#include "engine/PreviewPicture.h"
#include "engine/PreviewLetterbox.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Solid bottom-up frame whose bottom four rows are red, so orientation survives a halving.
std::vector<unsigned char> markedFrame(int width, int height) {
    std::vector<unsigned char> frame(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t p = 0; p < frame.size() / 4; ++p) {
        const bool bottomRow = p < static_cast<std::size_t>(width) * 4;
        frame[p * 4 + 0] = bottomRow ? 0 : 200;
        frame[p * 4 + 1] = bottomRow ? 0 : 200;
        frame[p * 4 + 2] = bottomRow ? 255 : 200;
        frame[p * 4 + 3] = 255;
    }
    return frame;
}

int argc = 1;
char name[] = "preview_tests";
char *argv[] = {name, nullptr};

} // namespace

class Preview : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QGuiApplication::instance())
            new QGuiApplication(argc, argv);
    }
};

TEST_F(Preview, UprightPictureShowsTheBottomRowAtTheBottom) {
    const auto frame = markedFrame(640, 480);
    const QImage picture = uprightPicture(frame.data(), 640, 480);
    EXPECT_EQ(picture.pixelColor(10, 479), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(10, 0), QColor(200, 200, 200));
}

TEST_F(Preview, HighPathIsLetterboxedWithSixtyRowBands) {
    const auto frame = markedFrame(1280, 720);
    const QImage picture = mainPreviewPicture(frame.data(), 1280, 720, false, QDateTime());
    ASSERT_EQ(picture.size(), QSize(640, 480));
    EXPECT_EQ(picture.pixelColor(320, 0), QColor(0, 0, 0));
    EXPECT_EQ(picture.pixelColor(320, 59), QColor(0, 0, 0));
    EXPECT_EQ(picture.pixelColor(320, 60), QColor(200, 200, 200));
    EXPECT_EQ(picture.pixelColor(320, 419), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(320, 420), QColor(0, 0, 0));
    EXPECT_EQ(picture.pixelColor(320, 479), QColor(0, 0, 0));
}

TEST_F(Preview, FourThreePicturesPassTheLetterboxUnchanged) {
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(1, 2, 3));
    PreviewLetterbox letterbox(picture);
    EXPECT_EQ(letterbox.fitImage(), picture);
}

TEST_F(Preview, RecordingOverlayDrawsTheDotAndTheElapsedTime) {
    const auto frame = markedFrame(640, 480);
    const QDateTime start = QDateTime::currentDateTime().addSecs(-65);
    const QImage plain = mainPreviewPicture(frame.data(), 640, 480, false, start);
    const QImage recorded = mainPreviewPicture(frame.data(), 640, 480, true, start);
    EXPECT_EQ(recorded.pixelColor(25, 455), QColor(255, 0, 0));
    EXPECT_EQ(plain.pixelColor(25, 455), QColor(200, 200, 200));
    // The text sits right of the dot, above the baseline at y 460.
    int changed = 0;
    for (int y = 440; y < 462; ++y)
        for (int x = 40; x < 300; ++x)
            changed += recorded.pixel(x, y) != plain.pixel(x, y);
    EXPECT_GT(changed, 100);

    // The same text drawn on its own: "00 : 01 : 05" after 65 seconds.
    QImage expected = plain.copy();
    drawRecordingOverlay(expected, 65);
    EXPECT_EQ(expected, recorded);
    QImage other = plain.copy();
    drawRecordingOverlay(other, 3725);
    EXPECT_NE(other, recorded);
}

TEST_F(Preview, HighPathOverlayIsDrawnBeforeFittingAtHalfSize) {
    const auto frame = markedFrame(1280, 720);
    const QDateTime start = QDateTime::currentDateTime();
    const QImage recorded = mainPreviewPicture(frame.data(), 1280, 720, true, start);
    // The dot at (20..30, 450..460) of the 1280 x 720 copy lands at (10..15, 285..290).
    EXPECT_EQ(recorded.pixelColor(12, 287).red(), 255);
    EXPECT_LT(recorded.pixelColor(12, 287).green(), 60);
}
