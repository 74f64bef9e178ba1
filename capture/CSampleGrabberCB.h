#pragma once
// Receiver of camera frames: brings each frame to one of the two output sizes, draws the
// effect chain into it on the stream's thread and makes it the latest frame of its size, which
// the camera loop takes once by swapping buffers. The chain is the run's one chain, handed in
// by whoever builds the capture (the studio session), so which filters a frame gets is the
// chain this object holds, nothing process-wide.
//
// A frame of exactly an output size that the stream can convert itself goes straight into a
// 4-byte frame of ours (convertTarget, then deliverConverted): the chain draws into it and it
// changes places with the latest frame, so nothing is copied. Other frames arrive as 24-bit
// pictures (BufferCB) and are widened into the latest frame.
#include "EffectManager.h"
#include "capture/CCodecMutex.h"
#include "capture/FrameBuffer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>

class CSampleGrabberCB {
public:
    // Null: a chain of its own.
    explicit CSampleGrabberCB(std::shared_ptr<EM::EffectManager> chain = nullptr);
    virtual ~CSampleGrabberCB();
    CSampleGrabberCB(const CSampleGrabberCB &) = delete;
    CSampleGrabberCB &operator=(const CSampleGrabberCB &) = delete;

    // One frame, 24-bit RGB (blue, green, red), rows bottom-up without gaps. A 640 x 480 frame
    // goes to frame640 when 640 wide frames are expected, a 1280 x 720 frame to frame1280
    // when 1280 wide frames are expected, a frame of the expected size otherwise is scaled
    // into 640 x 480 keeping its aspect ratio; anything else is dropped. Always 0.
    virtual int BufferCB(double sampleTime, unsigned char *buffer, long bufferLength);

    // Where a frame of exactly width x height may be converted into (4 bytes per pixel, alpha
    // 255, rows bottom-up), or null when frames of that size take the 24-bit way (not an output
    // size, or not the size expected now). Only the stream's thread writes to it, until it
    // calls deliverConverted with the same size.
    unsigned char *convertTarget(int width, int height);
    // True when the effect chain begins by turning the picture left-right, which the stream
    // may then do while it converts (and say so to deliverConverted).
    bool wantsTurnedFrames();
    // The frame converted into convertTarget(width, height) is complete (turned left-right
    // already when `turned`): the effect chain draws into it and it becomes the latest frame of
    // its size. Always 0.
    virtual int deliverConverted(double sampleTime, int width, int height, bool turned);

    // The camera loop's side: waits up to `wait` for a frame of the output size (large: 1280 x
    // 720) that was not taken yet and swaps it with `working` (a buffer of the same size), so
    // each frame is taken once and never copied. False when none came.
    bool takeFrame(FrameBuffer &working, bool large, std::chrono::milliseconds wait);
    // Frames delivered so far count as taken (a new start begins with the camera's own frames).
    void discardFrames();

    // Guards frame640, frame1280 and the effect chain. Every wait for it is without time-out;
    // only takeFrame's wait for a new frame has one.
    CCodecMutex &frameLock() { return m_frameLock; }
    // The chain drawn into every frame (mirror, subtitle, pendants). Edit it under frameLock.
    EM::EffectManager &effectChain() { return *m_chain; }

    int expectedWidth() const { return m_expectedWidth; }
    int expectedHeight() const { return m_expectedHeight; }

protected:
    // The output frames exist only after this; until then every frame is dropped.
    void allocateFrames();
    void setExpectedSize(int width, int height);

    std::shared_ptr<EM::EffectManager> m_chain; // edited and drawn under m_frameLock
    EM::EffectImage m_frameImage{};             // what the chain draws into
    EM::EffectImage m_sourceImage{};            // a delivered frame that needs scaling first
    std::unique_ptr<unsigned char[]> m_resizeBuffer;
    std::atomic<int> m_expectedWidth{640};
    std::atomic<int> m_expectedHeight{480};
    CCodecMutex m_frameLock;
    std::condition_variable_any m_frameArrived; // with m_frameLock

private:
    void frameReady(bool large); // with m_frameLock held

    // The stream thread's own frames of each size, converted into outside the lock.
    FrameBuffer m_spare640;
    FrameBuffer m_spare1280;
    // A frame of that size was delivered and not taken yet (guarded by m_frameLock).
    bool m_fresh640 = false;
    bool m_fresh1280 = false;

public:
    FrameBuffer frame640;  // 640 x 480, for every size but 1280 x 720
    FrameBuffer frame1280; // 1280 x 720
};
