#pragma once
// The sound of a recording: a PulseAudio source, or silence when there is none, placed on the
// recording's clock and encoded frame by frame into preallocated buffers.
#include "libs/flashx/PulseSource.h"
#include "libs/flashx/RecordOptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace flashx {

class SoundTrack {
public:
    // `drain` moves every packet the encoder has ready into the file; 0 or an FFmpeg error.
    SoundTrack(const RecordOptions &options, std::function<int()> drain);
    ~SoundTrack();
    SoundTrack(const SoundTrack &) = delete;
    SoundTrack &operator=(const SoundTrack &) = delete;

    // Opens the encoder. 0, or -1 with the reason.
    int open(std::string &error);
    AVCodecContext *encoder() const { return m_encoder; }
    // Starts capturing from the named source; without one the track is silent (logged).
    void openSource();
    void close() { m_capture.close(); }

    // Encodes the sound that is due. Captured sound is placed by the clock (`clockSamples`,
    // the time elapsed now, in samples); silence is made up to the end of the picture last
    // encoded (`pictureSamples`), which may lag the clock while the video encoder catches up.
    // `last` ends the track exactly at `pictureSamples`. 0 or an FFmpeg error.
    int pump(std::int64_t clockSamples, std::int64_t pictureSamples, bool last);
    // Waits briefly for sound still on its way, then ends the track at `endSamples`.
    int finish(std::int64_t clockSamples, std::int64_t endSamples);

private:
    int encodeFrame(int samples);
    void dropPending(std::int64_t frames);

    const RecordOptions &m_options;
    std::function<int()> m_drain;
    PulseSource m_capture;
    bool m_captureOpen = false;
    AVCodecContext *m_encoder = nullptr;
    AVFrame *m_frame = nullptr;
    int m_frameSize = 1024;

    // Sound waiting to be encoded: silence, the captured samples (interleaved), silence.
    std::vector<float> m_pending;
    std::int64_t m_pendingFrames = 0;
    std::int64_t m_pendingCapacity = 0;
    std::int64_t m_silenceDue = 0;   // before the captured samples
    std::int64_t m_silenceAfter = 0; // after them, at the end of the track
    std::int64_t m_queued = 0;       // samples handed to the encoder = next time stamp
    bool m_soundAligned = false;
    double m_correctionBudget = 0.0;
    std::int64_t m_lastTarget = 0;
};

} // namespace flashx
