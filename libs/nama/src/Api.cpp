// The C interface: one process-wide context, every call serialised by its lock, nothing
// thrown across the boundary.
#include "funama.h"

#include "BeautyItem.h"
#include "Bundle.h"
#include "FrameRenderer.h"
#include "LooksItem.h"
#include "Manifest.h"
#include "PropItem.h"
#include "TrackerModels.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace {

using namespace nama;

constexpr int kMaxItems = 256;
// Distinct props drawn in one frame; fuRenderItems drops further ones without an error.
constexpr int kMaxPropsPerFrame = 16;
// Limits for both frame sides in pixels, the limits themselves included.
constexpr int kMinSide = 16;
constexpr int kMaxSide = 4096;

// Exactly one pointer is set in a stored item, chosen by the bundle's kind; the parameter and
// render functions tell the kind by testing which one it is.
struct Item {
    std::unique_ptr<BeautyItem> beauty;
    std::unique_ptr<LooksItem> looks;
    std::unique_ptr<PropItem> prop;
};

// Everything the interface shares between calls. The members are reached through guarded, whose
// body runs with the lock held.
struct Context {
    std::mutex lock;
    std::map<int, Item> items;
    int nextHandle = 1;
    FrameRenderer renderer;
    std::string lastError;
};

Context &context() {
    // Built on the first call; the language makes that first construction happen once even when
    // threads race for it.
    static Context c;
    return c;
}

// Returns the code it is given, so a body can record the reason and leave in one statement.
// Successful calls do not clear the text, so it describes the latest failure and not necessarily
// the latest call.
int fail(Context &c, int code, const std::string &why) {
    c.lastError = why;
    return code;
}

// Runs a body with the context locked and turns exceptions into codes, since none may cross into C
// callers. The mutex is not recursive: a body that called another fu function would block on
// itself.
template <typename F> int guarded(F body) {
    Context &c = context();
    try {
        std::lock_guard<std::mutex> lock(c.lock);
        return body(c);
    } catch (const std::bad_alloc &) {
        c.lastError = "out of memory";
        return FU_ERR_MEMORY;
    } catch (...) {
        c.lastError = "unexpected failure";
        return FU_ERR_ARGUMENT;
    }
}

// The pointer stays good until that item is erased, because a map does not move its elements when
// others come or go. Use it only inside the guarded body that looked it up.
Item *findItem(Context &c, int handle) {
    const auto it = c.items.find(handle);
    return it == c.items.end() ? nullptr : &it->second;
}

} // namespace

