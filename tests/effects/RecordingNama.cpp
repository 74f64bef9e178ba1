/*
 * Implements the library's C functions without any image processing, so a renderer linked against
 * it can be tested through the calls it makes. Setup, item creation, parameter and render calls
 * each append a line of text to one shared log, while the remaining functions just return a fixed
 * answer. The log and the handle counter are process-wide and are reset separately, so a test that
 * expects certain handle numbers must restart both.
 */
#include "RecordingNama.h"

#include <funama.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace recording {

namespace {
int nextHandle = 1;
}

std::vector<Call> &calls() {
    static std::vector<Call> log;
    return log;
}

void reset() {
    calls().clear();
}

void restartHandles() {
    nextHandle = 1;
}

} // namespace recording

using recording::calls;

extern "C" {

// The bundle's address is kept in the pixels field; its bytes are not read.
int fuSetup(const void *bundle, const void *reserved, int byteCount) {
    std::ostringstream s;
    s << "fuSetup " << byteCount << (reserved == nullptr ? " null" : " non-null");
    calls().push_back({s.str(), {}, bundle});
    return FU_OK;
}

// The log line contains the whole bundle content, so tests work best with short text as bundles. A
// refused bundle is still logged but uses up no handle.
int fuCreateItemFromPackage(const void *bundle, int byteCount) {
    const char *bytes = static_cast<const char *>(bundle);
    const std::string head(bytes, bytes + std::min<std::size_t>(byteCount, 6));
    std::ostringstream s;
    s << "fuCreateItemFromPackage " << std::string(bytes, bytes + byteCount);
    calls().push_back({s.str(), {}, nullptr});
    if (head == recording::kRefusedContent)
        return FU_ERR_BUNDLE;
    return recording::nextHandle++;
}

// Numbers appear in default stream format: 3.0 is logged as "3" and 2.5 as "2.5".
int fuItemSetParamd(int item, const char *name, double value) {
    std::ostringstream s;
    s << "fuItemSetParamd " << item << " " << name << " " << value;
    calls().push_back({s.str(), {}, nullptr});
    return FU_OK;
}

int fuItemSetParams(int item, const char *name, const char *value) {
    std::ostringstream s;
    s << "fuItemSetParams " << item << " " << name << " " << value;
    calls().push_back({s.str(), {}, nullptr});
    return FU_OK;
}

int fuItemGetParamd(int, const char *, double *) {
    return FU_ERR_ARGUMENT;
}

// The handles are copied, but only the address of the pixels is kept.
int fuRenderItems(int texture, void *pixels, int width, int height, int frameId, const int *items,
                  int itemCount) {
    std::ostringstream s;
    s << "fuRenderItems " << texture << " " << width << "x" << height << " frame " << frameId
      << " count " << itemCount;
    calls().push_back({s.str(), std::vector<int>(items, items + itemCount), pixels});
    return FU_OK;
}

int fuDestroyItem(int) {
    return FU_OK;
}
int fuDestroyAllItems(void) {
    return FU_OK;
}
int fuResetTracking(void) {
    return FU_OK;
}
int fuIsTracking(void) {
    return 0;
}
int fuGetFaceInfo(int, const char *, float *, int) {
    return FU_ERR_NOT_FOUND;
}
int fuGetStageTimes(double *, int) {
    return 0;
}
int fuGetLastError(char *buffer, int size) {
    if (buffer != nullptr && size > 0)
        buffer[0] = 0;
    return 0;
}

} // extern "C"
