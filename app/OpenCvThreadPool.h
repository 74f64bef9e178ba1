#pragma once
// OpenCV's worker pool is made by the first thread that asks it for parallel work, and its
// threads inherit that thread's name: made by the camera loop, they all show as the camera loop
// in `top -H` and `perf`. Started once at start from a thread of its own name, the pool's
// threads carry that name instead, whoever uses them later.
class OpenCvThreadPool {
public:
    static constexpr const char *kThreadName = "vh-cv-pool";

    static void startNamed();
};
