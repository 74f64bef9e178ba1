/*
 * Carries one fixed request text from a later start to the running copy, where listen() turns its
 * arrival into a raised window. Sender and receiver both take the text from requestText(), so they
 * cannot drift apart.
 */
#include "app/InstanceActivation.h"

#include "app/SingleApplication.h"

#include <QWidget>

namespace InstanceActivation {

QString requestText() {
    return QStringLiteral("activate");
}

bool requestFromRunningCopy(SingleApplication &app) {
    return app.postToRunningInstance(requestText());
}

void listen(SingleApplication &app, std::function<QWidget *()> currentWindow) {
    QObject::connect(&app, &SingleApplication::messageAvailable, &app,
                     [currentWindow = std::move(currentWindow)](const QString &message) {
                         // The channel carries nothing else today; unknown text is ignored.
                         if (message != requestText())
                             return;
                         // The window is looked up anew for each request, as it may have changed
                         // since listen() was called.
                         bringForward(currentWindow());
                     });
}

void bringForward(QWidget *window) {
    if (!window)
        return;
    // show() alone would leave a minimised window minimised.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace InstanceActivation
