#pragma once
// What the page tests share: an engine with its session on a replayed or file camera, the
// effect chain's instance names, screenshots.
#include "EngineTestSupport.h"

#include "capture/ProgramVideoIo.h"
#include "engine/StudioSession.h"

#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace panelstest {

struct Studio {
    std::unique_ptr<StudioSession> session;
};

// A fresh settings file and a session of its own (with its own effect chain); no beauty, filter or
// prop in force.
inline Studio makeStudio(bool portraitCamera = false) {
    std::filesystem::remove_all(enginetest::homeFolder() + "/.config");
    std::shared_ptr<VideoIo> io;
    if (portraitCamera) {
        const std::string portrait = std::string(std::getenv("VH_TESTDATA_DIR")) + "/astronaut.png";
        io = makeProgramVideoIo(enginetest::replay("# no camera\n"), portrait.c_str(), nullptr,
                                [](const std::string &) {});
    } else {
        io = ReplayVideoIo::fromFile(std::string(VH_CAPTURE_REPLAY_DIR) + "/uvc-webcam.replay");
    }
    Studio studio;
    studio.session = enginetest::makeSession(io);
    enginetest::switchBeautyOff(*studio.session);
    return studio;
}

inline void saveScreenshot(QWidget &widget, const QString &name) {
    std::filesystem::create_directories(SCREENSHOT_DIR);
    widget.grab().save(QString(SCREENSHOT_DIR) + "/" + name);
}

inline void saveImage(const QImage &image, const QString &name) {
    std::filesystem::create_directories(SCREENSHOT_DIR);
    image.save(QString(SCREENSHOT_DIR) + "/" + name);
}

} // namespace panelstest
