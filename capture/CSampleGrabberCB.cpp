/*
 * Runs camera frames through the effect chain and publishes the newest one as a 32-bit bottom-up
 * picture for a consumer that calls takeFrame. Frames come in two ways: BufferCB takes 24-bit
 * pictures, filters and widens them, while convertTarget lends a spare buffer that
 * deliverConverted filters and swaps into place. allocateFrames has to run first, or both ways
 * drop their frames. m_frameLock covers filtering, publishing and taking, so a long effect also
 * holds up the consumer.
 */
#include "capture/CSampleGrabberCB.h"

#include <chrono>
#include <mutex>
#include <opencv2/imgproc.hpp>

namespace {

constexpr long kSmallFrameBytes = 640L * 480L * 3L;  // 921,600
constexpr long kLargeFrameBytes = 1280L * 720L * 3L; // 2,764,800

std::uint32_t tickCountMs() {
    using namespace std::chrono;
    // The cut to 32 bits makes the value wrap after about 49.7 days, so only differences between
    // stamps are meaningful.
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A caller-owned, bottom-up 24-bit frame as the effect library expects it.
void describe(EM::EffectImage &image, unsigned char *pixels, int width, int height, int stride,
              std::int32_t format = EM::kFormatBgr24) {
    image.pixels = pixels;
    image.width = width;
    image.height = height;
    image.stride = stride;
    image.storage = EM::kStorageCaller;
    image.timestamp = tickCountMs();
    image.pixelFormat = format;
    image.rowOrder = EM::kRowsBottomUp;
    image.reserved1 = 0;
    image.reserved2 = 0;
}

// Adds alpha 255 after every pixel; rows keep their order. OpenCV's vectorised conversion is
// several times faster than a byte loop, and the frame lock is held meanwhile.
void widen(const unsigned char *source, unsigned char *target, int width, int height) {
    // cv::Mat has no constructor for const pixels, hence the cast; the source is only read.
    const cv::Mat from(height, width, CV_8UC3, const_cast<unsigned char *>(source));
    // This header already has the size and type cvtColor needs, so the result lands in target
    // instead of a newly allocated matrix.
    cv::Mat to(height, width, CV_8UC4, target);
    cv::cvtColor(from, to, cv::COLOR_BGR2BGRA);
}

} // namespace

CSampleGrabberCB::CSampleGrabberCB(std::shared_ptr<EM::EffectManager> chain)
    : m_chain(chain ? std::move(chain) : std::make_shared<EM::EffectManager>()),
      m_resizeBuffer(new unsigned char[kSmallFrameBytes]()) {}

CSampleGrabberCB::~CSampleGrabberCB() = default;

void CSampleGrabberCB::allocateFrames() {
    std::lock_guard<CCodecMutex> hold(m_frameLock);
    if (!frame640)
        frame640 = makeFrameBuffer(kFrame640Bytes);
    if (!frame1280)
        frame1280 = makeFrameBuffer(kFrame1280Bytes);
    if (!m_spare640)
        m_spare640 = makeFrameBuffer(kFrame640Bytes);
    if (!m_spare1280)
        m_spare1280 = makeFrameBuffer(kFrame1280Bytes);
}

// The caller must hold m_frameLock: takeFrame tests the same flags under it, so a wake-up cannot
// fall between its test and its wait.
void CSampleGrabberCB::frameReady(bool large) {
    (large ? m_fresh1280 : m_fresh640) = true;
    m_frameArrived.notify_all();
}

// Lends the spare buffer only when the picture size goes with the expected width. A 640 x 480
// picture while 1280 is expected gets null, as does a call before allocateFrames.
unsigned char *CSampleGrabberCB::convertTarget(int width, int height) {
    if (width == 640 && height == 480 && m_expectedWidth == 640)
        return m_spare640.get();
    if (width == 1280 && height == 720 && m_expectedWidth == 1280)
        return m_spare1280.get();
    return nullptr;
}

bool CSampleGrabberCB::wantsTurnedFrames() {
    std::lock_guard<CCodecMutex> hold(m_frameLock);
    // The answer holds only until the lock is released, since the chain may be edited before the
    // frame is delivered; deliverConverted goes by its turned argument and does not ask again.
    return m_chain->StartsWithLeftRightTurn();
}

int CSampleGrabberCB::deliverConverted(double, int width, int height, bool turned) {
    const bool large = width == 1280 && height == 720;
    if (!large && !(width == 640 && height == 480))
        return 0;
    FrameBuffer &spare = large ? m_spare1280 : m_spare640;
    std::lock_guard<CCodecMutex> hold(m_frameLock);
    if (!spare)
        return 0;
    describe(m_frameImage, spare.get(), width, height, width * 4, EM::kFormatBgra32);
    // The chain works in the spare buffer before the swap, so the consumer never receives a
    // half-filtered picture.
    if (turned)
        m_chain->DoFilterTurned(m_frameImage);
    else
        m_chain->DoFilter(m_frameImage);
    // The loop's buffer it gave back last (or the frame it did not take) is converted into next.
    spare.swap(large ? frame1280 : frame640);
    frameReady(large);
    return 0;
}

bool CSampleGrabberCB::takeFrame(FrameBuffer &working, bool large, std::chrono::milliseconds wait) {
    std::unique_lock<CCodecMutex> hold(m_frameLock);
    bool &fresh = large ? m_fresh1280 : m_fresh640;
    // Returns at once when a frame is already waiting; otherwise a timeout gives false and leaves
    // working untouched.
    if (!m_frameArrived.wait_for(hold, wait, [&fresh] { return fresh; }))
        return false;
    FrameBuffer &latest = large ? frame1280 : frame640;
    if (!latest || !working)
        return false;
    // Buffers change hands without copying. The one passed in becomes a later target for frames,
    // so it must have the full size of its kind, 640 * 480 * 4 or 1280 * 720 * 4 bytes.
    working.swap(latest);
    fresh = false;
    return true;
}

void CSampleGrabberCB::discardFrames() {
    std::lock_guard<CCodecMutex> hold(m_frameLock);
    // Only the flags are cleared; the old pixels stay but cannot be taken until a new frame
    // arrives.
    m_fresh640 = false;
    m_fresh1280 = false;
}

void CSampleGrabberCB::setExpectedSize(int width, int height) {
    m_expectedWidth = width;
    m_expectedHeight = height;
}

int CSampleGrabberCB::BufferCB(double, unsigned char *buffer, long bufferLength) {
    if (buffer == nullptr || bufferLength <= 0)
        return 0;
    const int width = m_expectedWidth;
    const int height = m_expectedHeight;
    EM::EffectManager *chain = m_chain.get();

    std::lock_guard<CCodecMutex> hold(m_frameLock);
    if (!frame640 || !frame1280)
        return 0;
    // The length must fit the expected width as well. The chain then draws straight into the
    // caller's buffer, which is changed by the call.
    if (bufferLength == kSmallFrameBytes && width == 640) {
        describe(m_frameImage, buffer, 640, 480, 640 * 3);
        chain->DoFilter(m_frameImage);
        widen(buffer, frame640.get(), 640, 480);
        frameReady(false);
    } else if (bufferLength == kLargeFrameBytes && width == 1280) {
        describe(m_frameImage, buffer, 1280, 720, 1280 * 3);
        chain->DoFilter(m_frameImage);
        widen(buffer, frame1280.get(), 1280, 720);
        frameReady(true);
    } else if (width > 0 && height > 0 &&
               static_cast<long long>(width) * height * 3 == bufferLength) {
        // Other sizes are fitted into 640 x 480 first, so effects are drawn at output size. An 800
        // x 600 camera passes with 1,440,000 bytes; a 1280 x 960 one also ends in frame640, not
        // frame1280. A length matching no branch is dropped, still with 0.
        describe(m_sourceImage, buffer, width, height, width * 3);
        describe(m_frameImage, m_resizeBuffer.get(), 640, 480, 640 * 3);
        EM::Helper::ResizeKeepRatio(m_sourceImage, m_frameImage);
        chain->DoFilter(m_frameImage);
        widen(m_resizeBuffer.get(), frame640.get(), 640, 480);
        frameReady(false);
    }
    return 0;
}
