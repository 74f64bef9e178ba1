/*
 * Decodes a video or picture file with FFmpeg and turns the picture due at an asked time into
 * packed YUYV. open() probes the file and decodes its first picture into m_shown. pictureAt() then
 * decodes one picture ahead into m_pending, swaps it in once it is due, and converts m_shown only
 * when the picture or the size has changed. passTime() places each picture within one pass through
 * the file, and m_loopBase lines the passes up on one clock. convert() hands common 4:2:0 pictures
 * to libyuv and other layouts or colours to swscale.
 */
#include "capture/FileFrameSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <libyuv/convert_from.h>
#include <libyuv/scale.h>
#include <linux/videodev2.h>
#include <opencv2/core.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Containers round timestamps (Matroska to whole milliseconds), so a picture counts as due
// when its time is at most this share of a frame after the asked time: the nearest picture is
// shown, an exact tie goes to the earlier one.
constexpr double kDueSlack = 0.45;
// In seconds; taken when neither of the stream's two rates is plausible.
constexpr double kFallbackFrameDuration = 1.0 / 25;

std::string avText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// The scaler wants full-range YUV as the plain layout plus a range flag; the older "J"
// layouts JPEG decoders still answer with are the same bytes.
AVPixelFormat plainLayout(int format, bool *fullRange) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        *fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        *fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        *fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        *fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        *fullRange = true;
        return AV_PIX_FMT_YUV411P;
    default:
        // fullRange is set above but not cleared here, so a range flag the caller already read
        // from the frame survives.
        return static_cast<AVPixelFormat>(format);
    }
}

// Tries the average rate first, then the stream's base rate. Only durations from 1/240 s to 10 s
// count: 30000/1001 gives about 0.0334 s and is taken, while a bare clock rate such as 90000/1
// gives 0.00001 s and is passed over.
double nominalFrameDuration(const AVStream *stream) {
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0) {
            const double duration = av_q2d(av_inv_q(rate));
            if (duration >= 1.0 / 240 && duration <= 10)
                return duration;
        }
    }
    return kFallbackFrameDuration;
}

} // namespace

FileFrameSource::FileFrameSource() = default;

FileFrameSource::~FileFrameSource() {
    close();
}

int FileFrameSource::open(const std::string &path, std::string *error) {
    close();
    // Each failure after this point goes through here, so a half-opened file is released and
    // isOpen() is false again. The caller may pass a null error.
    const auto fail = [&](const std::string &why) {
        if (error != nullptr)
            *error = path + ": " + why;
        close();
        return -1;
    };
    // Only a plain file: a pipe or a device would keep the probe waiting for ever.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return fail(std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return fail("is not a regular file");
    if (::access(path.c_str(), R_OK) != 0)
        return fail(std::string("cannot be read: ") + std::strerror(errno));

    // openInput() builds its address from m_path, and restartPass() may need it again much later,
    // so it must be set before the first open.
    m_path = path;
    std::string why;
    if (openInput(&why) != 0)
        return fail(why);
    m_packet = av_packet_alloc();
    m_shown = av_frame_alloc();
    m_pending = av_frame_alloc();
    if (m_packet == nullptr || m_shown == nullptr || m_pending == nullptr)
        return fail("not enough memory to decode it");
    m_passFrames = 0;
    m_passLast = 0;
    // Decoding one picture now makes an undecodable file fail here rather than in a running
    // stream, and it gives the size and pixel shape used below.
    if (decodeNext(m_shown) != 1)
        return fail("no picture could be decoded from it");
    // The returned time is 0 and not needed; the call matters because it records the pass's origin
    // and brings m_passFrames to 1, which rewind() and the still picture test count on.
    passTime(m_shown);

    const AVRational aspect =
        av_guess_sample_aspect_ratio(m_format, m_format->streams[m_stream], m_shown);
    // Square pixels unless the file says otherwise. A 720 x 576 picture with a 16:15 pixel aspect
    // is shown 768 wide; the limits keep an absurd ratio from blowing up the scaled size.
    m_pixelAspect = 1;
    if (aspect.num > 0 && aspect.den > 0)
        m_pixelAspect = std::min(4.0, std::max(0.25, av_q2d(aspect)));
    m_displayWidth = static_cast<int>(std::lround(m_shown->width * m_pixelAspect));
    m_displayHeight = m_shown->height;
    if (m_displayWidth <= 0 || m_displayHeight <= 0)
        return fail("its pictures have no size");
    return 0;
}

