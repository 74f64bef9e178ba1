// The hand-off between the frame loop and a camera output's writer: only the newest frame is
// kept, nothing is taken twice, a closed hand-off refuses frames and wakes its writer, and a lent
// frame is read in place under its owner's lock.
#include "capture/LatestFrameHandOff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::vector<unsigned char> frame(int width, int height, unsigned char value) {
    return std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3, value);
}

} // namespace

TEST(LatestFrameHandOff, OnlyTheNewestFrameIsTakenAndOnlyOnce) {
    int wakes = 0;
    LatestFrameHandOff handOff([&] { ++wakes; });
    handOff.open(640 * 480 * 3);
    const auto older = frame(4, 2, 1);
    const auto newer = frame(6, 4, 2);
    ASSERT_EQ(handOff.put(older.data(), 4, 2), 0);
    ASSERT_EQ(handOff.put(newer.data(), 6, 4), 0);
    EXPECT_EQ(wakes, 2);

    std::vector<unsigned char> working;
    int width = 0, height = 0;
    ASSERT_TRUE(handOff.take(working, width, height));
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 4);
    ASSERT_GE(working.size(), newer.size());
    EXPECT_TRUE(std::equal(newer.begin(), newer.end(), working.begin()));
    EXPECT_FALSE(handOff.take(working, width, height)) << "taken twice";
    EXPECT_EQ(width, 6) << "a failed take changes nothing";
    EXPECT_EQ(handOff.waitFor(LatestFrameHandOff::Clock::now()),
              LatestFrameHandOff::Wait::TimedOut);
}

TEST(LatestFrameHandOff, UnusableFramesAndAClosedHandOffAreRefused) {
    LatestFrameHandOff handOff;
    const auto picture = frame(LatestFrameHandOff::kMaxSide + 2, 2, 0);
    EXPECT_EQ(handOff.put(picture.data(), 4, 2), -1) << "not opened yet";
    handOff.open(0);
    struct Case {
        const unsigned char *data;
        int width, height;
    };
    for (const Case &c :
         {Case{nullptr, 4, 2}, Case{picture.data(), 0, 2}, Case{picture.data(), 4, -1},
          Case{picture.data(), 3, 2}, Case{picture.data(), LatestFrameHandOff::kMaxSide + 2, 2},
          Case{picture.data(), 2, LatestFrameHandOff::kMaxSide + 1}})
        EXPECT_EQ(handOff.put(c.data, c.width, c.height), -1) << c.width << "x" << c.height;
    std::vector<unsigned char> working;
    int width = 0, height = 0;
    EXPECT_FALSE(handOff.take(working, width, height));

    ASSERT_EQ(handOff.put(picture.data(), 4, 2), 0);
    handOff.close();
    EXPECT_FALSE(handOff.take(working, width, height)) << "the waiting frame is dropped";
    EXPECT_EQ(handOff.put(picture.data(), 4, 2), -1);
    EXPECT_EQ(handOff.waitFor(), LatestFrameHandOff::Wait::Closed);
}

TEST(LatestFrameHandOff, AWaitingWriterWakesForAFrameAndForTheClose) {
    LatestFrameHandOff handOff;
    handOff.open(0);
    std::atomic<int> frames{0};
    std::thread writer([&] {
        std::vector<unsigned char> working;
        int width = 0, height = 0;
        while (handOff.waitFor() == LatestFrameHandOff::Wait::Frame) {
            if (handOff.take(working, width, height))
                ++frames;
        }
    });
    const auto picture = frame(4, 2, 7);
    ASSERT_EQ(handOff.put(picture.data(), 4, 2), 0);
    for (int i = 0; i < 500 && frames == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(frames, 1);
    handOff.close();
    writer.join(); // hangs, and the test times out, when the close does not wake it
}

// A lent frame stays its owner's: the writer is told where it is and which lock guards it, a
// frame put afterwards replaces it, a plain take copies it under its guard, and closing forgets
// it.
TEST(LatestFrameHandOff, LentFramesAreReadInPlaceUnderTheirGuard) {
    int wakes = 0;
    LatestFrameHandOff handOff([&] { ++wakes; });
    handOff.open(0);
    std::mutex guard;
    const auto lent = frame(4, 2, 9);
    EXPECT_EQ(handOff.lend(lent.data(), 3, 2, guard), -1) << "odd width";
    ASSERT_EQ(handOff.lend(lent.data(), 4, 2, guard), 0);
    EXPECT_EQ(wakes, 1);

    const unsigned char *pixels = nullptr;
    std::mutex *held = nullptr;
    int width = 0, height = 0;
    ASSERT_TRUE(handOff.takeLent(pixels, width, height, held));
    EXPECT_EQ(pixels, lent.data());
    EXPECT_EQ(held, &guard);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    EXPECT_FALSE(handOff.takeLent(pixels, width, height, held)) << "taken twice";

    const auto copied = frame(6, 2, 5);
    ASSERT_EQ(handOff.lend(lent.data(), 4, 2, guard), 0);
    ASSERT_EQ(handOff.put(copied.data(), 6, 2), 0);
    EXPECT_FALSE(handOff.takeLent(pixels, width, height, held)) << "the put frame replaced it";
    std::vector<unsigned char> working;
    ASSERT_TRUE(handOff.take(working, width, height));
    EXPECT_EQ(width, 6);
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), working.begin()));

    ASSERT_EQ(handOff.lend(lent.data(), 4, 2, guard), 0);
    std::vector<unsigned char> copy;
    {
        // A plain take waits for the guard before it reads the lent frame.
        std::unique_lock<std::mutex> writing(guard);
        std::atomic<bool> taken{false};
        std::thread writer([&] { taken = handOff.take(copy, width, height); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(taken);
        writing.unlock();
        writer.join();
        EXPECT_TRUE(taken);
    }
    ASSERT_GE(copy.size(), lent.size());
    EXPECT_TRUE(std::equal(lent.begin(), lent.end(), copy.begin()));

    ASSERT_EQ(handOff.lend(lent.data(), 4, 2, guard), 0);
    handOff.close();
    EXPECT_FALSE(handOff.takeLent(pixels, width, height, held));
    EXPECT_EQ(handOff.lend(lent.data(), 4, 2, guard), -1);
}
