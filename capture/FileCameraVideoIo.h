#pragma once
// A camera that plays a file, beside the devices of another VideoIo. It lists one more node,
// kNodePath, and answers for it as a webcam on the uvcvideo driver would (see
// EmulatedCameraVideoIo): one YUYV format at 640 x 480, 1280 x 720 and the file's own size,
// 30 or 15 frames per second (or one rate a developer chooses, as webcams whose larger sizes come
// at a single rate: the program then runs on a source faster than it asks for). The file plays at
// its own speed from its beginning at every stream start and loops at its end; a picture file shows
// one still picture.
//
// Used where no camera exists: by tests, benchmarks and demonstrations, and by the program
// when a developer names a file (see makeProgramVideoIo).
#include "capture/EmulatedCameraVideoIo.h"

#include <memory>
#include <string>

class FileFrameSource;

class FileCameraVideoIo : public EmulatedCameraVideoIo {
public:
    static constexpr const char *kNodePath = "/dev/vh-file-camera";

    // The inner devices plus a camera playing the file. Null when the file cannot be played;
    // *error then says why ("<file>: cannot be read: No such file or directory"). A positive
    // onlyRate is the one rate (frames a second) every size offers.
    static std::shared_ptr<FileCameraVideoIo> create(std::shared_ptr<VideoIo> inner,
                                                     const std::string &file,
                                                     std::string *error = nullptr,
                                                     int onlyRate = 0);

    // The card name the camera reports: "File camera (<file name>)", shortened to fit.
    const std::string &cardName() const { return m_cardName; }
    // Frames filled since the camera was made (delivered or dropped for want of a buffer).
    int framesProduced() const;

private:
    FileCameraVideoIo(std::shared_ptr<VideoIo> inner, std::shared_ptr<FileFrameSource> source,
                      const std::string &file, int onlyRate);

    const std::string m_cardName;
};
