/*
 * Registers the signals' argument types, so that queued connections can carry them between
 * threads.
 */
#include "engine/StudioControl.h"

StudioControl::StudioControl(QObject *parent) : QObject(parent) {
    qRegisterMetaType<CameraStop>("CameraStop");
    qRegisterMetaType<RecordingEnd>("RecordingEnd");
    qRegisterMetaType<StoreOutcome>("StoreOutcome");
}
