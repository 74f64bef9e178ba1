// Role changes from two threads at once: a loop giving up its role while the user swaps roles.
#include "engine/SourceRoles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Runs both actions as close to the same moment as possible. Each thread spins on the flag, so the
// time it takes to start a thread doesn't decide which goes first.
void raceOnce(SourceRoles &roles, const std::function<void()> &loopEnds,
              const std::function<void()> &userPromotes) {
    std::atomic<bool> go{false};
    std::thread loop([&] {
        while (!go) {
        }
        loopEnds();
    });
    std::thread user([&] {
        while (!go) {
        }
        userPromotes();
    });
    go = true;
    // Both threads use locals of this function by reference, so they must end before it returns;
    // after the joins the caller can read the final state.
    loop.join();
    user.join();
}

} // namespace

TEST(SourceRoles, APromotionIsNeverLostToALoopThatEnds) {
    // The order of the two threads varies from run to run, so many rounds are needed to meet the
    // rare interleavings.
    for (int i = 0; i < 20000; ++i) {
        // Desktop main, camera small; the region capture closes while the screen loop ends.
        SourceRoles roles;
        roles.setScreenRole(ScreenRole::Main);
        ASSERT_EQ(roles.claim(SourceScreen), SourceSlot::Main);
        ASSERT_EQ(roles.claim(SourceCamera), SourceSlot::Sub);
        raceOnce(
            roles, [&] { roles.release(SourceScreen); },
            [&] { roles.promoteCameraAfterScreenClosed(true); });
        const RoleSnapshot after = roles.snapshot();
        // Either order must end alike. If the release comes first, the promotion fills the empty
        // main slot; if the promotion comes first, the late release must not take the slot from
        // the camera.
        ASSERT_EQ(after.main, SourceCamera) << "iteration " << i;
        ASSERT_EQ(after.sub, SourceNone) << "iteration " << i;
    }
}

TEST(SourceRoles, TableOfUserRoleChanges) {
    // One starting state, one user action and the state expected after it.
    struct Case {
        const char *name;
        SourceKind main, sub;
        ScreenRole screen;
        std::function<void(SourceRoles &)> change;
        SourceKind wantMain, wantSub;
        ScreenRole wantScreen;
    };
    // The rows also cover what must not happen: no promotion of a desktop that isn't running, and
    // no other source moved up when a lone desktop becomes small.
    const Case cases[] = {
        {"camera off promotes the small desktop", SourceCamera, SourceScreen, ScreenRole::Small,
         [](SourceRoles &r) { r.promoteScreenAfterCameraOff(true); }, SourceScreen, SourceNone,
         ScreenRole::Main},
        {"camera off without a running desktop changes nothing", SourceCamera, SourceScreen,
         ScreenRole::Small, [](SourceRoles &r) { r.promoteScreenAfterCameraOff(false); },
         SourceCamera, SourceScreen, ScreenRole::Small},
        {"desktop as main over a camera", SourceCamera, SourceNone, ScreenRole::Small,
         [](SourceRoles &r) { r.chooseScreenAsMain(); }, SourceScreen, SourceCamera,
         ScreenRole::Main},
        {"desktop as main alone", SourceNone, SourceNone, ScreenRole::Unset,
         [](SourceRoles &r) { r.chooseScreenAsMain(); }, SourceScreen, SourceNone,
         ScreenRole::Main},
        {"desktop as small under a camera", SourceScreen, SourceCamera, ScreenRole::Main,
         [](SourceRoles &r) { r.chooseScreenAsSmall(); }, SourceCamera, SourceScreen,
         ScreenRole::Small},
        {"desktop as small alone leaves no main picture", SourceScreen, SourceNone,
         ScreenRole::Main, [](SourceRoles &r) { r.chooseScreenAsSmall(); }, SourceNone,
         SourceScreen, ScreenRole::Small},
    };
    for (const Case &c : cases) {
        SourceRoles roles;
        // Main is claimed before sub, so the slots fill in that order; an empty slot is skipped,
        // as SourceNone is no source to claim.
        if (c.main != SourceNone)
            roles.claim(c.main);
        if (c.sub != SourceNone)
            roles.claim(c.sub);
        // Set after the claims, so the row's screen role can't affect which slots they got.
        roles.setScreenRole(c.screen);
        c.change(roles);
        // One snapshot serves all three checks, so they describe the same moment.
        const RoleSnapshot after = roles.snapshot();
        EXPECT_EQ(after.main, c.wantMain) << c.name;
        EXPECT_EQ(after.sub, c.wantSub) << c.name;
        EXPECT_EQ(after.screen, c.wantScreen) << c.name;
    }
}
