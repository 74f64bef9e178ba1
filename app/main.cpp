#include "app/SingleApplication.h"
#include "app/StartupNotices.h"
#include "app/TerminationSignals.h"
#include "engine/CaptureManager.h"
#include "engine/StudioSession.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "resources/ArtPixmap.h"
#include "services/ServiceLog.h"
#include "ui/StudioWindowFactory.h"
#include "ui/style/StudioStyle.h"

#include <QDir>
#include <QGuiApplication>
#include <QWidget>

#include <cstdio>

std::shared_ptr<CaptureManager> g_captureManager;

int main(int argc, char *argv[]) {
    // The studio positions its frameless windows itself and asks the window system to move
    // them; Wayland allows neither, so the program runs on X11 (XWayland) unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Sizes in the windows are logical pixels: on a 200 % screen the studio is twice as large,
    // with its art drawn from the 2x renderings.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    SingleApplication app(argc, argv, QStringLiteral("VantorelleBanlv"));
    if (app.alreadyRunning())
        return 0;
    // The tray keeps the program alive with every window hidden; only quitting ends it.
    app.setQuitOnLastWindowClosed(false);

    // Bundles, pendant frames, fonts and sounds are addressed relative to the data folder.
    QDir::setCurrent(QString::fromStdString(platform::programDataFolder()));

    g_captureManager = std::make_shared<CaptureManager>();
    if (!g_captureManager->codecLibraryLoaded()) {
        // Without its recorder the program does not start; it says so where it was started.
        std::fputs(CodecLibrary::kLoadFailedMessage, stdout);
        std::fputs("\n", stdout);
        return 0;
    }
    services::ServiceLog::setSink([](const char *message) { writeLog(message); });
    // Style sheets name pictures of the collection: it is registered before the first one.
    ArtPixmap::registerCollection();
    StudioStyle::apply(app);
    StudioSession session(*g_captureManager);
    QWidget *first = createFirstWindow(session);
    first->show();
    // Recordings a crash left behind, an unreadable settings file: told over the first window.
    StartupNotices notices(first);
    notices.start();
    // Ctrl+C or a session ending runs the quit sequence without waiting for anyone's answer.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested,
                     [] { quitForSessionEnd(); });
    const int status = app.exec();
    delete first;
    return status;
}
