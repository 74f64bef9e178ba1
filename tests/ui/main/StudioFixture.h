#pragma once
// A studio window on an engine with a replayed camera, in a throw-away home, and the helpers its
// tests share: clicks at points, screenshots, colours of the replayed camera.
#include "EngineTestSupport.h"

#include "ReplayFrames.h"
#include "engine/StudioSession.h"
#include "resources/ArtPixmap.h"
#include "ui/main/MainWidget.h"
#include "ui/style/StudioStyle.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QtTest>

#include <filesystem>
#include <memory>

namespace studiotest {

struct Studio {
    // A session and its window; `cameras` is a replay script (empty: no camera at all).
    explicit Studio(const std::string &replayFile = "uvc-webcam.replay")
        : Studio(replayFile.empty() ? enginetest::replay(std::string())
                                    : ReplayVideoIo::fromFile(std::string(VH_CAPTURE_REPLAY_DIR) +
                                                              "/" + replayFile)) {}
    explicit Studio(std::shared_ptr<ReplayVideoIo> cameras) : io(std::move(cameras)) {
        std::filesystem::remove_all(enginetest::homeFolder() + "/.config");
        session = enginetest::makeSession(io);
        enginetest::switchBeautyOff(*session);
        window = std::make_unique<MainWidget>(*session);
        window->move(40, 40);
    }
    ~Studio() {
        // Workers end before the window that receives their pictures goes.
        if (!finished) {
            // Polled: a nested event loop would not run once the application was told to quit.
            bool done = false;
            QObject::connect(session.get(), &StudioSession::shutdownFinished,
                             [&done] { done = true; });
            session->shutdown();
            enginetest::waitFor([&done] { return done; }, 8000);
        }
        window.reset();
        session.reset();
    }
    bool show() {
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    template <typename T> T *child(const char *name) const {
        return window->findChild<T *>(QLatin1String(name));
    }

    std::shared_ptr<ReplayVideoIo> io;
    std::unique_ptr<StudioSession> session;
    std::unique_ptr<MainWidget> window;
    bool finished = false;
};

inline void initApplication() {
    ArtPixmap::registerCollection();
    StudioStyle::apply(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
}

// Runs on a scaled screen (QT_SCALE_FACTOR) save beside the others with the scale in the name.
inline void saveScreenshot(QWidget *widget, const QString &name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    QString file = name;
    if (widget->devicePixelRatioF() > 1.0)
        file.insert(file.lastIndexOf(QLatin1Char('.')),
                    QStringLiteral("@%1x").arg(widget->devicePixelRatioF()));
    QVERIFY(widget->grab().save(QStringLiteral(SCREENSHOT_DIR "/") + file));
}

// Mouse moves with a button held, as the window system delivers them (global positions).
inline void dragMove(QWidget *widget, const QPoint &local) {
    QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// A click where the user clicks: on whatever child of `widget` is at `point`.
inline void clickAt(QWidget *widget, const QPoint &point) {
    QWidget *target = widget->childAt(point);
    if (!target)
        target = widget;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(widget, point));
}

inline bool nearColour(const QColor &colour, ReplayColour expected) {
    return std::abs(colour.blue() - expected.blue) < 30 &&
           std::abs(colour.green() - expected.green) < 30 &&
           std::abs(colour.red() - expected.red) < 30;
}

} // namespace studiotest
