#pragma once
// Written-down cameras (see ReplayScript.h) played by the program's emulated camera driver,
// each sending the test picture of ReplayFrames. A test can unplug a device, let it stop
// delivering or damage its frames, and look at what was negotiated (state()).
#include "ReplayPictureSource.h"
#include "ReplayScript.h"
#include "capture/EmulatedCameraVideoIo.h"

#include <map>
#include <memory>

class ReplayVideoIo : public EmulatedCameraVideoIo {
public:
    explicit ReplayVideoIo(std::vector<ReplayDevice> devices);
    // Null when the text or file does not parse; *error tells why.
    static std::shared_ptr<ReplayVideoIo> fromText(const std::string &text,
                                                   std::string *error = nullptr);
    static std::shared_ptr<ReplayVideoIo> fromFile(const std::string &path,
                                                   std::string *error = nullptr);

    // From now on every frame of the device holds bytes that no decoder can read.
    void damageFrames(const std::string &path);

private:
    std::map<std::string, std::shared_ptr<ReplayPictureSource>> m_pictures;
};
