/*
 * Turns the bytes of a tracker bundle into a loaded detector and landmark model. The bundle and
 * its manifest are checked on every call; the checksums of the two model entries then decide
 * whether the process-wide cached pair is returned or a new pair is loaded and takes its place.
 * Ownership is shared, so a replaced pair lives on until its last holder lets go.
 */
#include "TrackerModels.h"

#include "Bundle.h"
#include "Manifest.h"

#include <mutex>

namespace nama {

std::shared_ptr<const TrackerModels> loadTrackerModels(const void *data, std::size_t size,
                                                       std::string &error) {
    static std::mutex cacheLock;
    static std::shared_ptr<const TrackerModels> cached;

    Bundle bundle;
    if (!bundle.parse(data, size, error))
        return nullptr;
    const BundleEntry *manifestEntry = bundle.find("manifest");
    Manifest manifest;
    if (manifestEntry == nullptr ||
        !manifest.parse(reinterpret_cast<const char *>(manifestEntry->data), manifestEntry->size,
                        error)) {
        if (manifestEntry == nullptr)
            error = "bundle has no manifest";
        return nullptr;
    }
    if (manifest.kind() != "tracker") {
        error = "not a tracker bundle";
        return nullptr;
    }
    const BundleEntry *detector = bundle.find("detector");
    const BundleEntry *landmarks = bundle.find("landmarks");
    if (detector == nullptr || landmarks == nullptr) {
        error = "tracker bundle lacks its detector or landmark model";
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(cacheLock);
        // Both checksums must match: the same detector with another landmark model is loaded
        // afresh.
        if (cached && cached->key[0] == detector->checksum && cached->key[1] == landmarks->checksum)
            return cached;
    }
    // Loading runs outside the lock, so two threads that miss together both load, and the later
    // one to finish stays cached.
    auto models = std::make_shared<TrackerModels>();
    if (!models->detector.load(detector->data, detector->size, error) ||
        !models->landmarks.load(landmarks->data, landmarks->size, error))
        return nullptr;
    models->key[0] = detector->checksum;
    models->key[1] = landmarks->checksum;
    std::lock_guard<std::mutex> lock(cacheLock);
    cached = models;
    return models;
}

} // namespace nama