// Sets up the demuxer and decoder only. The packet and both frames belong to open(), so
// restartPass() can call this again while m_shown still holds a picture.
int FileFrameSource::openInput(std::string *error) {
    // The name is a file name whatever it looks like, and the file may not reach beyond the
    // local disk: no URL, pipe or network protocol is taken from the name or from inside it.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + m_path;
    int result = avformat_open_input(&m_format, url.c_str(), nullptr, &options);
    // Opening takes out the options it used and leaves the rest in the dictionary, which stays
    // ours to free. On failure it has also freed m_format and set it to null, so the return below
    // needs no closeInput().
    av_dict_free(&options);
    if (result < 0) {
        *error = "cannot be opened: " + avText(result);
        return -1;
    }
    result = avformat_find_stream_info(m_format, nullptr);
    if (result < 0) {
        *error = "cannot be read as a video or picture: " + avText(result);
        closeInput();
        return -1;
    }
    const AVCodec *codec = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (m_stream < 0) {
        *error = m_stream == AVERROR_DECODER_NOT_FOUND ? "its video cannot be decoded here"
                                                       : "holds no video or picture";
        closeInput();
        return -1;
    }
    // Lets the demuxer drop sound and other streams early; decodeNext() still checks the stream
    // index of the packets it gets.
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (static_cast<int>(i) != m_stream)
            m_format->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVStream *stream = m_format->streams[m_stream];
    m_decoder = avcodec_alloc_context3(codec);
    if (m_decoder == nullptr || avcodec_parameters_to_context(m_decoder, stream->codecpar) < 0) {
        *error = "its video cannot be decoded here";
        closeInput();
        return -1;
    }
    // One decoding thread: the camera shares two cores with the face effects.
    m_decoder->thread_count = 1;
    result = avcodec_open2(m_decoder, codec, nullptr);
    if (result < 0) {
        *error = "its video cannot be decoded here: " + avText(result);
        closeInput();
        return -1;
    }
    // Both values depend on the chosen stream, so they are worked out again at each reopening.
    m_timeBase = av_q2d(stream->time_base);
    m_frameDuration = nominalFrameDuration(stream);
    m_draining = false;
    return 0;
}

// The FFmpeg calls accept null and set the pointers to null, so this may run twice or on a
// half-built input. A null m_format is also what isOpen() tests.
void FileFrameSource::closeInput() {
    avcodec_free_context(&m_decoder);
    avformat_close_input(&m_format);
    m_stream = -1;
}

void FileFrameSource::close() {
    closeInput();
    av_packet_free(&m_packet);
    av_frame_free(&m_shown);
    av_frame_free(&m_pending);
    sws_freeContext(m_scaler);
    // Unlike the free calls above, sws_freeContext() takes the pointer by value, so it has to be
    // cleared by hand or the next sws_getCachedContext() would be given freed memory.
    m_scaler = nullptr;
    m_pendingValid = false;
    m_still = false;
    m_passFrames = 0;
    m_passes = 0;
    m_loopBase = 0;
    m_displayWidth = m_displayHeight = 0;
    m_convertedValid = false;
    m_converted.clear();
    m_scaled.clear();
}

// Returns 1 with a picture in `into`, 0 at the end of the pass, -1 on a decoder error. It asks the
// decoder first and feeds it a packet only when it has nothing ready, since one packet may yield
// no picture or several.
int FileFrameSource::decodeNext(AVFrame *into) {
    for (;;) {
        int result = avcodec_receive_frame(m_decoder, into);
        if (result == 0)
            return 1;
        if (result == AVERROR_EOF)
            return 0;
        // EAGAIN means the decoder wants more input, and invalid data means a damaged stretch;
        // both go on to the next packet. Other errors end the decoding.
        if (result != AVERROR(EAGAIN) && result != AVERROR_INVALIDDATA)
            return -1;
        if (m_draining)
            return 0;
        result = av_read_frame(m_format, m_packet);
        if (result < 0) {
            // The end, or a read error: either way the file ends here for this pass.
            avcodec_send_packet(m_decoder, nullptr);
            m_draining = true;
            continue;
        }
        if (m_packet->stream_index == m_stream)
            avcodec_send_packet(m_decoder, m_packet); // a damaged packet is skipped
        // Needed for packets of any stream: the decoder keeps its own reference, and the next read
        // would otherwise leak this one.
        av_packet_unref(m_packet);
    }
}

