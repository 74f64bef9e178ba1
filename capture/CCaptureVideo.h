#pragma once
// The camera side of the engine: lists the cameras and their frame sizes, runs one camera at a
// time into the sample callback and edits the effect chain drawn into camera frames.
#include "capture/CSampleGrabberCB.h"
#include "capture/EffectCommands.h"
#include "capture/VideoDeviceCatalog.h"
#include "capture/VideoStream.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class VideoIo;

class CCaptureVideo : public CSampleGrabberCB {
public:
    static constexpr int kMaxDevices = 40;
    static constexpr int kMaxSizes = 50;
    static constexpr int kStateRunning = 1;
    static constexpr int kStateStopped = 3;

    // Null arguments select the machine's own video devices and a chain of its own.
    explicit CCaptureVideo(std::shared_ptr<VideoIo> videoIo = nullptr,
                           std::shared_ptr<EM::EffectManager> chain = nullptr);
    ~CCaptureVideo() override;

    // Prepares the output frames; called once with (640, 480). Always 0.
    int initGraph(int width, int height);

    // Fills the device-name list; returns its length (0 without cameras).
    int enumDevices();
    // Fills the size list of the named camera and returns its length; *index640 (and
    // sizeIndex640()) receive the list index of its last 640 x 480 entry, 0 when there is none.
    int enumSizes(const std::string &deviceName, int *index640);
    // The frame size BufferCB expects.
    void setFrameSize(int width, int height);

    // Opens the named camera at width x height and streams it into BufferCB. The window and
    // preview arguments are unused: frames are never drawn on screen here. 0, or -1 with
    // everything released (unknown name, camera in use, no usable format, streaming refused).
    int start(const std::string &deviceName, void *window, bool preview, int width, int height);
    // Stops streaming and releases the camera and its frame converter, so that the next start
    // begins clean. The flag is unused: the converter always goes with the camera.
    void stop(bool removeDecompressor = true);
    int graphState() const { return m_graphState; }

    // True once a started camera has failed while streaming (unplugged, no more frames); the
    // camera loop then ends as after a failed start. Cleared by the next start.
    bool streamFailed() const { return m_streamFailed; }
    // Called once, from the stream's thread, when a started camera fails. It must return
    // quickly and must not call start or stop. Set it while the camera is stopped.
    void setStreamFailureHandler(std::function<void()> handler);
    // How long a camera may deliver nothing before it counts as failed (5 s unless set).
    void setStallTimeout(int milliseconds) { m_stream.setStallTimeout(milliseconds); }

    // Effect chain edits from the GUI thread, each under the frame lock. Always 0.
    int applyEffect(EffectCommand command);
    int applyOverlay(OverlayCommand command);
    // The parameter map handed to the effect library by the last command.
    const std::map<std::string, std::string> &filterParams() const { return m_filterParams; }

    // The lists of the last enumDevices and enumSizes.
    int deviceCount() const { return m_deviceCount; }
    std::string deviceNameAt(int index) const; // empty outside the list
    int sizeCount() const { return m_sizeCount; }
    CaptureSize sizeAt(int index) const; // {0, 0} outside the list
    int sizeIndex640() const { return m_sizeIndex640; }

private:
    void onStreamFailure();

    std::shared_ptr<VideoIo> m_videoIo;
    VideoStream m_stream;
    std::mutex m_controlLock; // start and stop may come from the GUI thread and the camera loop

    std::array<std::string, kMaxDevices> m_deviceNames;
    int m_deviceCount = 0;
    std::array<CaptureSize, kMaxSizes> m_sizes{};
    int m_sizeCount = 0;
    int m_sizeIndex640 = 0;
    std::atomic<int> m_graphState{0};
    std::atomic<bool> m_streamFailed{false};
    std::function<void()> m_failureHandler;

    std::map<std::string, std::string> m_filterParams;
};
