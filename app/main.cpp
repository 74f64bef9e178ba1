#include "app/SingleApplication.h"
#include "app/TerminationSignals.h"
#include "engine/CaptureManager.h"
#include "engine/StudioSession.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "services/ServiceLog.h"
#include "ui/StudioWindowFactory.h"

#include <QDir>
#include <QWidget>

#include <cstdio>

std::shared_ptr<CaptureManager> g_captureManager;

int main(int argc, char *argv[]) {
    SingleApplication app(argc, argv, QStringLiteral("VantorelleBanlv"));
    if (app.alreadyRunning())
        return 0;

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
    StudioSession session(*g_captureManager);
    QWidget *first = createFirstWindow(session);
    first->show();
    // Ctrl+C or a session ending closes the studio (or the guide), which runs the quit sequence.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, [] {
        if (QWidget *window = currentMainWindow())
            window->close();
        else
            QCoreApplication::quit();
    });
    const int status = app.exec();
    delete first;
    return status;
}
