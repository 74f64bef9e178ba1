#include "app/SingleApplication.h"
#include "app/TerminationSignals.h"
#include "engine/CaptureManager.h"
#include "engine/Log.h"
#include "platform/Paths.h"
#include "services/ServiceLog.h"
#include "ui/StudioWindowFactory.h"

#include <QDir>
#include <QWidget>

int main(int argc, char *argv[]) {
    SingleApplication app(argc, argv, QStringLiteral("VantorelleBanlv"));
    if (app.alreadyRunning())
        return 0;

    // Bundles, pendant frames, fonts and sounds are addressed relative to the data folder.
    QDir::setCurrent(QString::fromStdString(platform::programDataFolder()));

    g_captureManager = std::make_shared<CaptureManager>();
    services::ServiceLog::setSink([](const char *message) { writeLog(message); });
    QWidget *first = createFirstWindow(*g_captureManager);
    first->show();
    // Ctrl+C or a session ending closes the window, which runs the quit sequence.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, first,
                     &QWidget::close);
    return app.exec();
}
