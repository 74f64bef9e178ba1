/*
 * Publishes 3-byte pictures of 1280 x 720 and 640 x 480 to named shared memory and to the cameras
 * other programs see. A writer takes lockPictures(), which repairs both picture mappings, fills
 * the buffer picture() returns, releases the lock and then publishes; publishing takes the lock
 * again to check the mapping and hands the picture to the cameras. Idle pictures are prepared in
 * private buffers and copied over. An object that does not open is replaced by a private buffer,
 * so the cameras work without it.
 */
#include "engine/FrameFeed.h"

#include "EffectManager.h"
#include "capture/PipeWireCameraOutput.h"
#include "capture/VirtualCameraOutput.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VH_FEED_HAVE_SSSE3 1
#endif

namespace {

constexpr int kSmallWidth = feed::kSmallWidth;
constexpr int kSmallHeight = feed::kSmallHeight;
constexpr int kLargeWidth = feed::kLargeWidth;
constexpr int kLargeHeight = feed::kLargeHeight;

void dropAlphaPlain(const unsigned char *source, unsigned char *target, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, source += 4, target += 3) {
        target[0] = source[0];
        target[1] = source[1];
        target[2] = source[2];
    }
}

#ifdef VH_FEED_HAVE_SSSE3
// In bytes: 32 steps of 64 source bytes ahead. Near the end of the frame the address lies past the
// buffer, which is harmless, as a prefetch does not fault.
constexpr int kReadAhead = 2048;

// Sixteen pixels per step: four byte shuffles squeeze out the alpha bytes, three stores write
// the 48 bytes. As fast as a memcpy of the output on these machines; the plain loop is 5x slower.
__attribute__((target("ssse3"))) void dropAlphaSsse3(const unsigned char *source,
                                                     unsigned char *target, std::size_t pixels) {
    // Leaves out source bytes 3, 7, 11 and 15, the alpha bytes. A -1 writes zero, so the top four
    // bytes are empty and shifted registers can be joined with a plain OR.
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    std::size_t done = 0;
    for (; done + 16 <= pixels; done += 16, source += 64, target += 48) {
        // The frame's rows come from memory or the other core; the processor's own read-ahead
        // stops at every 4 KiB boundary.
        _mm_prefetch(reinterpret_cast<const char *>(source) + kReadAhead, _MM_HINT_T0);
        const __m128i a =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source)), pack);
        const __m128i b =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 16)), pack);
        const __m128i c =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 32)), pack);
        const __m128i d =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 48)), pack);
        // Each register holds 12 packed bytes, split over the stores as 12 + 4, 8 + 8 and 4 + 12:
        // all of a with the start of b, the rest of b with the start of c, the rest of c with all
        // of d. Exactly 48 bytes are written, so the last step does not run past the target.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target),
                         _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + 16),
                         _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + 32),
                         _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    // Takes the up to 15 pixels that fill no whole step: of 35 pixels, 32 are done above and 3
    // here.
    dropAlphaPlain(source, target, pixels - done);
}

// The processor is asked once, on the first call. Where this is false, dropAlphaSsse3 must not
// run: its instructions would be illegal there.
bool haveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

// What the user reads when an object of the feed cannot be used.
std::string userReason(platform::NamedSharedMemory::Failure failure, const std::string &detail) {
    using Failure = platform::NamedSharedMemory::Failure;
    const char *text = FrameFeed::kNotMadeText;
    switch (failure) {
    case Failure::ForeignOwner:
        text = FrameFeed::kForeignOwnerText;
        break;
    case Failure::OpenToOthers:
        text = FrameFeed::kOpenToOthersText;
        break;
    case Failure::NotAnObject:
        text = FrameFeed::kNotAnObjectText;
        break;
    default:
        break;
    }
    return platform::fillTemplate(text, {detail});
}

void logLine(const std::string &line) {
    writeLog(line.c_str());
}

} // namespace

// The order of opening decides whose failure becomes the reason the user reads. A private picture
// is allocated only for a size whose object did not open; picture() relies on that.
FrameFeed::FrameFeed() : m_idle640(kSmallBytes, 0), m_idle1280(kLargeBytes, 0) {
    openRegion(m_flag);
    openRegion(m_large);
    openRegion(m_small);
    if (!m_large.memory.isOpen())
        m_picture1280.assign(kLargeBytes, 0);
    if (!m_small.memory.isOpen())
        m_picture640.assign(kSmallBytes, 0);
}

// Looks the address up on each call, because keepWhole may have mapped the object again. Ask for
// it after lockPictures() rather than keeping an older pointer.
unsigned char *FrameFeed::picture(bool large) {
    Region &region = large ? m_large : m_small;
    if (region.memory.isOpen())
        return region.memory.data();
    return large ? m_picture1280.data() : m_picture640.data();
}