double FileFrameSource::passTime(const AVFrame *frame) {
    const std::int64_t stamp = frame->best_effort_timestamp;
    double time = 0;
    if (m_passFrames == 0) {
        m_passOrigin = stamp == AV_NOPTS_VALUE ? 0 : stamp;
    } else if (stamp == AV_NOPTS_VALUE) {
        time = m_passLast + m_frameDuration;
    } else {
        // Pictures are shown in decoding order; one stamped earlier follows at once.
        time = std::max(m_passLast, static_cast<double>(stamp - m_passOrigin) * m_timeBase);
    }
    ++m_passFrames;
    m_passLast = time;
    return time;
}

// Puts the file back at its start without decoding anything. m_loopBase, m_passes and the pictures
// are left to the callers, because looping and rewinding treat them differently.
int FileFrameSource::restartPass() {
    const AVStream *stream = m_format->streams[m_stream];
    const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    if (av_seek_frame(m_format, m_stream, start, AVSEEK_FLAG_BACKWARD) >= 0) {
        // Drops pictures left from the old position and takes the decoder out of its drained
        // state; without this it would go on reporting the end.
        avcodec_flush_buffers(m_decoder);
    } else {
        // Some formats cannot seek; reading the file again from the top does the same.
        closeInput();
        std::string ignored;
        // On failure m_format is null, so isOpen() turns false and later calls for a picture
        // return -1.
        if (openInput(&ignored) != 0)
            return -1;
    }
    m_draining = false;
    m_passFrames = 0;
    m_passLast = 0;
    return 0;
}

int FileFrameSource::rewind() {
    if (!isOpen())
        return -1;
    m_loopBase = 0;
    if (m_still)
        return 0; // the one picture stays shown
    // A count of 1 in the first pass with nothing pending means m_shown is still the opening
    // picture, so the first stream start after open() costs no seek.
    if (m_passes == 0 && m_passFrames == 1 && !m_pendingValid)
        return 0; // nothing was played since the first picture was decoded
    // The pending picture belongs to the old position, and its time would be wrong on the
    // restarted clock.
    m_pendingValid = false;
    m_passes = 0;
    if (restartPass() != 0 || decodeNext(m_shown) != 1)
        return -1;
    passTime(m_shown);
    // m_shown was decoded into directly, not swapped in, so the cached conversion still shows the
    // old picture.
    m_convertedValid = false;
    return 0;
}

int FileFrameSource::pictureAt(double seconds, std::uint32_t pixelFormat, std::uint32_t width,
                               std::uint32_t height, std::vector<unsigned char> &out) {
    if (pixelFormat != V4L2_PIX_FMT_YUYV)
        return -1;
    // Two bytes per pixel. The size is only checked in the overload called next, which refuses a
    // zero or an odd width.
    out.resize(std::size_t(width) * height * 2);
    return pictureAt(seconds, out.data(), static_cast<int>(width), static_cast<int>(height));
}

int FileFrameSource::pictureAt(double seconds, unsigned char *out, int width, int height) {
    if (!isOpen() || width <= 0 || height <= 0 || (width & 1) != 0)
        return -1;
    // Moves forward until the next picture is not yet due. After a jump in time every picture in
    // between is decoded, since later ones may build on it, but only the last is converted. An
    // earlier time than before just keeps the picture in effect.
    while (!m_still) {
        if (!m_pendingValid) {
            const int got = decodeNext(m_pending);
            if (got < 0)
                return -1;
            if (got == 0) {
                // Without this test a file that stopped yielding pictures would be restarted for
                // ever.
                if (m_passFrames == 0)
                    return -1; // a whole pass without one readable picture
                // The first pass ended after one picture, so the file is a still. The failed
                // decode went into m_pending, so m_shown is intact, and from now on the decoder is
                // not asked again.
                if (m_passes == 0 && m_passFrames == 1) {
                    m_still = true;
                    break;
                }
                // The last picture keeps its full duration before the first returns: with three
                // pictures at 25 per second the last is at 0.08 s, so the next pass begins at 0.12
                // s.
                m_loopBase += m_passLast + m_frameDuration;
                ++m_passes;
                if (restartPass() != 0)
                    return -1;
                continue;
            }
            m_pendingTime = m_loopBase + passTime(m_pending);
            m_pendingValid = true;
        }
        // At 25 pictures a second the slack is 0.018 s: asked for 0.10 s, the picture at 0.08 s
        // stays and the one at 0.12 s waits, as it is due only from 0.102 s.
        if (m_pendingTime > seconds + kDueSlack * m_frameDuration)
            break;
        // Swaps pointers only; the old picture's frame is reused for the next decode.
        std::swap(m_shown, m_pending);
        m_pendingValid = false;
        m_convertedValid = false;
    }
    // A source slower than its reader, or a still, is converted once per picture and size; further
    // calls only copy.
    if (!m_convertedValid || m_convertedWidth != width || m_convertedHeight != height) {
        if (convert(m_shown, width, height) != 0)
            return -1;
    }
    std::memcpy(out, m_converted.data(), m_converted.size());
    return 0;
}