extern "C" {

int fuSetup(const void *trackerBundle, const void *reserved, int byteCount) {
    return guarded([&](Context &c) -> int {
        if (trackerBundle == nullptr || byteCount <= 0 || reserved != nullptr) {
            // A call with bad arguments also replaces the tracker models, with null, rather than
            // keeping those of an earlier setup.
            c.renderer.setTracker(nullptr);
            return fail(c, FU_ERR_ARGUMENT,
                        "fuSetup needs the tracker bundle and a null second argument");
        }
        std::string error;
        auto models = loadTrackerModels(trackerBundle, static_cast<std::size_t>(byteCount), error);
        // Handed over before the check, so a bundle that fails to load replaces the earlier models
        // with null as well.
        c.renderer.setTracker(models);
        // The code is chosen by comparing the message text, so rewording that message in
        // loadTrackerModels would turn FU_ERR_KIND into FU_ERR_BUNDLE.
        if (!models)
            return fail(c, error == "not a tracker bundle" ? FU_ERR_KIND : FU_ERR_BUNDLE, error);
        return FU_OK;
    });
}

int fuCreateItemFromPackage(const void *data, int byteCount) {
    return guarded([&](Context &c) -> int {
        if (data == nullptr || byteCount <= 0)
            return fail(c, FU_ERR_ARGUMENT, "no bundle bytes");
        // Tested before parsing, so a full table is refused without the cost of reading the
        // bundle.
        if (static_cast<int>(c.items.size()) >= kMaxItems)
            return fail(c, FU_ERR_LIMIT, "too many items");
        Bundle bundle;
        std::string error;
        if (!bundle.parse(data, static_cast<std::size_t>(byteCount), error))
            return fail(c, FU_ERR_BUNDLE, error);
        const BundleEntry *manifestEntry = bundle.find("manifest");
        Manifest manifest;
        if (manifestEntry == nullptr)
            return fail(c, FU_ERR_BUNDLE, "bundle has no manifest");
        // Parsed here just to learn the kind; BeautyItem::load, for one, gets the bundle and
        // parses the manifest again for its own settings.
        if (!manifest.parse(reinterpret_cast<const char *>(manifestEntry->data),
                            manifestEntry->size, error))
            return fail(c, FU_ERR_BUNDLE, error);
        const std::string kind = manifest.kind();
        // Filled as a local and moved into the map only after loading succeeds, so a failure
        // leaves no half-loaded item behind and uses up no handle.
        Item item;
        bool loaded = false;
        if (kind == "beauty") {
            item.beauty = std::make_unique<BeautyItem>();
            loaded = item.beauty->load(bundle, error);
        } else if (kind == "looks") {
            item.looks = std::make_unique<LooksItem>();
            loaded = item.looks->load(bundle, error);
        } else if (kind == "prop") {
            item.prop = std::make_unique<PropItem>();
            loaded = item.prop->load(bundle, error);
        } else {
            return fail(c, FU_ERR_KIND, "bundle kind '" + kind + "' cannot be an item");
        }
        if (!loaded)
            return fail(c, FU_ERR_BUNDLE, error);
        // Steps over handles still in use and restarts at 1 from any value of 0 or less, so
        // handles are positive. With 4 next and items 4 and 5 alive, the new handle is 6.
        while (c.items.count(c.nextHandle) != 0 || c.nextHandle <= 0)
            c.nextHandle = c.nextHandle <= 0 ? 1 : c.nextHandle + 1;
        const int handle = c.nextHandle++;
        c.items.emplace(handle, std::move(item));
        return handle;
    });
}

int fuItemSetParamd(int handle, const char *name, double value) {
    return guarded([&](Context &c) -> int {
        Item *item = findItem(c, handle);
        if (item == nullptr)
            return fail(c, FU_ERR_NOT_FOUND, "no such item");
        if (name == nullptr)
            return fail(c, FU_ERR_ARGUMENT, "no parameter name");
        // Stays an error for a prop, which has no parameters to set through this call.
        int r = FU_ERR_ARGUMENT;
        if (item->beauty)
            r = item->beauty->setNumber(name, value);
        else if (item->looks)
            r = item->looks->setNumber(name, value);
        return r == FU_OK ? r : fail(c, r, std::string("parameter '") + name + "' not set");
    });
}

int fuItemSetParams(int handle, const char *name, const char *value) {
    return guarded([&](Context &c) -> int {
        Item *item = findItem(c, handle);
        if (item == nullptr)
            return fail(c, FU_ERR_NOT_FOUND, "no such item");
        if (name == nullptr || value == nullptr)
            return fail(c, FU_ERR_ARGUMENT, "no parameter name or value");
        int r = FU_ERR_ARGUMENT;
        if (item->beauty)
            r = item->beauty->setText(name, value);
        else if (item->looks)
            r = item->looks->setText(name, value);
        return r == FU_OK ? r : fail(c, r, std::string("parameter '") + name + "' not set");
    });
}

int fuItemGetParamd(int handle, const char *name, double *value) {
    return guarded([&](Context &c) -> int {
        Item *item = findItem(c, handle);
        if (item == nullptr)
            return fail(c, FU_ERR_NOT_FOUND, "no such item");
        if (name == nullptr || value == nullptr)
            return fail(c, FU_ERR_ARGUMENT, "no parameter name or result");
        // The same starting error covers props. For a beauty item an unknown name leaves the
        // caller's value untouched.
        int r = FU_ERR_ARGUMENT;
        if (item->beauty)
            r = item->beauty->getNumber(name, *value);
        else if (item->looks)
            r = item->looks->getNumber(name, *value);
        return r == FU_OK ? r : fail(c, r, std::string("no parameter '") + name + "'");
    });
}

int fuRenderItems(int texture, void *pixels, int width, int height, int frameId, const int *items,
                  int itemCount) {
    (void)frameId;
    return guarded([&](Context &c) -> int {
        // Only pixels in memory are accepted, so the texture must be 0. A null list is allowed
        // when itemCount is 0.
        if (texture != 0 || pixels == nullptr || width < kMinSide || height < kMinSide ||
            width > kMaxSide || height > kMaxSide || itemCount < 0 ||
            (itemCount > 0 && items == nullptr))
            return fail(c, FU_ERR_ARGUMENT, "bad frame or item list");
        const BeautyItem *beauty = nullptr;
        const LooksItem *looks = nullptr;
        // Not initialised: only the first propCount entries hold pointers, which is why the count
        // travels with the array.
        const PropItem *props[kMaxPropsPerFrame];
        int propCount = 0;
        for (int i = 0; i < itemCount; ++i) {
            Item *item = findItem(c, items[i]);
            // An unknown handle is skipped rather than failing the call, so a list still naming a
            // destroyed item draws the others.
            if (item == nullptr)
                continue;
            // The first beauty item and the first looks item in the list win; later ones are
            // ignored. Props are gathered in list order.
            if (item->beauty && beauty == nullptr)
                beauty = item->beauty.get();
            if (item->looks && looks == nullptr)
                looks = item->looks.get();
            if (item->prop && propCount < kMaxPropsPerFrame) {
                bool repeated = false;
                // A prop listed twice is kept once: handles 5, 5, 7, all props, give two entries.
                // The plain scan is short, as kMaxPropsPerFrame bounds it.
                for (int k = 0; k < propCount; ++k)
                    repeated = repeated || props[k] == item->prop.get();
                if (!repeated)
                    props[propCount++] = item->prop.get();
            }
        }
        FrameView frame{static_cast<unsigned char *>(pixels), width, height};
        c.renderer.render(frame, beauty, looks, props, propCount);
        return FU_OK;
    });
}

int fuDestroyItem(int handle) {
    return guarded([&](Context &c) -> int {
        return c.items.erase(handle) != 0 ? FU_OK : fail(c, FU_ERR_NOT_FOUND, "no such item");
    });
}

int fuDestroyAllItems(void) {
    return guarded([&](Context &c) -> int {
        // nextHandle is not reset, so the next item does not take over a handle the application
        // may still remember.
        c.items.clear();
        return FU_OK;
    });
}

int fuResetTracking(void) {
    return guarded([&](Context &c) -> int {
        c.renderer.resetTracking();
        return FU_OK;
    });
}

int fuIsTracking(void) {
    // The result is the number of faces, so 0 means none is tracked.
    return guarded([&](Context &c) -> int { return c.renderer.tracker().faceCount(); });
}

int fuGetFaceInfo(int face, const char *name, float *out, int count) {
    return guarded([&](Context &c) -> int {
        const FaceTracker &tracker = c.renderer.tracker();
        if (face < 0 || face >= tracker.faceCount())
            return fail(c, FU_ERR_NOT_FOUND, "no such face");
        if (name == nullptr || out == nullptr)
            return fail(c, FU_ERR_ARGUMENT, "no name or result");
        const TrackedFace &f = tracker.face(face);
        const float *source = nullptr;
        int n = 0;
        // Gathers the pose fields into one array in the order x, y, scale, roll. It is declared
        // outside the branches because source may point to it until the copy.
        float pose[4] = {f.pose.x, f.pose.y, f.pose.scale, f.pose.roll};
        if (std::strcmp(name, "landmarks") == 0) {
            source = f.smooth;
            n = 2 * kLandmarkCount;
        } else if (std::strcmp(name, "landmarks_raw") == 0) {
            source = f.raw;
            n = 2 * kLandmarkCount;
        } else if (std::strcmp(name, "pose") == 0) {
            source = pose;
            n = 4;
        } else if (std::strcmp(name, "anchors") == 0) {
            source = f.anchors;
            n = 2 * kAnchorCount;
        } else {
            return fail(c, FU_ERR_ARGUMENT, std::string("no face fact '") + name + "'");
        }
        // A fact is copied whole or not at all; count is in floats, so "pose" needs at least 4.
        if (count < n)
            return fail(c, FU_ERR_ARGUMENT, "result buffer too small");
        std::memcpy(out, source, sizeof(float) * n);
        return n;
    });
}

int fuGetStageTimes(double *milliseconds, int count) {
    return guarded([&](Context &c) -> int {
        if (milliseconds == nullptr || count < 0)
            return fail(c, FU_ERR_ARGUMENT, "no result buffer");
        // A short buffer is no error here: it gets the first count stages, and the result tells
        // how many were written.
        const int n = count < kStageCount ? count : static_cast<int>(kStageCount);
        std::memcpy(milliseconds, c.renderer.stageTimes(), sizeof(double) * n);
        return n;
    });
}

int fuGetLastError(char *buffer, int size) {
    return guarded([&](Context &c) -> int {
        if (buffer != nullptr && size > 0) {
            // One byte is kept for the closing zero, so a size of 1 yields an empty string.
            const std::size_t n = std::min(static_cast<std::size_t>(size - 1), c.lastError.size());
            std::memcpy(buffer, c.lastError.data(), n);
            buffer[n] = 0;
        }
        // The full length without the closing zero, even when the copy was cut short. A call with
        // a null buffer can thus ask for the length first.
        return static_cast<int>(c.lastError.size());
    });
}

} // extern "C"
