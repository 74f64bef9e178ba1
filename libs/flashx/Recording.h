#pragma once
// One recording: the picture feed and a sound source, paced against the clock, encoded and
// written as fragmented MP4 so that a recording cut short still plays up to its last second.
#include "libs/flashx/FeedReader.h"
#include "libs/flashx/FrameQueue.h"
#include "libs/flashx/RecordOptions.h"
#include "libs/flashx/SoundTrack.h"
#include "libs/flashx/StopSignal.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace flashx {

class Recording {
public:
    Recording(const RecordOptions &options, StopSignal &stop);
    ~Recording();
    Recording(const Recording &) = delete;
    Recording &operator=(const Recording &) = delete;

    // Opens everything, records until stopped and finishes the file. `onStarted` runs once,
    // when the first picture is in the encoder. 0, or negative when nothing or only part
    // could be recorded (the reason is logged).
    int run(const std::function<void()> &onStarted);

private:
    int open(std::string &error);
    int openVideo(std::string &error);
    int openOutput(std::string &error);
    int record(const std::function<void()> &onStarted);
    void captureLoop();
    int sendVideo(AVFrame *frame, std::int64_t pts);
    int drain(AVCodecContext *encoder, AVStream *stream);
    int finish(std::int64_t videoFrames, int status);
    // Keeps the first FFmpeg error of the output; later ones are consequences of it.
    void noteError(int averror);
    // What run() returns for a failure: the negated system error when the file could not grow
    // (disk full, quota, size limit), else -1.
    int failureCode() const;

    RecordOptions m_options;
    StopSignal &m_stop;
    FeedReader m_feed;

    AVCodecContext *m_videoEncoder = nullptr;
    AVFormatContext *m_output = nullptr;
    AVStream *m_videoStream = nullptr;
    AVStream *m_audioStream = nullptr;
    FrameQueue m_pictures;
    std::chrono::steady_clock::time_point m_start;
    // Frame times without a picture of their own: the queue was full or the feed thread late.
    std::atomic<std::int64_t> m_droppedPictures{0};
    std::atomic<bool> m_feedLost{false}; // the feed became unreadable during the recording
    AVPacket *m_packet = nullptr;
    bool m_fileCreated = false;
    bool m_headerWritten = false;
    int m_firstError = 0;

    SoundTrack m_sound;
};

} // namespace flashx
