#pragma once
class QWidget;
class StudioSession;

// The window the program opens first, without a parent.
QWidget *createFirstWindow(StudioSession &session);

// The studio's main window when one exists, else the first window: where a termination request
// goes to run the quit sequence.
QWidget *currentMainWindow();

// The session ends (logout, SIGTERM): the studio quits without questions (a running recording
// is kept in the video folder); without a studio the first window is closed and the program
// quits.
void quitForSessionEnd();
