#include "engine/DeveloperScene.h"

#include "engine/SettingsTable.h"
#include "engine/StudioControl.h"
#include "platform/Log.h"

#include <cstdlib>
#include <cstring>

bool DeveloperScene::applyFromEnvironment(StudioControl &session) {
    const char *scene = std::getenv(kVariable);
    if (scene == nullptr || std::strcmp(scene, "full") != 0)
        return false;
    writeLog("developer scene: camera with every effect on");
    // The sliders' upper ends.
    for (const BeautyLevelKey &key : beautylevels::kKeys)
        session.setBeautyLevel(key.level, key.maximum);
    session.setFilter(SettingsTable::kFreshFilter);
    session.setProp(1);
    MirrorFlags mirror;
    mirror.hflip = true;
    session.setMirror(mirror);
    if (session.startCamera() != 0)
        writeLog("developer scene: no camera to start");

    for (int kind = 0; kind < 3; ++kind)
        session.showPendant(kind);
    session.setSubtitleOn(true);
    return true;
}
