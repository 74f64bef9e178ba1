// OpenCV's worker pool, started at start, keeps its own name when a frame loop uses it later:
// `top -H` tells the pool from the loop.
#include "app/OpenCvThreadPool.h"
#include "ThreadNames.h"
#include "platform/ThreadName.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <thread>

TEST(OpenCvThreadPool, WorkersKeepThePoolsNameWhenALoopUsesThem) {
    if (cv::getNumThreads() < 2)
        GTEST_SKIP() << "OpenCV runs without a worker pool here";
    OpenCvThreadPool::startNamed();
    EXPECT_GE(threadsNamed(OpenCvThreadPool::kThreadName), 1);

    std::atomic<int> loopThreadsSeen{0};
    std::thread loop([&] {
        platform::nameThisThread("vh-camera-loop");
        cv::parallel_for_(
            cv::Range(0, 64),
            [](const cv::Range &) { std::this_thread::sleep_for(std::chrono::microseconds(200)); },
            64);
        loopThreadsSeen = threadsNamed("vh-camera-loop");
    });
    loop.join();
    // The loop itself, and no worker in its name.
    EXPECT_EQ(loopThreadsSeen.load(), 1);
}
