#pragma once
// What engine tests share: a studio window stand-in, studio sessions on replayed cameras, and
// waits that keep the GUI thread serving queued calls.
#include "../capture/CaptureTestSupport.h"
#include "ReplayVideoIo.h"
#include "capture/CCodecMutex.h"
#include "capture/VideoOutputIo.h"
#include "engine/StudioSession.h"
#include "engine/StudioWindowInterface.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace enginetest {

class FakeSink : public PictureSink {
public:
    explicit FakeSink(QSize size) : m_size(size) {}
    void setPicture(const QImage &picture) override {
        std::lock_guard<CCodecMutex> guard(m_lock);
        m_picture = picture;
        ++pictures;
    }
    void requestRepaint() override { ++repaints; }
    QSize pictureSize() const override { return m_size; }
    QImage picture() {
        std::lock_guard<CCodecMutex> guard(m_lock);
        return m_picture.copy();
    }
    std::atomic<int> pictures{0};
    std::atomic<int> repaints{0};

private:
    CCodecMutex m_lock;
    QImage m_picture;
    QSize m_size;
};

class FakeStudioWindow : public StudioWindowInterface {
public:
    PictureSink *previewHost() override { return &preview; }
    PictureSink *subScreen() override { return &sub; }
    FakeSink preview{QSize(640, 480)};
    FakeSink sub{QSize(200, 150)};
};

inline std::string homeFolder() {
    return std::getenv("HOME");
}

inline std::string configFilePath() {
    return homeFolder() + "/.config/VantorelleBanlv/Config/config.ini";
}

// A camera node as the replay format writes it, with YUYV sizes such as "640x480 30 15".
inline std::string cameraText(int node, const std::string &card,
                              std::initializer_list<const char *> sizes,
                              const std::string &extra = std::string()) {
    std::string text = "device /dev/video" + std::to_string(node) + "\ncard " + card +
                       "\ncapabilities 0x84a00001\ndevice_caps 0x04200001\n" + extra +
                       "format YUYV YUYV 4:2:2\n";
    for (const char *size : sizes)
        text += std::string("size ") + size + "\n";
    return text;
}

inline std::shared_ptr<ReplayVideoIo> replay(const std::string &text) {
    std::string error;
    auto io = ReplayVideoIo::fromText(text.empty() ? "# no camera\n" : text, &error);
    EXPECT_TRUE(io) << error;
    return io;
}

// Null cameraOutputIo: the virtual camera looks for the machine's own loopback devices. Null
// audio: no sound input at all.
inline std::unique_ptr<StudioSession>
makeSession(std::shared_ptr<VideoIo> io, std::shared_ptr<VideoOutputIo> cameraOutputIo = nullptr,
            std::shared_ptr<AudioSources> audio = nullptr) {
    // Bundles, pendant frames and the idle picture are found relative to the data folder.
    if (const char *data = std::getenv("VH_DATA_DIR"))
        QDir::setCurrent(QString::fromUtf8(data));
    StudioDevices devices;
    devices.video = std::move(io);
    devices.audio = audio ? std::move(audio) : std::make_shared<capturetest::NoAudio>();
    devices.cameraOutput = std::move(cameraOutputIo);
    return std::make_unique<StudioSession>(std::move(devices));
}

// No beauty level, colour filter or prop: the beauty renderer leaves frames exactly as they
// come, so tests can recognise the camera's picture.
inline void switchBeautyOff(StudioSession &session) {
    EffectState &effects = session.effectState();
    for (const BeautyLevelKey &key : beautylevels::kKeys)
        effects.clearBeautyLevel(key.level);
    effects.removeFilter(effects.filter());
    effects.setProp(0);
}

// Waits for the condition while serving the GUI thread's queue (GL windows are made there).
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace enginetest
