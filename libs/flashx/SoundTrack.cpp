/*
 * Turns captured samples and made-up silence into one gapless run of encoder frames. Sound to be
 * encoded is held as silence due, then captured samples in m_pending, then closing silence, and
 * m_queued plus these is how far the track reaches. pump() reads the device, compares that reach
 * with the clock or the pictures, adjusts the silence or drops samples, and has encodeFrame() send
 * whole frames and drain the packets. open() must succeed before pump() runs, openSource() is
 * optional, and finish() makes the last pump. Nothing here locks, so calls must not overlap.
 */
#include "libs/flashx/SoundTrack.h"

#include "libs/flashx/AvErrorText.h"
#include "libs/flashx/FlashXLog.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

namespace flashx {
namespace {

using Clock = std::chrono::steady_clock;

} // namespace

// The options are kept by reference and read on every pump, so they must outlive the track.
SoundTrack::SoundTrack(const RecordOptions &options, std::function<int()> drain)
    : m_options(options), m_drain(std::move(drain)) {}

// Both FFmpeg free functions accept a null pointer, so this also cleans up after an open() that
// failed halfway or never ran.
SoundTrack::~SoundTrack() {
    m_capture.close();
    avcodec_free_context(&m_encoder);
    av_frame_free(&m_frame);
}

int SoundTrack::open(std::string &error) {
    const AVCodec *codec = avcodec_find_encoder_by_name(m_options.audioCodec.c_str());
    if (!codec) {
        error = "no audio encoder named '" + m_options.audioCodec + "'";
        return -1;
    }
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    // The captured samples are floats, so only float formats will do; the first one the encoder
    // lists wins, and encodeFrame() handles both the planar and the interleaved layout.
    for (const AVSampleFormat *f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT) {
            format = *f;
            break;
        }
    }
    if (format == AV_SAMPLE_FMT_NONE) {
        error = "the audio encoder " + m_options.audioCodec + " takes no float samples";
        return -1;
    }
    m_encoder = avcodec_alloc_context3(codec);
    if (!m_encoder) {
        error = "out of memory";
        return -1;
    }
    m_encoder->sample_fmt = format;
    m_encoder->sample_rate = m_options.audioRate;
    av_channel_layout_default(&m_encoder->ch_layout, m_options.audioChannels);
    // One tick is one sample, which lets m_queued serve directly as the time stamp.
    m_encoder->time_base = {1, m_options.audioRate};
    if (m_options.audioBitRate > 0) {
        m_encoder->bit_rate = m_options.audioBitRate;
    }
    // MP4 keeps the codec configuration in the file header, so the encoder must put it in
    // extradata instead of in the stream.
    m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(m_encoder, codec, nullptr);
    if (result < 0) {
        error = "the audio encoder " + m_options.audioCodec +
                " refused its settings: " + errorText(result);
        return -1;
    }
    // A frame_size of 0 means the encoder takes frames of any length, so 1024 is used.
    m_frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
    m_frame = av_frame_alloc();
    if (!m_frame) {
        error = "out of memory";
        return -1;
    }
    m_frame->format = format;
    m_frame->sample_rate = m_options.audioRate;
    m_frame->nb_samples = m_frameSize;
    if (av_channel_layout_copy(&m_frame->ch_layout, &m_encoder->ch_layout) < 0 ||
        av_frame_get_buffer(m_frame, 0) < 0) {
        error = "out of memory";
        return -1;
    }
    // Two seconds of captured sound can wait here; the recording drains it every frame.
    m_pendingCapacity = static_cast<std::int64_t>(m_options.audioRate) * 2;
    // The vector keeps this size and m_pendingFrames says how much of it is valid. At 48000 Hz
    // stereo that is 96000 frames, or 192000 floats.
    m_pending.assign(static_cast<std::size_t>(m_pendingCapacity) * m_options.audioChannels, 0.0f);
    return 0;
}

// Failure here is not an error for the caller: m_captureOpen stays false and pump() fills the
// track with silence.
void SoundTrack::openSource() {
    if (m_options.audioDevice.empty()) {
        logLine("no sound device was named; recording a silent sound track");
        return;
    }
    std::string why;
    if (m_capture.open(m_options.audioDevice, m_options.audioRate, m_options.audioChannels, why) !=
        0) {
        logLine("sound device '%s' cannot be used (%s); recording a silent sound track",
                m_options.audioDevice.c_str(), why.c_str());
        return;
    }
    m_captureOpen = true;
}