// The lock lasts as long as the returned object, so a result that is not stored protects nothing.
// The mutex is not recursive: release it before publishPicture or pictureWritten, which lock it
// again, or the thread blocks on itself.
std::unique_lock<std::mutex> FrameFeed::lockPictures() {
    std::unique_lock<std::mutex> writing(m_pictureLock);
    keepWhole(m_large);
    keepWhole(m_small);
    return writing;
}

// Call with m_pictureLock held, since the loopback camera reads the mapping under it. writeFailed
// and cutLogged are never reset, so a program that keeps cutting the object costs one log line,
// not one per picture.
void FrameFeed::keepWhole(Region &region) {
    if (!region.memory.isOpen())
        return;
    bool wasCut = false;
    if (!region.memory.keepWhole(&wasCut)) {
        if (!region.writeFailed) {
            region.writeFailed = true;
            logLine("frame feed: " + platform::NamedSharedMemory::systemName(region.name) +
                    " was cut short and cannot be restored: " + std::strerror(errno));
        }
        return;
    }
    if (wasCut && !region.cutLogged) {
        region.cutLogged = true;
        logLine("frame feed: " + platform::NamedSharedMemory::systemName(region.name) +
                " was cut short by another program while a picture was written; restored");
    }
}

FrameFeed::~FrameFeed() {
    // The cameras go first: the loopback output was lent pointers into these mappings and could
    // otherwise read memory that is no longer mapped.
    m_camera.reset();
    m_pipeWireCamera.reset();
    for (Region *region : {&m_flag, &m_large, &m_small}) {
        region->memory.close();
        if (region->created)
            platform::NamedSharedMemory::unlink(region->name);
    }
}

// Inspects before opening, because an object of ours with the wrong size has to lose its name
// before one of the right size can be made. On failure the region stays closed and created stays
// false, so the destructor leaves the name alone.
void FrameFeed::openRegion(Region &region) {
    const std::string systemName = platform::NamedSharedMemory::systemName(region.name);
    platform::NamedSharedMemory::Info found;
    if (platform::NamedSharedMemory::inspect(region.name, found) && found.ours &&
        static_cast<std::size_t>(found.size) != region.size) {
        // Ours, left with another layout: mapping it at our size would either fail or hand a
        // reader a picture of the wrong geometry. Someone else's is never removed.
        logLine("frame feed: " + systemName + " has " + std::to_string(found.size) +
                " bytes instead of " + std::to_string(region.size) + "; it is replaced");
        platform::NamedSharedMemory::unlink(region.name);
    }
    if (region.memory.openOrCreate(region.name, region.size) != 0) {
        logLine("frame feed: " + region.memory.error() + "; it is not written");
        // The user hears of the first object only; the others fail for the same reason.
        if (m_unavailableReason.empty())
            m_unavailableReason = userReason(region.memory.failure(), region.memory.error());
        return;
    }
    region.created = region.memory.created();
}

// The local copy is set whether or not the object is open, so flagByte() answers the same in both
// cases.
void FrameFeed::setFlag(unsigned char value) {
    m_flagValue[0] = value;
    if (m_flag.memory.isOpen())
        m_flag.memory.writeAt(0, &m_flagValue[0], 1);
}

bool FrameFeed::objectAvailable(bool large) const {
    return (large ? m_large : m_small).memory.isOpen();
}

void FrameFeed::dropAlpha(const unsigned char *source, unsigned char *target, std::size_t pixels) {
#ifdef VH_FEED_HAVE_SSSE3
    if (haveSsse3()) {
        dropAlphaSsse3(source, target, pixels);
        return;
    }
#endif
    dropAlphaPlain(source, target, pixels);
}

// A running output is kept and io goes unused. One that has stopped is replaced, so calling again
// is the way to retry after a device went away.
int FrameFeed::startCameraOutput(std::shared_ptr<VideoOutputIo> io) {
    if (m_camera && m_camera->isRunning())
        return 0;
    m_camera = std::make_unique<VirtualCameraOutput>(std::move(io), logLine);
    return m_camera->start();
}

int FrameFeed::startPipeWireCamera(int width, int height) {
    if (m_pipeWireCamera && m_pipeWireCamera->isRunning())
        return 0;
    m_pipeWireCamera = std::make_unique<PipeWireCameraOutput>(logLine);
    m_pipeWireCamera->setPreferredSize(width, height);
    return m_pipeWireCamera->start();
}

FrameFeed::CameraOutputs FrameFeed::cameraOutputs() const {
    CameraOutputs outputs;
    if (m_camera && m_camera->isRunning())
        outputs.loopbackDevice = m_camera->describe();
    if (m_pipeWireCamera && m_pipeWireCamera->isRunning()) {
        outputs.pipeWireNode = m_pipeWireCamera->nodeName();
        outputs.pipeWireNodeId = m_pipeWireCamera->nodeId();
    }
    return outputs;
}

