/*
 * Creates the guide or the studio as first window and ends the program on request. Closing the
 * studio clears the QPointer, so both methods then act as if none had been opened.
 */
#include "ui/StudioWindowFactory.h"

#include "engine/StudioControl.h"
#include "ui/guide/WelcomeWidget.h"
#include "ui/main/MainWidget.h"

#include <QCoreApplication>

QWidget *StudioWindowFactory::createFirstWindow() {
    if (!m_session.settings().welcomeWanted()) {
        m_mainWindow = new MainWidget(m_session);
        return m_mainWindow;
    }
    // The guide first; it asks for the studio once, however many clicks land during its slide.
    auto *guide = new WelcomeWidget;
    // The lambda holds this factory, which must therefore outlive the guide.
    QObject::connect(guide, &WelcomeWidget::openStudio, [this] {
        if (m_mainWindow)
            return;
        m_mainWindow = new MainWidget(m_session);
        m_mainWindow->show();
    });
    return guide;
}

void StudioWindowFactory::quitForSessionEnd() {
    if (auto *studio = qobject_cast<MainWidget *>(m_mainWindow.data())) {
        studio->quitWithoutQuestions();
        return;
    }
    QCoreApplication::quit();
}
