#include "ui/StudioWindowFactory.h"

#include "engine/StudioSession.h"
#include "ui/guide/WelcomeWidget.h"
#include "ui/main/MainWidget.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
QPointer<QWidget> g_mainWindow;
} // namespace

QWidget *createFirstWindow(StudioSession &session) {
    if (!session.welcomeWanted()) {
        g_mainWindow = new MainWidget(session);
        return g_mainWindow;
    }
    // The guide first; it asks for the studio once, however many clicks land during its slide.
    auto *guide = new WelcomeWidget;
    QObject::connect(guide, &WelcomeWidget::openStudio, [&session] {
        if (g_mainWindow)
            return;
        g_mainWindow = new MainWidget(session);
        g_mainWindow->show();
    });
    return guide;
}

QWidget *currentMainWindow() {
    return g_mainWindow;
}

void quitForSessionEnd() {
    if (auto *studio = qobject_cast<MainWidget *>(g_mainWindow.data())) {
        studio->quitWithoutQuestions();
        return;
    }
    QCoreApplication::quit();
}
