/*
 * Checks how bottom-up frames become the upright pictures the preview shows. uprightPicture flips
 * a frame, mainPreviewPicture also fits a 1280 x 720 frame into 640 x 480 between black bands, and
 * PreviewPictureMaker must give the same result while reusing its pictures. The frames carry a red
 * strip along the bottom, so a picture that is upside down or shifted is noticed.
 */
#include "engine/PreviewPicture.h"
#include "engine/PreviewLetterbox.h"
#include "engine/PreviewPictureMaker.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Solid bottom-up frame whose bottom four rows are red, so orientation survives a halving.
std::vector<unsigned char> markedFrame(int width, int height) {
    std::vector<unsigned char> frame(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t p = 0; p < frame.size() / 4; ++p) {
        // Memory starts with the bottom row, so the first four rows are the red ones; halving 720
        // rows to 360 leaves two of them.
        const bool bottomRow = p < static_cast<std::size_t>(width) * 4;
        frame[p * 4 + 0] = bottomRow ? 0 : 200;
        frame[p * 4 + 1] = bottomRow ? 0 : 200;
        frame[p * 4 + 2] = bottomRow ? 255 : 200;
        frame[p * 4 + 3] = 255;
    }
    return frame;
}

// Qt keeps references to argc and argv for the application's whole life, so they cannot be local
// to the setup.
int argc = 1;
char name[] = "preview_tests";
char *argv[] = {name, nullptr};

} // namespace

class Preview : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A process may have one application object; it is left alive for all the tests.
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
    const QImage picture = mainPreviewPicture(frame.data(), 1280, 720);
    ASSERT_EQ(picture.size(), QSize(640, 480));
    EXPECT_EQ(picture.pixelColor(320, 0), QColor(0, 0, 0));
    // The 360 picture rows occupy 60 to 419, so both sides of each edge are probed: 59 and 60, 419
    // and 420.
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

// The recording time is the window's badge: the picture the preview gets is the frame alone,
// the same whether or not a recording runs, and the maker's reused pictures equal a fresh one.
TEST_F(Preview, MakerGivesTheFrameAloneAtBothSizes) {
    for (const QSize size : {QSize(640, 480), QSize(1280, 720)}) {
        const auto frame = markedFrame(size.width(), size.height());
        PreviewPictureMaker maker(size.width(), size.height());
        const QImage expected = mainPreviewPicture(frame.data(), size.width(), size.height());
        // Later rounds may draw into a picture used before, where anything left over would break
        // the equality.
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(maker.make(frame.data()), expected) << size.width() << " round " << round;
    }
}
