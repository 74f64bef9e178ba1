#pragma once
// Which source fills the output picture and which the small box, plus the desktop's intended
// role. Loops and the GUI thread change these concurrently (a loop ends while the user swaps
// roles), so every change that reads and writes is one step under one lock: a promotion can
// never be lost to a loop that releases its role at the same moment.
#include "engine/SourceKind.h"

#include <mutex>

struct RoleSnapshot {
    SourceKind main = SourceNone;
    SourceKind sub = SourceNone;
    ScreenRole screen = ScreenRole::Unset;
};

class SourceRoles {
public:
    RoleSnapshot snapshot() const;
    SourceKind main() const;
    SourceKind sub() const;
    ScreenRole screenRole() const;
    void setScreenRole(ScreenRole role);

    // A starting loop takes the main slot when it is free, else the sub slot when that is free.
    SourceSlot claim(SourceKind kind);
    // A loop that ends gives up whatever slot it holds now (it may have been moved meanwhile).
    SourceSlot release(SourceKind kind);

    // The user's role changes. Each returns true when the roles changed.
    // Camera switched off while the desktop was the small picture: the desktop becomes main.
    bool promoteScreenAfterCameraOff(bool screenRunning);
    // Region capture closed while the camera was the small picture: the camera becomes main.
    bool promoteCameraAfterScreenClosed(bool cameraRunning);
    void chooseScreenAsMain();
    // Returns true when the output has no main picture afterwards (the idle picture is due).
    bool chooseScreenAsSmall();

private:
    mutable std::mutex m_lock;
    RoleSnapshot m_state;
};
