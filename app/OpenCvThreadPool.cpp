#include "app/OpenCvThreadPool.h"

#include "platform/ThreadName.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <thread>

namespace {
// Enough stripes, each long enough, that every worker the pool has is asked for while the
// starting thread waits.
constexpr int kStripes = 64;
constexpr std::chrono::microseconds kStripeWork(200);
} // namespace

void OpenCvThreadPool::startNamed() {
    std::thread starter([] {
        platform::nameThisThread(kThreadName);
        cv::parallel_for_(
            cv::Range(0, kStripes),
            [](const cv::Range &) { std::this_thread::sleep_for(kStripeWork); }, kStripes);
    });
    starter.join();
}