int FileFrameSource::convert(const AVFrame *frame, int width, int height) {
    const int sourceWidth = frame->width;
    const int sourceHeight = frame->height;
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return -1;
    // Cover the asked size with the picture as it is shown, then crop the middle.
    const double shownWidth = sourceWidth * m_pixelAspect;
    // The larger ratio covers both sides. For 1920 x 1080 into 640 x 480 the ratios are 0.333 and
    // 0.444, so the picture becomes 853 x 480, then 854 wide, as YUYV pixels come in pairs. The
    // lower bounds keep rounding from falling short of the asked size.
    const double scale = std::max(width / shownWidth, static_cast<double>(height) / sourceHeight);
    int scaledWidth = std::max(width, static_cast<int>(std::lround(shownWidth * scale)));
    scaledWidth += scaledWidth & 1;
    const int scaledHeight = std::max(height, static_cast<int>(std::lround(sourceHeight * scale)));

    bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat layout = plainLayout(frame->format, &fullRange);
    // Unspecified colours are taken as BT.601, so files without a colour tag can use the cheaper
    // path.
    const bool bt601 = frame->colorspace == AVCOL_SPC_UNSPECIFIED ||
                       frame->colorspace == AVCOL_SPC_BT470BG ||
                       frame->colorspace == AVCOL_SPC_SMPTE170M;
    if (layout == AV_PIX_FMT_YUV420P && bt601) {
        convertPlanar(frame, width, height, scaledWidth, scaledHeight, fullRange);
        return 0;
    }
    // Returns the same context while sizes and layout stay equal, otherwise frees it and makes
    // another, so the result must replace m_scaler.
    m_scaler =
        sws_getCachedContext(m_scaler, sourceWidth, sourceHeight, layout, scaledWidth, scaledHeight,
                             AV_PIX_FMT_YUYV422, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m_scaler == nullptr)
        return -1;
    int *inverse = nullptr, *table = nullptr;
    int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(m_scaler, &inverse, &sourceRange, &table, &targetRange,
                                 &brightness, &contrast, &saturation) >= 0) {
        const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
        // The output is set to BT.601 in full range (the 1), whatever the source uses. Brightness,
        // contrast and saturation are passed back as they were read.
        sws_setColorspaceDetails(m_scaler, sws_getCoefficients(space), fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, brightness, contrast,
                                 saturation);
    }

    const std::size_t rowBytes = static_cast<std::size_t>(width) * 2;
    m_converted.resize(rowBytes * height);
    // When nothing has to be cropped the scaler writes straight into m_converted, which saves a
    // copy of the picture.
    const bool direct = scaledWidth == width && scaledHeight == height;
    const std::size_t scaledRow = static_cast<std::size_t>(scaledWidth) * 2;
    if (!direct)
        m_scaled.resize(scaledRow * scaledHeight);
    std::uint8_t *target[4] = {direct ? m_converted.data() : m_scaled.data(), nullptr, nullptr,
                               nullptr};
    int targetStride[4] = {static_cast<int>(direct ? rowBytes : scaledRow), 0, 0, 0};
    if (sws_scale(m_scaler, frame->data, frame->linesize, 0, sourceHeight, target, targetStride) !=
        scaledHeight)
        return -1;
    if (!direct) {
        // An even pixel offset starts the row on a whole four-byte YUYV group; an odd one would
        // exchange U and V. For 854 cropped to 640, 107 becomes 106 pixels, or 212 bytes. Each row
        // has its own chroma, so top may be odd.
        const std::size_t left = static_cast<std::size_t>(((scaledWidth - width) / 2) & ~1) * 2;
        const int top = (scaledHeight - height) / 2;
        for (int row = 0; row < height; ++row) {
            std::memcpy(m_converted.data() + row * rowBytes,
                        m_scaled.data() + (row + top) * scaledRow + left, rowBytes);
        }
    }
    m_convertedWidth = width;
    m_convertedHeight = height;
    m_convertedValid = true;
    return 0;
}

