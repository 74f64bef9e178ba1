/*
 * Checks the picture helpers for reading, freeing, resizing, reversing rows and saving against
 * pictures made with OpenCV in a scratch folder. Reading and saving are judged through real files,
 * so the row order and the format on disk are covered too. The last test kills a save in a child
 * process and examines the folder it leaves.
 */
#include "EffectManager.h"
#include "TestFrame.h"
#include "platform/AtomicFile.h"

#include <opencv2/imgcodecs.hpp>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The extension in the name chooses the file format.
std::string writePicture(const std::string &name, const cv::Mat &picture) {
    const std::string path = scratchFolder() + "/" + name;
    cv::imwrite(path, picture);
    return path;
}

} // namespace

TEST(Helper, ReadImageGivesTopRowFirstAndFreeReleasesOnlyItsOwn) {
    cv::Mat picture(3, 5, CV_8UC3, cv::Scalar(0, 0, 0));
    picture.at<cv::Vec3b>(0, 0) = cv::Vec3b(10, 20, 30); // top-left
    picture.at<cv::Vec3b>(2, 4) = cv::Vec3b(40, 50, 60); // bottom-right
    const std::string path = writePicture("read.png", picture);

    EM::EffectImage *image = EM::Helper::ReadImage(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 5);
    EXPECT_EQ(image->height, 3);
    // Five pixels of three bytes, with no padding between rows.
    EXPECT_EQ(image->stride, 15);
    EXPECT_EQ(image->pixels[0], 10);
    EXPECT_EQ(image->pixels[2], 30);
    // Byte 44, the last of the 45: the red value of the bottom-right pixel.
    EXPECT_EQ(image->pixels[2 * 15 + 4 * 3 + 2], 60);
    EXPECT_TRUE(EM::Helper::FreeImage(image));

    TestFrame callers(2, 2, EM::kRowsTopDown);
    // This record and its pixels belong to the TestFrame, so FreeImage must refuse it and leave it
    // alone.
    EXPECT_FALSE(EM::Helper::FreeImage(&callers.image));
    EXPECT_FALSE(EM::Helper::FreeImage(nullptr));
}

TEST(Helper, ReadImageRefusesWhatIsNoPicture) {
    // The file opens with a genuine PNG signature, so looking at the first bytes is not enough to
    // refuse it.
    const std::string corrupt = scratchFolder() + "/corrupt.png";
    std::ofstream(corrupt) << "\x89PNG\r\n\x1a\nthis is not a picture";
    EXPECT_EQ(EM::Helper::ReadImage(corrupt), nullptr);
    EXPECT_EQ(EM::Helper::ReadImage(scratchFolder() + "/absent.png"), nullptr);
    EXPECT_EQ(EM::Helper::ReadImage(""), nullptr);
}

