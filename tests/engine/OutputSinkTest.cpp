// Where finished pictures go, as the photo flow and the recording's cover read them back.
#include "engine/OutputSink.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::string scratch(const std::string &name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// A picture whose four quarters differ, so a picture saved upside down or mirrored shows.
QImage quarters() {
    QImage picture(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool right = x >= 320;
            const bool bottom = y >= 240;
            picture.setPixelColor(x, y,
                                  QColor(right ? 250 : 10, bottom ? 200 : 30, bottom ? 90 : 160));
        }
    }
    return picture;
}

} // namespace

TEST(OutputSink, SnapshotIsSavedUprightAndFollowsLaterPictures) {
    OutputSink sink;
    const QImage slide = quarters();
    ASSERT_EQ(sink.publishStill(slide), 0);
    const std::string path = scratch("output-sink-photo.png");
    ASSERT_EQ(sink.saveSnapshot(path), 0);
    const QImage photo(QString::fromStdString(path));
    ASSERT_EQ(photo.size(), QSize(640, 480));
    for (const QPoint corner : {QPoint(0, 0), QPoint(639, 0), QPoint(0, 479), QPoint(639, 479)})
        EXPECT_EQ(photo.pixelColor(corner), slide.pixelColor(corner)) << corner.x() << corner.y();

    // A second photo sees the picture published since.
    QImage black(640, 480, QImage::Format_RGB32);
    black.fill(Qt::black);
    ASSERT_EQ(sink.publishStill(black), 0);
    ASSERT_EQ(sink.saveSnapshot(path), 0);
    EXPECT_EQ(QImage(QString::fromStdString(path)).pixelColor(0, 0), QColor(Qt::black));

    EXPECT_EQ(sink.saveSnapshot(scratch("missing/folder/photo.png")), -1);
    std::filesystem::remove(path);
}
