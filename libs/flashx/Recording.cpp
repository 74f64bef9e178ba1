/*
 * Records the picture feed and the sound into a fragmented MP4. open() prepares feed, encoders and
 * file; record() starts a capture thread that fills queued pictures at their frame times, while
 * the calling thread encodes them and pumps the sound along; finish() flushes both encoders and
 * closes the file. Picture times count frames and sound times count samples, both measured from
 * m_start. Video and sound packets go through drain() and share m_packet, so two threads must not
 * be in it at once.
 */
#include "libs/flashx/Recording.h"

#include "libs/flashx/AvErrorText.h"
#include "libs/flashx/FlashXLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

namespace flashx {
namespace {

using Clock = std::chrono::steady_clock;

// Options the encoder did not take are refused rather than silently dropped.
int checkAllUsed(AVDictionary *left, const char *what, std::string &error) {
    // The opening calls remove each option they recognise, so an entry still here was used by
    // nobody. Only the first is named.
    AVDictionaryEntry *entry = av_dict_get(left, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (entry) {
        error = std::string(what) + " does not know the option '" + entry->key + "'";
        return -1;
    }
    return 0;
}

bool hasX264Setting(const std::string &list, const char *key) {
    std::size_t start = 0;
    while (start < list.size()) {
        // A missing colon gives npos, the largest size_t, which min() turns into the end of the
        // list.
        std::size_t end = std::min(list.find(':', start), list.size());
        std::string item = list.substr(start, end - start);
        // Compares the whole key, so "lookahead" does not match "rc-lookahead=10". For a bare key
        // find() gives npos and substr() returns the full item.
        if (item.substr(0, item.find('=')) == key) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// x264 looks 40 frames ahead by default: almost three seconds at 15 frames per second that are
// lost when the program dies and that make stopping slow. Two thirds of a second of look-ahead
// keeps the file on disk close behind the clock; settings given in -x264opts take precedence.
std::string x264LatencySettings(const std::string &x264Options, AVRational rate) {
    std::string settings;
    if (!hasX264Setting(x264Options, "rc-lookahead")) {
        // 15 frames per second give 10.5, cut to 10 frames; 20 give 13.8, cut to 13. The minimum
        // of 1 matters for rates below one frame per second.
        int frames = std::max(1, static_cast<int>(av_q2d(rate) * 2.0 / 3.0 + 0.5));
        settings = "rc-lookahead=" + std::to_string(frames);
    }
    if (!hasX264Setting(x264Options, "sync-lookahead")) {
        settings += (settings.empty() ? "" : ":") + std::string("sync-lookahead=0");
    }
    return settings;
}

} // namespace

// The callback lets the sound side write its packets through drain(). It reads m_audioStream when
// called, and openOutput() is what sets that, so no sound may be encoded before then.
Recording::Recording(const RecordOptions &options, StopSignal &stop)
    : m_options(options), m_stop(stop),
      m_sound(m_options, [this] { return drain(m_sound.encoder(), m_audioStream); }) {}

Recording::~Recording() {
    m_sound.close();
    if (m_output) {
        // finish() closes the file with avio_closep(), which nulls pb, so a completed recording is
        // not closed twice.
        if (m_output->pb) {
            avio_closep(&m_output->pb);
        }
        avformat_free_context(m_output);
    }
    avcodec_free_context(&m_videoEncoder);
    av_packet_free(&m_packet);
}

int Recording::run(const std::function<void()> &onStarted) {
    std::string error;
    if (open(error) != 0) {
        logLine("recording not started: %s", error.c_str());
        // A refusal before the file is opened, such as an existing file without -y, must leave
        // that file alone. A file opened here that never got its header holds no recording and is
        // removed.
        if (m_fileCreated && !m_headerWritten) {
            std::remove(m_options.outputPath.c_str());
        }
        return failureCode();
    }
    return record(onStarted);
}

void Recording::noteError(int averror) {
    // Keeps the first error, since later ones may merely follow from it.
    if (m_firstError == 0 && averror < 0)
        m_firstError = averror;
}

int Recording::failureCode() const {
    // A full disk, an exhausted quota and a file size limit reach the caller as their own codes;
    // other failures become -1.
    for (int full : {ENOSPC, EDQUOT, EFBIG})
        if (m_firstError == AVERROR(full))
            return AVERROR(full);
    return -1;
}

int Recording::open(std::string &error) {
    m_packet = av_packet_alloc();
    // The order matters: openVideo() may ask the feed for its size, and openOutput() copies the
    // parameters of both opened encoders. A failed packet allocation leaves no text, hence the
    // fallback message below.
    if (!m_packet || m_feed.open(error) != 0 || openVideo(error) != 0 || m_sound.open(error) != 0) {
        if (error.empty()) {
            error = "out of memory";
        }
        return -1;
    }
    if (openOutput(error) != 0) {
        return -1;
    }
    // Comes last, when encoders and file are ready; open() succeeds whatever becomes of the
    // source.
    m_sound.openSource();
    return 0;
}

int Recording::openVideo(std::string &error) {
    const AVCodec *codec = avcodec_find_encoder_by_name(m_options.videoCodec.c_str());
    if (!codec) {
        error = "no video encoder named '" + m_options.videoCodec + "'";
        return -1;
    }
    m_videoEncoder = avcodec_alloc_context3(codec);
    if (!m_videoEncoder) {
        error = "out of memory";
        return -1;
    }
    int width = m_options.width;
    int height = m_options.height;
    // The parser sets width and height together, so testing one is enough.
    if (width == 0) {
        m_feed.currentSize(width, height);
    }
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
    // Prefers YUV 4:2:0 where the encoder lists it and otherwise takes the first format listed; an
    // encoder without a list gets 4:2:0.
    if (codec->pix_fmts) {
        format = codec->pix_fmts[0];
        for (const AVPixelFormat *f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
            if (*f == AV_PIX_FMT_YUV420P) {
                format = AV_PIX_FMT_YUV420P;
            }
        }
    }
    AVRational rate = {m_options.frameRateNum, m_options.frameRateDen};
    m_videoEncoder->width = width;
    m_videoEncoder->height = height;
    m_videoEncoder->pix_fmt = format;
    // One tick is one frame, 1001/30000 s at 30000/1001 frames per second, so a pts is simply the
    // frame index.
    m_videoEncoder->time_base = av_inv_q(rate);
    m_videoEncoder->framerate = rate;
    m_videoEncoder->sample_aspect_ratio = {1, 1};
    if (m_options.videoBitRate > 0) {
        m_videoEncoder->bit_rate = m_options.videoBitRate;
    }
    m_videoEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // MP4 keeps parameter sets apart
    AVDictionary *settings = nullptr;
    av_dict_set(&settings, "threads", "auto", 0);
    if (!m_options.videoProfile.empty()) {
        av_dict_set(&settings, "profile", m_options.videoProfile.c_str(), 0);
    }
    if (!m_options.x264Options.empty()) {
        av_dict_set(&settings, "x264opts", m_options.x264Options.c_str(), 0);
    }
    // An encoder that does not know x264-params would leave it in the dictionary, and
    // checkAllUsed() would then fail the recording.
    if (m_options.videoCodec == "libx264") {
        std::string latency = x264LatencySettings(m_options.x264Options, rate);
        if (!latency.empty()) {
            av_dict_set(&settings, "x264-params", latency.c_str(), 0);
        }
    }
    int result = avcodec_open2(m_videoEncoder, codec, &settings);
    if (result < 0) {
        error = "the video encoder " + m_options.videoCodec +
                " refused its settings: " + errorText(result);
    } else if (checkAllUsed(settings, codec->name, error) != 0) {
        result = -1;
    }
    av_dict_free(&settings);
    if (result < 0) {
        return -1;
    }
    // About a second of pictures can wait for the encoder.
    int queued = std::min(32, std::max(8, static_cast<int>(av_q2d(rate) + 0.5)));
    // That makes 15 pictures at 15 frames per second; the limits give 8 at 5 and 32 at 60.
    if (m_pictures.allocate(queued, width, height, format) != 0) {
        error = "out of memory";
        return -1;
    }
    return m_feed.prepare(width, height, format, error);
}

int Recording::openOutput(std::string &error) {
    const std::string &path = m_options.outputPath;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = "'" + path + "' is a folder";
            return -1;
        }
        if (!m_options.overwrite) {
            error = "'" + path + "' already exists; -y allows overwriting it";
            return -1;
        }
    }
    int result = avformat_alloc_output_context2(&m_output, nullptr, "mp4", nullptr);
    if (result < 0 || !m_output) {
        error = "cannot make an MP4 writer: " + errorText(result);
        return -1;
    }
    m_videoStream = avformat_new_stream(m_output, nullptr);
    m_audioStream = avformat_new_stream(m_output, nullptr);
    // Needs both encoders already open, because the global header copied into the streams is
    // produced when an encoder opens.
    if (!m_videoStream || !m_audioStream ||
        avcodec_parameters_from_context(m_videoStream->codecpar, m_videoEncoder) < 0 ||
        avcodec_parameters_from_context(m_audioStream->codecpar, m_sound.encoder()) < 0) {
        error = "out of memory";
        return -1;
    }
    // A hint only: avformat_write_header() may choose another time base, which is why drain()
    // rescales each packet.
    m_videoStream->time_base = m_videoEncoder->time_base;
    m_videoStream->avg_frame_rate = m_videoEncoder->framerate;
    m_audioStream->time_base = m_sound.encoder()->time_base;
    // The "file:" prefix keeps the path a local file whatever it looks like.
    result = avio_open2(&m_output->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (result < 0) {
        error = "cannot write '" + path + "': " + errorText(result);
        return -1;
    }
    m_fileCreated = true;
    // With empty_moov the index at the start holds no samples and each fragment describes its own,
    // so the file plays up to its last complete fragment even if the trailer is never written.
    AVDictionary *settings = nullptr;
    // Fragments of half a second, each flushed to the file as it is completed.
    av_dict_set(&settings, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
    av_dict_set(&settings, "frag_duration", "500000", 0);
    av_dict_set(&settings, "flush_packets", "1", 0);
    result = avformat_write_header(m_output, &settings);
    if (result < 0) {
        noteError(result);
        error = "cannot start '" + path + "': " + errorText(result);
    } else if (checkAllUsed(settings, "the MP4 writer", error) != 0) {
        result = -1;
    }
    av_dict_free(&settings);
    if (result < 0) {
        return -1;
    }
    // From here on run() no longer removes the file, whatever fails later.
    m_headerWritten = true;
    return 0;
}

int Recording::record(const std::function<void()> &onStarted) {
    const bool fillGaps =
        m_options.videoSync == VideoSync::Constant || m_options.videoSync == VideoSync::Auto;
    // Set before the thread starts, because captureLoop() reads it without a lock.
    m_start = Clock::now();
    std::thread capture(&Recording::captureLoop, this);
    std::int64_t next = 0; // the frame time the encoder expects next
    int status = 0;
    bool started = false;
    while (AVFrame *picture = m_pictures.take()) {
        // Copied first, since sendVideo() overwrites the picture's pts with each repeated time.
        const std::int64_t pts = picture->pts;
        // Frame times without a picture (the encoder fell behind, or the first picture came
        // after the first frame time): constant rate repeats a picture for them, variable rate
        // leaves them out. The file then starts with a picture at time 0 and keeps its rate.
        if (fillGaps) {
            // If 5 is expected and the picture belongs to 8, it is sent as 5, 6 and 7, and then as
            // 8 below.
            for (; next < pts && status == 0; ++next) {
                status = sendVideo(picture, next);
            }
        }
        if (status == 0) {
            status = sendVideo(picture, pts);
        }
        m_pictures.release();
        next = pts + 1;
        if (status != 0) {
            break;
        }
        // The caller hears of the start once, on this thread, after the first picture went through
        // the encoder without an error.
        if (!started) {
            started = true;
            onStarted();
        }
        const std::int64_t elapsedNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_start).count();
        // The end of this picture in samples: at 20 frames per second and 44100 Hz, pts 9 gives 10
        // * 44100 / 20 = 22050, half a second.
        const std::int64_t shownUntil =
            av_rescale(pts + 1, std::int64_t{m_options.frameRateDen} * m_options.audioRate,
                       m_options.frameRateNum);
        status =
            m_sound.pump(av_rescale(elapsedNs, m_options.audioRate, 1000000000), shownUntil, false);
        if (status != 0) {
            break;
        }
    }
    // After an encoding failure the capture thread is still running, and the join would wait for
    // it without this request.
    m_stop.request();
    // captureLoop() ends by finishing the queue, so after the join take() returns null once the
    // queue is empty instead of waiting.
    capture.join();
    if (m_feedLost && status == 0) {
        status = -1; // what was recorded until then is kept; the recording still failed
    }
    // Pictures still queued after a failure are not encoded.
    while (m_pictures.take()) {
        m_pictures.release();
    }
    if (m_droppedPictures > 0) {
        logLine("%lld frame times have no picture of their own: the machine could not keep up",
                static_cast<long long>(m_droppedPictures.load()));
    }
    return finish(next, status);
}

// Takes a picture from the feed at every frame time; the first one at once, so that even an
// immediate stop leaves a playable file.
void Recording::captureLoop() {
    pthread_setname_np(pthread_self(), "vh-rec-feed"); // for top -H and perf
    const std::int64_t rateNum = m_options.frameRateNum;
    const std::int64_t rateDen = m_options.frameRateDen;
    for (std::int64_t index = 0;; ++index) {
        // Computed from the start rather than from the previous wait, so rounding does not add up:
        // at 15 frames per second, index 15 is due at exactly one second.
        const auto due =
            m_start + std::chrono::nanoseconds(av_rescale(index, rateDen * 1000000000, rateNum));
        if (index > 0 && m_stop.waitUntil(due)) {
            break;
        }
        // After a long stall the frame time is the current one, not the ones missed.
        const std::int64_t elapsedNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_start).count();
        // At 20 frames per second, 270 ms is 5.4 frame times, rounded down to 5. Had index been 2,
        // the times 2, 3 and 4 count as dropped.
        const std::int64_t current =
            av_rescale_rnd(elapsedNs, rateNum, rateDen * 1000000000, AV_ROUND_DOWN);
        if (current > index) {
            m_droppedPictures += current - index;
            index = current;
        }
        AVFrame *picture = m_pictures.acquire();
        // The queue is full, so this frame time passes without a picture and record() sees a gap
        // in the pts values.
        if (!picture) {
            ++m_droppedPictures;
            continue;
        }
        std::string error;
        if (m_feed.capture(picture, error) != 0) {
            logLine("recording ends: %s", error.c_str());
            // The picture from acquire() is not published, so a failed capture is not encoded.
            // record() reads the flag after the join.
            m_feedLost = true;
            break;
        }
        picture->pts = index;
        m_pictures.publish();
    }
    // Each way out of the loop leads here; otherwise record() would wait in take() for good.
    m_pictures.finish();
}

int Recording::sendVideo(AVFrame *frame, std::int64_t pts) {
    frame->pts = pts;
    int result = avcodec_send_frame(m_videoEncoder, frame);
    if (result < 0) {
        logLine("video encoding failed: %s", errorText(result).c_str());
        return result;
    }
    // Emptying the encoder after each picture leaves it ready to accept the next one.
    return drain(m_videoEncoder, m_videoStream);
}

int Recording::drain(AVCodecContext *encoder, AVStream *stream) {
    while (true) {
        int result = avcodec_receive_packet(encoder, m_packet);
        // EAGAIN means that the encoder wants more input, end of file that it has been flushed;
        // both end the loop normally.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return 0;
        }
        if (result < 0) {
            logLine("encoding failed: %s", errorText(result).c_str());
            return result;
        }
        // In a stream with a time base of 1/10240, frame 3 at 20 frames per second becomes 3 * 512
        // = 1536.
        av_packet_rescale_ts(m_packet, encoder->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        // Takes over the packet's data and leaves m_packet blank even on failure, so it can be
        // reused without an unref.
        result = av_interleaved_write_frame(m_output, m_packet);
        if (result < 0) {
            noteError(result);
            logLine("writing '%s' failed: %s", m_options.outputPath.c_str(),
                    errorText(result).c_str());
            return result;
        }
    }
}

// `videoFrames` is one past the last frame time: 300 of them at 20 per second end the sound at
// 661500 samples of 44100 Hz, 15 seconds. Each step below runs even after a failure, and `status`
// keeps the first one.
int Recording::finish(std::int64_t videoFrames, int status) {
    // What is already encoded is kept even after a failure, as far as the file still takes it.
    const std::int64_t endSamples =
        av_rescale(videoFrames, std::int64_t{m_options.frameRateDen} * m_options.audioRate,
                   m_options.frameRateNum);
    const std::int64_t elapsedNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_start).count();
    int result = m_sound.finish(av_rescale(elapsedNs, m_options.audioRate, 1000000000), endSamples);
    if (status == 0) {
        status = result;
    }
    for (AVCodecContext *encoder : {m_videoEncoder, m_sound.encoder()}) {
        // A null frame starts the flush, after which an encoder takes no more input, so the
        // remaining sound had to go in before this loop. The drain then collects what the encoder
        // still held back.
        if (avcodec_send_frame(encoder, nullptr) >= 0) {
            result = drain(encoder, encoder == m_videoEncoder ? m_videoStream : m_audioStream);
            if (status == 0) {
                status = result;
            }
        }
    }
    // Follows both flushes, because packets cannot be added after the trailer.
    result = av_write_trailer(m_output);
    noteError(result);
    if (status == 0 && result < 0) {
        logLine("finishing '%s' failed: %s", m_options.outputPath.c_str(),
                errorText(result).c_str());
        status = result;
    }
    // Buffered data may reach the disk only here, so a full disk can still show up at this point.
    result = avio_closep(&m_output->pb);
    noteError(result);
    if (status == 0 && result < 0) {
        logLine("closing '%s' failed: %s", m_options.outputPath.c_str(), errorText(result).c_str());
        status = result;
    }
    return status < 0 ? failureCode() : 0;
}

} // namespace flashx
