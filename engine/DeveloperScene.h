#pragma once
// Developer option VH_SCENE=full: the studio starts with the camera running and every effect on
// (high beauty levels, a colour filter, a prop, three pendants, the scrolling subtitle and
// mirroring), so the whole program can be looked at and measured without clicking through the
// pages. Any other value, or none, changes nothing.
class StudioControl;

class DeveloperScene {
public:
    static constexpr const char *kVariable = "VH_SCENE";
    // Sets the scene up when the variable asks for it. True when it did.
    static bool applyFromEnvironment(StudioControl &session);
};
