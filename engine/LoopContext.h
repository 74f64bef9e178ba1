#pragma once
// What a frame loop may use of the engine: the state it reads (through the per-frame
// snapshot), the roles it claims and gives back, the camera it reads, the sink it writes to,
// and the reports it makes. The engine hands each loop this and nothing more.
#include "engine/EngineListener.h"
#include "engine/FrameSettings.h"

#include <QSize>

#include <atomic>
#include <string>

class CCaptureVideo;
class OutputSink;
class SourceRoles;

class LoopContext {
public:
    virtual ~LoopContext() = default;

    // --- what the loop reads ------------------------------------------------------------------
    virtual FrameSettings frameSettings() const = 0;
    // The run flags: a loop goes on while its flag is up.
    virtual bool cameraWanted() const = 0;
    virtual bool screenWanted() const = 0;
    virtual SourceRoles &sourceRoles() = 0;
    virtual CCaptureVideo &camera() = 0;
    virtual OutputSink &sink() = 0;
    // Copies the region grabber's latest frame (640 x 480, 4 bytes per pixel, bottom-up).
    virtual void copyScreenFrame(unsigned char *target) = 0;
    // The effects' drawing surface: the window library's state flag and the studio's size.
    virtual std::atomic<bool> &drawingReady() = 0;
    virtual QSize drawingSize() const = 0;

    // --- what the loop reports ----------------------------------------------------------------
    virtual void warn(const std::string &text) = 0;
    virtual void rolesChanged() = 0;
    virtual void cameraStarted() = 0;
    // The camera could not start or went away: the run flag comes down.
    virtual void cameraGaveUp() = 0;
    // No source fills the output any more: the idle picture goes back.
    virtual void showIdlePicture() = 0;
    // The loop's last acts: the report, then the end handed to the GUI thread.
    virtual void cameraLoopFinished(CameraStop why) = 0;
    virtual void screenLoopFinished() = 0;
};
