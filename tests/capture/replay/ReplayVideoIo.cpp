/*
 * Builds an emulated camera driver from device records, text or a file; fromFile passes its
 * contents to fromText, which parses them and constructs the object. The driver and m_pictures
 * share each picture source, so damageFrames() reaches the one in use.
 */
#include "ReplayVideoIo.h"

#include <fstream>
#include <sstream>

ReplayVideoIo::ReplayVideoIo(std::vector<ReplayDevice> devices) {
    for (ReplayDevice &device : devices) {
        auto pictures = std::make_shared<ReplayPictureSource>();
        // The path must be read before the device is moved away on the next line.
        m_pictures[device.path] = pictures;
        addCamera(std::move(device), std::move(pictures));
    }
}

std::shared_ptr<ReplayVideoIo> ReplayVideoIo::fromText(const std::string &text,
                                                       std::string *error) {
    std::string why;
    std::vector<ReplayDevice> devices = parseReplay(text, &why);
    // The message decides, not the list: a text without devices is valid.
    if (!why.empty()) {
        if (error != nullptr)
            *error = why;
        return nullptr;
    }
    return std::make_shared<ReplayVideoIo>(std::move(devices));
}

std::shared_ptr<ReplayVideoIo> ReplayVideoIo::fromFile(const std::string &path,
                                                       std::string *error) {
    std::ifstream file(path);
    if (!file) {
        if (error != nullptr)
            *error = "cannot read " + path;
        return nullptr;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return fromText(text.str(), error);
}

void ReplayVideoIo::damageFrames(const std::string &path) {
    const auto found = m_pictures.find(path);
    if (found != m_pictures.end())
        found->second->damage();
}
