/*
 * Keeps the main slot, the sub slot and the desktop's intended role as one state behind one mutex.
 * Loops take and give up slots through claim and release, while the promote and choose methods
 * move sources between the slots. Readers get copies, so two separate reads may straddle a change;
 * a caller that needs matching values takes one snapshot.
 */
#include "engine/SourceRoles.h"

RoleSnapshot SourceRoles::snapshot() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state;
}

SourceKind SourceRoles::main() const {
    return snapshot().main;
}

SourceKind SourceRoles::sub() const {
    return snapshot().sub;
}

ScreenRole SourceRoles::screenRole() const {
    return snapshot().screen;
}

// Sets only the intended role; the slots stay as they are.
void SourceRoles::setScreenRole(ScreenRole role) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_state.screen = role;
}

SourceSlot SourceRoles::claim(SourceKind kind) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state.main == SourceNone) {
        m_state.main = kind;
        return SourceSlot::Main;
    }
    if (m_state.sub == SourceNone) {
        m_state.sub = kind;
        return SourceSlot::Sub;
    }
    return SourceSlot::None;
}

// Clears one slot and moves nothing up: with camera main and desktop sub, releasing the camera
// leaves main empty and the desktop in sub.
SourceSlot SourceRoles::release(SourceKind kind) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state.main == kind) {
        m_state.main = SourceNone;
        return SourceSlot::Main;
    }
    if (m_state.sub == kind) {
        m_state.sub = SourceNone;
        return SourceSlot::Sub;
    }
    return SourceSlot::None;
}

// Main is overwritten untested, so the camera may not have released it yet; its later release then
// finds no slot and returns None.
bool SourceRoles::promoteScreenAfterCameraOff(bool screenRunning) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state.screen != ScreenRole::Small || !screenRunning || m_state.sub != SourceScreen)
        return false;
    m_state.sub = SourceNone;
    m_state.main = SourceScreen;
    m_state.screen = ScreenRole::Main;
    return true;
}

bool SourceRoles::promoteCameraAfterScreenClosed(bool cameraRunning) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state.screen != ScreenRole::Main || !cameraRunning || m_state.sub != SourceCamera)
        return false;
    m_state.sub = SourceNone;
    m_state.main = SourceCamera;
    m_state.screen = ScreenRole::Small;
    return true;
}

void SourceRoles::chooseScreenAsMain() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_state.screen = ScreenRole::Main;
    if (m_state.main == SourceNone) {
        m_state.sub = SourceNone;
        m_state.main = SourceScreen;
    } else if (m_state.main == SourceCamera) {
        m_state.sub = SourceCamera;
        m_state.main = SourceScreen;
    }
}

bool SourceRoles::chooseScreenAsSmall() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_state.screen = ScreenRole::Small;
    if (m_state.sub == SourceNone) {
        m_state.main = SourceNone;
        m_state.sub = SourceScreen;
        return true;
    }
    // With the desktop already in sub, only the intended role is set.
    if (m_state.sub == SourceCamera) {
        m_state.main = SourceCamera;
        m_state.sub = SourceScreen;
    }
    return false;
}