// The picture is lent, so its memory has to stay valid after the return: pass what picture()
// gives, not a temporary buffer.
void FrameFeed::toCamera(const unsigned char *picture, bool large) {
    if (picture == nullptr)
        return;
    const int width = large ? kLargeWidth : kSmallWidth;
    const int height = large ? kLargeHeight : kSmallHeight;
    // The loopback camera reads the picture in place (it is written under m_pictureLock); the
    // PipeWire camera gets a copy.
    if (m_camera)
        m_camera->lend(picture, width, height, m_pictureLock);
    if (m_pipeWireCamera)
        m_pipeWireCamera->publish(picture, width, height);
}

void FrameFeed::publishPicture(bool large, bool camera) {
    // The picture is in its object already; what remains is to notice a cut during the write.
    {
        // Locked in a scope of its own, so the mutex is free again before toCamera passes it on.
        std::lock_guard<std::mutex> restoring(m_pictureLock);
        keepWhole(large ? m_large : m_small);
    }
    if (camera)
        toCamera(picture(large), large);
}

void FrameFeed::pictureWritten(bool large) {
    publishPicture(large);
}

int FrameFeed::publishFrame(const unsigned char *frame, int width, int height) {
    if (frame == nullptr)
        return -1;
    // Both sides must match: 1280 x 480 is neither size and gives -1. Rows must follow each other
    // without padding, as dropAlpha runs over them in one go; a large frame is 3,686,400 bytes in
    // and 2,764,800 out.
    const bool large = width == kLargeWidth && height == kLargeHeight;
    if (!large && !(width == kSmallWidth && height == kSmallHeight))
        return -1;
    {
        const auto writing = lockPictures();
        dropAlpha(frame, large ? picture1280() : picture640(),
                  static_cast<std::size_t>(width) * height);
    }
    publishPicture(large);
    return 0;
}

int FrameFeed::prepareIdlePicture(const std::string &path) {
    const std::string local = platform::nativePath(path);
    if (local.empty() || !platform::fileExists(local))
        return -1;
    EM::EffectImage *picture = EM::Helper::ReadImage(local);
    if (picture == nullptr)
        return -1;
    int result = 0;
    // An exception from OpenCV must not skip FreeImage below, so it is caught here and becomes -1.
    try {
        EM::EffectImage small{};
        small.pixels = m_idle640.data();
        small.width = kSmallWidth;
        small.height = kSmallHeight;
        small.stride = kSmallWidth * 3;
        if (!EM::Helper::ResizeKeepRatio(*picture, small))
            result = -1;
        const cv::Mat source(picture->height, picture->width, CV_8UC3, picture->pixels,
                             static_cast<std::size_t>(picture->stride));
        // Wraps m_idle1280 without copying. Size and type already match what resize produces, so
        // it keeps this buffer and the pixels land in the vector itself.
        cv::Mat large(kLargeHeight, kLargeWidth, CV_8UC3, m_idle1280.data());
        cv::resize(source, large, large.size(), 0, 0,
                   source.cols > kLargeWidth ? cv::INTER_AREA : cv::INTER_LINEAR);
        // Read top row first; the feed wants the bottom row first.
        cv::Mat smallMat(kSmallHeight, kSmallWidth, CV_8UC3, m_idle640.data());
        cv::flip(smallMat, smallMat, 0);
        cv::flip(large, large, 0);
    } catch (...) {
        result = -1;
    }
    EM::Helper::FreeImage(picture);
    return result;
}

int FrameFeed::publishStartupPicture(const std::string &path) {
    if (prepareIdlePicture(path) != 0)
        return -1;
    // Set only after the preparation succeeded, so a missing picture leaves the flag as it was.
    // Each flag value goes out before the picture of its size.
    setFlag(kFlagLarge);
    {
        const auto writing = lockPictures();
        std::memcpy(picture1280(), m_idle1280.data(), kLargeBytes);
    }
    // The camera gets the 640 x 480 version only, as the flag ends on it.
    publishPicture(true, false);
    setFlag(kFlagSmall);
    {
        const auto writing = lockPictures();
        std::memcpy(picture640(), m_idle640.data(), kSmallBytes);
    }
    publishPicture(false);
    return 0;
}

int FrameFeed::showIdlePicture(const std::string &path, bool large) {
    if (prepareIdlePicture(path) != 0)
        return -1;
    {
        const auto writing = lockPictures();
        if (large)
            std::memcpy(picture1280(), m_idle1280.data(), kLargeBytes);
        else
            std::memcpy(picture640(), m_idle640.data(), kSmallBytes);
    }
    // Sent once; the camera output repeats it while no source runs.
    publishPicture(large);
    return 0;
}

int FrameFeed::replaceIdlePicture(const std::string &path) {
    if (prepareIdlePicture(path) != 0)
        return -1;
    {
        const auto writing = lockPictures();
        // The 1280 x 720 object keeps its old content; for that size only the prepared version
        // behind idle1280() is new.
        std::memcpy(picture640(), m_idle640.data(), kSmallBytes);
    }
    publishPicture(false);
    return 0;
}