// Removes the oldest captured frames and moves the rest to the front, where encodeFrame() reads; a
// request for more than is held empties the buffer.
void SoundTrack::dropPending(std::int64_t frames) {
    frames = std::min(frames, m_pendingFrames);
    if (frames <= 0) {
        return;
    }
    const int channels = m_options.audioChannels;
    std::memmove(m_pending.data(), m_pending.data() + frames * channels,
                 static_cast<std::size_t>((m_pendingFrames - frames) * channels) * sizeof(float));
    m_pendingFrames -= frames;
}

// Captured sound is placed by the clock (`clockSamples`, the time elapsed now); silence is
// made up to the end of the picture last encoded (`pictureSamples`), which may lag the clock
// while the encoder catches up.
int SoundTrack::pump(std::int64_t clockSamples, std::int64_t pictureSamples, bool last) {
    const std::int64_t targetSamples = clockSamples;
    const int channels = m_options.audioChannels;
    bool captured = m_captureOpen && !m_capture.broken();
    if (m_captureOpen) {
        std::int64_t room = m_pendingCapacity - m_pendingFrames;
        std::int64_t got = static_cast<std::int64_t>(
            m_capture.take(m_pending.data() + m_pendingFrames * channels, room));
        m_pendingFrames += got;
        // A broken device is still read until take() returns nothing, so sound that arrived late
        // is not lost.
        if (m_capture.broken() && got == 0) {
            logLine("the sound device stopped delivering; the rest of the track is silent");
            m_capture.close();
            m_captureOpen = false;
            captured = false;
        }
    }
    if (captured) {
        if (!m_soundAligned && m_pendingFrames > 0) {
            // The newest sample was made `latency` ago: place the first one accordingly
            // (-async 1).
            m_soundAligned = true;
            const std::int64_t latency =
                av_rescale(m_capture.latencyMicroseconds(), m_options.audioRate, 1000000);
            // Done once, at the first captured samples. At 48000 Hz with 24000 samples elapsed,
            // 960 of latency, 4800 pending and nothing queued, the gap is 18240 samples of silence
            // ahead of them. A negative gap means the sound reaches past its place, so the oldest
            // samples go.
            std::int64_t gap = targetSamples - latency - m_pendingFrames - m_queued - m_silenceDue;
            if (gap > 0) {
                m_silenceDue += gap;
            } else {
                dropPending(-gap);
            }
        } else if (m_soundAligned && m_options.audioSync > 1) {
            // Later drift between the sound card and the clock, corrected at most -async N
            // samples per second.
            m_correctionBudget += static_cast<double>(targetSamples - m_lastTarget) *
                                  m_options.audioSync / m_options.audioRate;
            std::int64_t drift = targetSamples - (m_queued + m_silenceDue + m_pendingFrames);
            std::int64_t tolerance = m_options.audioRate / 20;
            std::int64_t size = drift > 0 ? drift : -drift;
            if (size > tolerance) {
                // Only the part beyond a twentieth of a second is corrected, within the budget
                // earned by elapsed time. With audioSync 1000 at 48000 Hz, 1920 elapsed samples
                // earn 40; a drift of 3000 exceeds the tolerance of 2400 by 600, so a budget of 40
                // limits the fix to 40. The cast leaves the fraction in the budget.
                std::int64_t fix = std::min<std::int64_t>(
                    size - tolerance, static_cast<std::int64_t>(m_correctionBudget));
                m_correctionBudget -= static_cast<double>(fix);
                if (drift > 0) {
                    m_silenceDue += fix;
                } else {
                    dropPending(fix);
                }
            }
        }
    } else if (m_queued + m_silenceDue + m_pendingFrames < pictureSamples) {
        // Assigned rather than added, because the old silence is part of the new total: with 8192
        // queued, none pending and pictures up to 9600, 1408 samples are due.
        m_silenceDue = pictureSamples - m_queued - m_pendingFrames;
    }
    m_lastTarget = targetSamples;
    if (last) {
        // The track ends with the pictures: cut what came later, fill what is missing.
        std::int64_t have = m_queued + m_silenceDue + m_pendingFrames;
        if (have > pictureSamples) {
            std::int64_t cut = have - pictureSamples;
            std::int64_t fromPending = std::min(cut, m_pendingFrames);
            // Lowering the count cuts the newest samples; dropPending() would remove the oldest.
            // Silence is shortened only for what remains to cut, and samples already queued cannot
            // be taken back.
            m_pendingFrames -= fromPending;
            m_silenceDue = std::max<std::int64_t>(0, m_silenceDue - (cut - fromPending));
        } else {
            m_silenceAfter = pictureSamples - have;
        }
    }
    // Less than a whole frame waits for the next pump, except at the end of the track. With 9216
    // queued, 500 pending and an end at 10000, 284 samples of closing silence make a last frame of
    // 784.
    while (m_silenceDue + m_pendingFrames + m_silenceAfter >= m_frameSize) {
        int result = encodeFrame(m_frameSize);
        if (result != 0) {
            return result;
        }
    }
    if (last && m_silenceDue + m_pendingFrames + m_silenceAfter > 0) {
        return encodeFrame(static_cast<int>(m_silenceDue + m_pendingFrames + m_silenceAfter));
    }
    return 0;
}