TEST(Helper, ReadImageAcceptsBackslashPaths) {
    cv::Mat picture(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
    writePicture("slash.png", picture);
    // On Linux a backslash is an ordinary character in a file name, so the file is found only if
    // ReadImage converts it.
    std::string windowsStyle = scratchFolder() + "\\slash.png";
    EM::EffectImage *image = EM::Helper::ReadImage(windowsStyle);
    ASSERT_NE(image, nullptr);
    EM::Helper::FreeImage(image);
}

TEST(Helper, ResizeKeepRatioCentresOnBlack) {
    // The smaller of the two scales wins. 1280 x 720 is halved to 640 x 360, leaving (480 - 360) /
    // 2 = 60 rows above; 100 x 400 grows by 1.2 to 120 x 480, leaving 260 columns on the left.
    struct Case {
        int width, height;
        cv::Rect inside; // where the source lands in 640 x 480
    } cases[] = {
        {1280, 720, cv::Rect(0, 60, 640, 360)}, // wide: bars above and below
        {100, 400, cv::Rect(260, 0, 120, 480)}, // tall: bars left and right
        {320, 240, cv::Rect(0, 0, 640, 480)},   // 4:3 fills
    };
    for (const Case &c : cases) {
        TestFrame source(c.width, c.height, EM::kRowsTopDown, 0, 0, 255);
        // Filled with a colour that is not black, so the bars pass only if they are really
        // written.
        TestFrame target(640, 480, EM::kRowsTopDown, 9, 9, 9);
        ASSERT_TRUE(EM::Helper::ResizeKeepRatio(source.image, target.image));
        const cv::Rect &in = c.inside;
        EXPECT_EQ(target.rgb(in.x + in.width / 2, in.y + in.height / 2), 0xFF0000u);
        // The corners must be pure red and their neighbours outside pure black, which catches a
        // position wrong by one pixel. In the wide case the black rows tested are 59 and 420.
        EXPECT_EQ(target.rgb(in.x, in.y), 0xFF0000u) << c.width;
        EXPECT_EQ(target.rgb(in.x + in.width - 1, in.y + in.height - 1), 0xFF0000u) << c.width;
        if (in.y > 0) {
            EXPECT_EQ(target.rgb(320, in.y - 1), 0u);
            EXPECT_EQ(target.rgb(320, in.y + in.height), 0u);
        }
        if (in.x > 0) {
            EXPECT_EQ(target.rgb(in.x - 1, 240), 0u);
            EXPECT_EQ(target.rgb(in.x + in.width, 240), 0u);
        }
    }
}

TEST(Helper, ResizeKeepRatioRefusesUnusableRecords) {
    TestFrame source(4, 4, EM::kRowsTopDown);
    TestFrame target(640, 480, EM::kRowsTopDown);
    target.image.stride = 100; // shorter than a row
    EXPECT_FALSE(EM::Helper::ResizeKeepRatio(source.image, target.image));
    // Restores a valid stride of 640 * 3, so the null source is the only reason left to refuse.
    target.image.stride = 1920;
    source.image.pixels = nullptr;
    EXPECT_FALSE(EM::Helper::ResizeKeepRatio(source.image, target.image));
}

TEST(Helper, HflipReversesRowsAndSaveWritesFirstRowOnTop) {
    TestFrame frame(3, 4, EM::kRowsTopDown);
    // Marks the rows 10, 20, 30 and 40 from the top; after Hflip the top row must read 40, so it
    // is the order of rows that changes.
    for (int y = 0; y < 4; ++y)
        frame.at(0, y)[2] = static_cast<unsigned char>(10 * (y + 1));
    ASSERT_TRUE(EM::Helper::Hflip(frame.image));
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(frame.at(0, y)[2], 10 * (4 - y));

    const std::string path = scratchFolder() + "/saved.png";
    ASSERT_TRUE(EM::Helper::Save(frame.image, path));
    const cv::Mat back = cv::imread(path);
    ASSERT_EQ(back.rows, 4);
    EXPECT_EQ(back.at<cv::Vec3b>(0, 0)[2], 40);
    EXPECT_EQ(back.at<cv::Vec3b>(3, 0)[2], 10);
}

TEST(Helper, SaveChoosesPngWithoutExtensionAndFailsCleanly) {
    TestFrame frame(2, 2, EM::kRowsTopDown, 1, 2, 3);
    const std::string plain = scratchFolder() + "/photo";
    ASSERT_TRUE(EM::Helper::Save(frame.image, plain));
    std::ifstream in(plain, std::ios::binary);
    char signature[4] = {};
    in.read(signature, 4);
    // Skips the first signature byte, which is not a letter, and compares the next three.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");

    EXPECT_FALSE(EM::Helper::Save(frame.image, scratchFolder() + "/no/such/folder/a.png"));
    EXPECT_FALSE(EM::Helper::Save(frame.image, ""));
}

// A save killed halfway (here by the file-size limit) leaves nothing the user sees in the
// folder: at most a hidden temporary, which the next start clears. The picture it replaces, if
// any, stays whole.
TEST(Helper, SaveKilledHalfwayLeavesNothingVisible) {
    const std::string folder = scratchFolder() + "/killed-save";
    mkdir(folder.c_str(), 0700);
    // Random pixels compress badly, which makes the encoded picture larger than the limit set in
    // the child.
    cv::Mat noise(480, 640, CV_8UC3);
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(255));
    TestFrame frame(640, 480, EM::kRowsTopDown);
    for (int y = 0; y < 480; ++y)
        std::memcpy(frame.at(0, y), noise.ptr(y), 640 * 3);
    // The limit and the signal it causes stay in the child, so the test process survives to look
    // at the folder.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writing past 4096 bytes raises SIGXFSZ, which ends the process by default.
        const rlimit small{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
        EM::Helper::Save(frame.image, folder + "/cover.jpg");
        // Reached only if the save was not killed, and then the WIFSIGNALED check fails. _exit
        // leaves without running the exit handlers copied from the test process.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the limit did not stop the write";
    DIR *dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    int hidden = 0;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        EXPECT_EQ(name[0], '.') << name << " is visible";
        ++hidden;
    }
    closedir(dir);
    // Exactly one leftover shows that the write had begun before the kill; the cleanup must then
    // find and remove that same file.
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(platform::AtomicFile::removeStaleTemporaries(folder), 1);
}
