#include "ui/StudioWindowFactory.h"

#include "ui/PlainStudioWindow.h"

QWidget *createFirstWindow(CaptureManager &engine) {
    return new PlainStudioWindow(engine);
}
