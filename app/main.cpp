#include "app/HighDpiStart.h"
#include "app/InstanceActivation.h"
#include "app/OpenCvThreadPool.h"
#include "app/SingleApplication.h"
#include "app/StartupNotices.h"
#include "app/TerminationSignals.h"
#include "engine/EngineMessageText.h"
#include "engine/StudioSession.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "resources/ArtPixmap.h"
#include "services/AsyncVersionCheck.h"
#include "services/ServiceLog.h"
#include "ui/StudioWindowFactory.h"
#include "ui/services/SubmitThread.h"
#include "ui/style/QtLanguage.h"
#include "ui/style/StudioStyle.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[]) {
    // The studio positions its frameless windows itself and asks the window system to move
    // them; Wayland allows neither, so the program runs on X11 (XWayland) unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Sizes in the windows are logical pixels: on a 200 % screen the studio is twice as large,
    // with its art drawn from the 2x renderings.
    HighDpiStart::configure();
    // Qt's own file and colour choosers, in the studio's style sheet and language, wherever the
    // desktop would offer its native ones.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    SingleApplication app(argc, argv, QStringLiteral("VantorelleBanlv"));
    if (app.alreadyRunning()) {
        // The running copy brings its window forward, also from the tray.
        InstanceActivation::requestFromRunningCopy(app);
        return 0;
    }
    // The tray keeps the program alive with every window hidden; only quitting ends it.
    app.setQuitOnLastWindowClosed(false);
    // Taken over before anything is shown: a session that ends while the program starts still
    // gets the quit sequence, not the default end.
    TerminationSignals termination;

    // The studio's language follows the user's locale; Qt's own windows speak it too.
    const bool translated = QtLanguage::install(app);

    // Before anything asks OpenCV for parallel work, so its pool's threads are told apart.
    OpenCvThreadPool::startNamed();

    // Bundles, pendant frames, fonts and sounds are addressed relative to the data folder.
    QDir::setCurrent(QString::fromStdString(platform::programDataFolder()));

    StudioSession session;
    if (!session.codecLibraryLoaded()) {
        // Without its recorder the program does not start; it says so where it was started.
        std::fputs(EngineMessageText::translate(CodecLibrary::kLoadFailedMessage).toUtf8(), stdout);
        std::fputs("\n", stdout);
        return 0;
    }
    if (!translated)
        writeLog(QtLanguage::current() == StudioLanguage::Chinese
                     ? "Qt's Chinese translations are not installed; its dialogs speak English"
                     : "the studio's English translation is missing; it speaks Chinese");
    services::ServiceLog::setSink([](const char *message) { writeLog(message); });
    // Style sheets name pictures of the collection: it is registered before the first one.
    ArtPixmap::registerCollection();
    StudioStyle::apply(app);
    StudioWindowFactory windows(session);
    QWidget *first = windows.createFirstWindow();
    first->show();
    InstanceActivation::listen(app, [&windows, guide = QPointer<QWidget>(first)]() -> QWidget * {
        QWidget *studio = windows.currentMainWindow();
        return studio ? studio : guide.data();
    });
    // Recordings a crash left behind, an unreadable settings file: told over the first window.
    StartupNotices notices(first);
    notices.start();
    // Ctrl+C or a session ending runs the quit sequence without waiting for anyone's answer.
    // A signal taken before this point waits in the handler's socket until the event loop runs.
    QObject::connect(&termination, &TerminationSignals::terminationRequested,
                     [&windows] { windows.quitForSessionEnd(); });
    const int status = app.exec();
    delete first;
    // Version checks and feedback still sending get a moment to finish their transfer; what
    // is still on its way then ends with the process.
    constexpr int kServiceWaitMs = 2000;
    if (!services::AsyncVersionCheck::finishAll(kServiceWaitMs))
        writeLog("quit: a version check did not end in time");
    if (!SubmitThread::finishAll(kServiceWaitMs))
        writeLog("quit: a feedback submission did not end in time");
    return status;
}
