#pragma once
class CaptureManager;
class QWidget;

// The window the program opens first, without a parent.
QWidget *createFirstWindow(CaptureManager &engine);
