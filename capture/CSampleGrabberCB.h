#pragma once
// Receiver of camera frames: brings each frame to one of the two output sizes, draws the
// effect chain into it and widens it into the frame buffer the camera loop copies from.
#include "EffectManager.h"
#include "capture/CCodecMutex.h"
#include "capture/FrameBuffer.h"

#include <atomic>
#include <memory>

class CSampleGrabberCB {
public:
    CSampleGrabberCB();
    virtual ~CSampleGrabberCB();
    CSampleGrabberCB(const CSampleGrabberCB &) = delete;
    CSampleGrabberCB &operator=(const CSampleGrabberCB &) = delete;

    // One frame, 24-bit RGB (blue, green, red), rows bottom-up without gaps. A 640 x 480 frame
    // goes to frame640 when 640 wide frames are expected, a 1280 x 720 frame to frame1280
    // when 1280 wide frames are expected, a frame of the expected size otherwise is scaled
    // into 640 x 480 keeping its aspect ratio; anything else is dropped. Always 0.
    virtual int BufferCB(double sampleTime, unsigned char *buffer, long bufferLength);

    // Guards frame640, frame1280 and the effect chain. Every wait is without time-out.
    CCodecMutex &frameLock() { return m_frameLock; }

    int expectedWidth() const { return m_expectedWidth; }
    int expectedHeight() const { return m_expectedHeight; }

protected:
    // The output frames exist only after this; until then every frame is dropped.
    void allocateFrames();
    void setExpectedSize(int width, int height);

    EM::EffectImage m_frameImage{};  // what the chain draws into
    EM::EffectImage m_sourceImage{}; // a delivered frame that needs scaling first
    std::unique_ptr<unsigned char[]> m_resizeBuffer;
    std::atomic<int> m_expectedWidth{640};
    std::atomic<int> m_expectedHeight{480};
    CCodecMutex m_frameLock;

public:
    FrameBuffer frame640;  // 640 x 480, for every size but 1280 x 720
    FrameBuffer frame1280; // 1280 x 720
};
