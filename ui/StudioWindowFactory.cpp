#include "ui/StudioWindowFactory.h"

#include "ui/main/MainWidget.h"

#include <QPointer>

namespace {
QPointer<QWidget> g_mainWindow;
} // namespace

QWidget *createFirstWindow(StudioSession &session) {
    g_mainWindow = new MainWidget(session);
    return g_mainWindow;
}

QWidget *currentMainWindow() {
    return g_mainWindow;
}
