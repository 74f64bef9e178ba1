#pragma once
class QWidget;
class StudioSession;

// The window the program opens first, without a parent.
QWidget *createFirstWindow(StudioSession &session);

// The studio's main window when one exists, else the first window: where a termination request
// goes to run the quit sequence.
QWidget *currentMainWindow();
