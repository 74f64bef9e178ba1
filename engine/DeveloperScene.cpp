#include "engine/DeveloperScene.h"

#include "effects/PendantDefinitions.h"
#include "engine/StudioSession.h"
#include "platform/Log.h"

#include <cstdlib>
#include <cstring>

bool DeveloperScene::applyFromEnvironment(StudioSession &session) {
    const char *scene = std::getenv(kVariable);
    if (scene == nullptr || std::strcmp(scene, "full") != 0)
        return false;
    writeLog("developer scene: camera with every effect on");
    // The sliders' upper ends.
    session.setBeautyLevel("color_level", 100);
    session.setBeautyLevel("blur_level", 500);
    session.setBeautyLevel("cheek_thinning", 100);
    session.setBeautyLevel("eye_enlarging", 100);
    session.setFilter("slowlived");
    session.setProp(1);
    MirrorFlags mirror;
    mirror.hflip = true;
    session.setMirror(mirror);
    if (session.startCamera() != 0)
        writeLog("developer scene: no camera to start");

    const OutputGeometry out = session.output();
    for (int kind = 0; kind < 3; ++kind) {
        OverlayCommand command;
        command.params = session.pendants().definitionForOutput(kind, out.width, out.height);
        command.op = EffectOp::Add;
        command.name = PendantDefinitions::pendantName(kind);
        session.applyOverlay(command);
    }
    session.applySubtitle(EffectOp::Add);
    return true;
}