void FileFrameSource::convertPlanar(const AVFrame *frame, int width, int height, int scaledWidth,
                                    int scaledHeight, bool fullRange) {
    const std::uint8_t *planes[3] = {frame->data[0], frame->data[1], frame->data[2]};
    int strides[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
    // Rounded up so that an odd height keeps a chroma row for its last line: 481 rows need 241.
    const int chromaWidth = (scaledWidth + 1) / 2;
    const int chromaHeight = (scaledHeight + 1) / 2;
    // At equal size the decoder's own planes are read in place, with no copy.
    if (scaledWidth != frame->width || scaledHeight != frame->height) {
        const std::size_t luma = static_cast<std::size_t>(scaledWidth) * scaledHeight;
        const std::size_t chroma = static_cast<std::size_t>(chromaWidth) * chromaHeight;
        // Here m_scaled holds three planes back to back, not the YUYV rows convert() puts there;
        // each path sizes it for itself before use.
        m_scaled.resize(luma + 2 * chroma);
        std::uint8_t *y = m_scaled.data(), *u = y + luma, *v = u + chroma;
        libyuv::I420Scale(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2],
                          frame->width, frame->height, y, scaledWidth, u, chromaWidth, v,
                          chromaWidth, scaledWidth, scaledHeight, libyuv::kFilterBilinear);
        planes[0] = y;
        planes[1] = u;
        planes[2] = v;
        strides[0] = scaledWidth;
        strides[1] = strides[2] = chromaWidth;
    }
    // The middle of the covering picture; even offsets keep each chroma sample with its pixels.
    const int left = ((scaledWidth - width) / 2) & ~1;
    // For 1440 x 1080 into 1280 x 720 the covering picture is 1280 x 960, so the crop starts at
    // luma row 120 and chroma row 60.
    const int top = ((scaledHeight - height) / 2) & ~1;
    planes[0] += static_cast<std::ptrdiff_t>(top) * strides[0] + left;
    for (int i = 1; i < 3; ++i)
        planes[i] += static_cast<std::ptrdiff_t>(top / 2) * strides[i] + left / 2;
    const int outChromaWidth = width / 2;
    const int outChromaHeight = (height + 1) / 2;
    if (!fullRange) {
        // Studio range (16-235, chroma 16-240) widened to the camera's 0-255, one vectorised
        // pass per plane.
        const std::size_t luma = static_cast<std::size_t>(width) * height;
        const std::size_t chroma = static_cast<std::size_t>(outChromaWidth) * outChromaHeight;
        m_widened.resize(luma + 2 * chroma);
        std::uint8_t *widened[3] = {m_widened.data(), m_widened.data() + luma,
                                    m_widened.data() + luma + chroma};
        const int sizes[3][2] = {
            {width, height}, {outChromaWidth, outChromaHeight}, {outChromaWidth, outChromaHeight}};
        for (int i = 0; i < 3; ++i) {
            // Luma maps 16 to 0 and 235 to 255; chroma is stretched around 128, so grey stays
            // grey. convertTo() saturates, so values outside the studio range end at 0 or 255
            // instead of wrapping.
            const double gain = i == 0 ? 255.0 / 219.0 : 255.0 / 224.0;
            const double offset = i == 0 ? -16.0 * gain : 128.0 - 128.0 * gain;
            // Both matrices only wrap existing memory. The const_cast is there because cv::Mat
            // takes a plain pointer; this plane is only read. `to` already has the right size and
            // type, so convertTo() writes into m_widened instead of allocating.
            const cv::Mat from(sizes[i][1], sizes[i][0], CV_8UC1,
                               const_cast<std::uint8_t *>(planes[i]),
                               static_cast<std::size_t>(strides[i]));
            cv::Mat to(sizes[i][1], sizes[i][0], CV_8UC1, widened[i]);
            from.convertTo(to, CV_8U, gain, offset);
            planes[i] = widened[i];
            strides[i] = sizes[i][0];
        }
    }
    // Must be exactly the size of the asked picture, because pictureAt() copies m_converted.size()
    // bytes into the caller's buffer.
    m_converted.resize(static_cast<std::size_t>(width) * 2 * height);
    libyuv::I420ToYUY2(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2],
                       m_converted.data(), width * 2, width, height);
    m_convertedWidth = width;
    m_convertedHeight = height;
    m_convertedValid = true;
}
