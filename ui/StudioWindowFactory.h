#pragma once
// Opens the program's first window (the guide on a first start, else the studio) and knows
// the studio once it exists. Owned by the program's entry.
#include <QPointer>

class QWidget;
class StudioControl;

class StudioWindowFactory {
public:
    explicit StudioWindowFactory(StudioControl &session) : m_session(session) {}

    // The window the program opens first, without a parent.
    QWidget *createFirstWindow();
    // The studio's main window when one exists, else null: where a termination request goes to
    // run the quit sequence.
    QWidget *currentMainWindow() const { return m_mainWindow; }
    // The session ends (logout, SIGTERM): the studio quits without questions (a running
    // recording is kept in the video folder); without a studio the program quits.
    void quitForSessionEnd();

private:
    StudioControl &m_session;
    QPointer<QWidget> m_mainWindow;
};
