#pragma once
// Reads the program's picture feed (three named shared-memory objects: a flag byte choosing
// between a 640 x 480 and a 1280 x 720 bottom-up BGR picture) as a capture device, and turns
// the current picture upright into an encoder frame.
#include "platform/SharedMemory.h"

#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace flashx {

class FeedReader {
public:
    FeedReader() = default;
    ~FeedReader();
    FeedReader(const FeedReader &) = delete;
    FeedReader &operator=(const FeedReader &) = delete;

    // Opens the feed written by the program. 0, or -1 with the reason when it is not there or
    // is not this user's own (another user's objects are never recorded).
    int open(std::string &error);
    // Size of the picture the flag byte points at now.
    void currentSize(int &width, int &height) const;
    // Prepares the conversion into frames of this size and pixel format. 0 or -1.
    int prepare(int width, int height, AVPixelFormat format, std::string &error);
    // Copies the current picture, upright and scaled, into the frame's planes. -1 with the
    // reason when the feed can no longer be read (an object shrank under us); the frame is then
    // left as it was.
    int capture(AVFrame *frame, std::string &error);

private:
    bool largeIsCurrent() const;

    platform::NamedSharedMemory m_flag;
    platform::NamedSharedMemory m_large;
    platform::NamedSharedMemory m_small;
    SwsContext *m_largeScaler = nullptr;
    SwsContext *m_smallScaler = nullptr;
    // Where the large (16:9) picture lands in a frame of another shape: full width, bars above
    // and below, so nothing is squeezed. The whole frame when the shapes match or the format
    // is not planar 4:2:0.
    int m_largeTop = 0;
    int m_largeHeight = 0;
    bool m_largeBars = false;
    std::vector<unsigned char> m_stored;  // one picture as the feed holds it, bottom-up
    std::vector<unsigned char> m_upright; // one picture, upright, with room to read past its end
};

} // namespace flashx
