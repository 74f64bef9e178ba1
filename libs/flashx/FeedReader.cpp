#include "libs/flashx/FeedReader.h"

#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace flashx {
namespace {

constexpr int kSmallWidth = 640;
constexpr int kSmallHeight = 480;
constexpr int kLargeWidth = 1280;
constexpr int kLargeHeight = 720;
constexpr unsigned char kFlagLarge = 2;

struct Segment {
    const char *name;
    std::size_t size;
};
const Segment kFlagSegment = {"SHARED_FLAG_MEMORY", 2};
const Segment kLargeSegment = {"1280_720_SHARE", 1280u * 720u * 3u};
const Segment kSmallSegment = {"MYSHARE", 640u * 480u * 3u};

} // namespace

FeedReader::~FeedReader() {
    sws_freeContext(m_largeScaler);
    sws_freeContext(m_smallScaler);
}

int FeedReader::open(std::string &error) {
    struct Item {
        platform::NamedSharedMemory &memory;
        const Segment &segment;
    };
    Item items[] = {{m_flag, kFlagSegment}, {m_large, kLargeSegment}, {m_small, kSmallSegment}};
    for (Item &item : items) {
        if (!item.memory.isOpen() &&
            item.memory.openExisting(item.segment.name, item.segment.size) != 0) {
            error = std::string("the picture feed '") + item.segment.name +
                    "' is not there; is the program running?";
            return -1;
        }
    }
    return 0;
}

bool FeedReader::largeIsCurrent() const {
    return m_flag.data()[0] == kFlagLarge;
}

void FeedReader::currentSize(int &width, int &height) const {
    width = largeIsCurrent() ? kLargeWidth : kSmallWidth;
    height = largeIsCurrent() ? kLargeHeight : kSmallHeight;
}

int FeedReader::prepare(int width, int height, AVPixelFormat format, std::string &error) {
    // Bicubic is what the FFmpeg program scales with by default.
    m_largeScaler = sws_getContext(kLargeWidth, kLargeHeight, AV_PIX_FMT_BGR24, width, height,
                                   format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    m_smallScaler = sws_getContext(kSmallWidth, kSmallHeight, AV_PIX_FMT_BGR24, width, height,
                                   format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    m_upright.assign(kLargeSegment.size + 64, 0);
    if (!m_largeScaler || !m_smallScaler) {
        error = "cannot convert the feed's pictures to the encoder's format";
        return -1;
    }
    return 0;
}

void FeedReader::capture(AVFrame *frame) {
    // Any flag value but 2 means the 640 x 480 picture, which is also what the program shows
    // before it has chosen.
    bool large = largeIsCurrent();
    int width = large ? kLargeWidth : kSmallWidth;
    int height = large ? kLargeHeight : kSmallHeight;
    const unsigned char *pixels = large ? m_large.data() : m_small.data();
    // The picture is copied upright first: the conversion reads a little past the end of a
    // row, and the shared object ends exactly at its last byte. The copy also takes the
    // picture in one short moment while the program may be overwriting it.
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        std::memcpy(&m_upright[y * row], pixels + static_cast<std::size_t>(height - 1 - y) * row,
                    row);
    }
    const uint8_t *source[1] = {m_upright.data()};
    const int sourceStride[1] = {width * 3};
    sws_scale(large ? m_largeScaler : m_smallScaler, source, sourceStride, 0, height, frame->data,
              frame->linesize);
}

} // namespace flashx
