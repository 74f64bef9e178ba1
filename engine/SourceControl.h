#pragma once
// The commands the windows give the picture sources: the camera and its size, the desktop
// region, the slideshow and the idle picture. SourceLoops is the one real owner; window tests
// fake it. A command that starts or stops a source is followed by the studio's sourcesChanged.
#include "engine/FrameSettings.h"
#include "engine/SourceRoles.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

class SourceControl {
public:
    virtual ~SourceControl() = default;

    // --- state --------------------------------------------------------------------------------
    virtual bool cameraRunning() const = 0;
    virtual bool screenRunning() const = 0;
    virtual bool pictureMode() const = 0;
    virtual RoleSnapshot roles() const = 0;
    virtual OutputGeometry output() const = 0;
    virtual QSize chosenSize() const = 0;

    // --- camera -------------------------------------------------------------------------------
    // 0, or -1 when there is no camera at the chosen index (nothing changes then). When the
    // previous camera loop is still winding down the start is queued until it has ended.
    virtual int startCamera() = 0;
    // The user switched the camera off: the loop winds down (cameraStopped follows), the
    // desktop is promoted when it was the small picture, and the idle picture returns.
    virtual void stopCamera() = 0;
    // Restarts a running camera so a new camera or size takes effect.
    virtual int restartCamera() = 0;
    // Lists the cameras again and keeps the chosen one by name.
    virtual QStringList relistCameras() = 0;
    virtual int chosenCamera() const = 0;
    virtual QString chosenCameraName() const = 0;
    virtual void chooseCamera(int index) = 0;
    // Sizes of the chosen camera; `index640` gets the list index of its 640 x 480 entry.
    virtual std::vector<QSize> cameraSizes(int *index640 = nullptr) = 0;
    virtual int chosenSizeIndex() const = 0;
    virtual void chooseSize(int index, const QSize &size) = 0;

    // --- desktop region -----------------------------------------------------------------------
    virtual void startScreenCapture() = 0;
    virtual void stopScreenCapture() = 0;
    virtual void setScreenDialogOpen(bool open) = 0;
    virtual void chooseScreenAsMain() = 0;
    virtual void chooseScreenAsSmall() = 0;
    // 640 x 480, 4 bytes per pixel, bottom-up.
    virtual void writeScreenFrame(const unsigned char *frame) = 0;

    // --- slideshow and idle picture -----------------------------------------------------------
    virtual void enterPictureMode() = 0;
    virtual void leavePictureMode() = 0;
    // A 640 x 480 upright picture into the feed (flag "small"), the last frame and the preview.
    virtual int publishStill(const QImage &picture) = 0;
    // 0, or -1 (previous idle picture kept) when the file is missing or unreadable.
    virtual int setIdlePicture(const QString &path) = 0;
    virtual QString idlePicture() const = 0;
    virtual void showIdlePicture() = 0;
};
