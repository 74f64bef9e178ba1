// Stands in for the engine's diagnostic log when the capture layer is built on its own.
#include "engine/Log.h"

void writeLog(const char *) {}