// Takes `samples` from the silence due, the captured sound and the closing silence, in that
// order; a short last frame is padded with silence.
int SoundTrack::encodeFrame(int samples) {
    // The encoder may still hold a reference to the buffer sent last time, so it must not be
    // overwritten in place.
    int result = av_frame_make_writable(m_frame);
    if (result < 0) {
        return result;
    }
    const int channels = m_options.audioChannels;
    const bool planar = m_encoder->sample_fmt == AV_SAMPLE_FMT_FLTP;
    int silent = static_cast<int>(std::min<std::int64_t>(m_silenceDue, samples));
    int real = std::min(samples - silent, static_cast<int>(m_pendingFrames));
    // Zeroing the whole frame first supplies the leading silence, the closing silence and the
    // padding, so only captured samples need copying. Planar data has one buffer per channel,
    // interleaved data a single one.
    for (int c = 0; c < (planar ? channels : 1); ++c) {
        std::memset(m_frame->data[c], 0,
                    static_cast<std::size_t>(m_frameSize) * (planar ? 1 : channels) *
                        sizeof(float));
    }
    for (int i = 0; i < real; ++i) {
        const float *in = &m_pending[static_cast<std::size_t>(i) * channels];
        for (int c = 0; c < channels; ++c) {
            if (planar) {
                reinterpret_cast<float *>(m_frame->data[c])[silent + i] = in[c];
            } else {
                reinterpret_cast<float *>(m_frame->data[0])[(silent + i) * channels + c] = in[c];
            }
        }
    }
    m_silenceDue -= silent;
    dropPending(real);
    m_silenceAfter -= std::min<std::int64_t>(m_silenceAfter, samples - silent - real);
    m_frame->pts = m_queued;
    // Advances by a full frame even when `samples` is smaller, since nb_samples stays at
    // m_frameSize.
    m_queued += m_frameSize;
    result = avcodec_send_frame(m_encoder, m_frame);
    if (result < 0) {
        logLine("sound encoding failed: %s", errorText(result).c_str());
        return result;
    }
    // Draining after each frame keeps the encoder from refusing the next one because its output is
    // full.
    return m_drain();
}

// The wait applies only to a source that has already delivered sound, and stops early once the
// track reaches `endSamples`. The encoder is not flushed here; that takes a null frame sent
// through encoder().
int SoundTrack::finish(std::int64_t clockSamples, std::int64_t endSamples) {
    // Sound reaches us a little after it was made: give the last of it a moment to arrive
    // rather than ending the track with silence.
    const Clock::time_point tailDeadline = Clock::now() + std::chrono::milliseconds(300);
    while (m_captureOpen && m_soundAligned && !m_capture.broken() && Clock::now() < tailDeadline &&
           m_queued + m_silenceDue + m_pendingFrames < endSamples) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Nothing is encoded during the wait, so the free room shrinks with each read and has to
        // be worked out anew.
        const std::int64_t room = m_pendingCapacity - m_pendingFrames;
        m_pendingFrames += static_cast<std::int64_t>(
            m_capture.take(m_pending.data() + m_pendingFrames * m_options.audioChannels, room));
    }
    m_capture.close();
    return pump(clockSamples, endSamples, true);
}

} // namespace flashx
