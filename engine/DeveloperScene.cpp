/*
 * Switches on a fixed set of effects through the session's ordinary commands when the environment
 * variable is exactly "full", and otherwise touches nothing.
 */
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
    EffectControl &effects = session.effects();
    for (const BeautyLevelKey &key : beautylevels::kKeys)
        effects.setBeautyLevel(key.level, key.maximum);
    effects.setFilter(SettingsTable::kFreshFilter);
    effects.setProp(1);
    MirrorFlags mirror;
    mirror.hflip = true;
    effects.setMirror(mirror);
    // A camera that fails to start is only logged; the remaining effects are still set and the
    // function returns true.
    if (session.sources().startCamera() != 0)
        writeLog("developer scene: no camera to start");

    // Each pendant has a separate definition per output size, so the current size picks which one
    // is shown.
    const bool high = session.sources().output().high();
    for (int kind = 0; kind < 3; ++kind)
        effects.showPendant(kind, high);
    effects.setSubtitleOn(true);
    return true;
}
