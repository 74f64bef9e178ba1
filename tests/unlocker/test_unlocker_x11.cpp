#include "HolderProcess.h"
#include "Installer.h"
#include "Scratch.h"

#include <cstdlib>
#include <gtest/gtest.h>

// Programs with windows on the display are asked through their windows first, the way their own
// close button would ask; a signal is the fallback for a program whose windows cannot be asked.
TEST(UnlockerOnX11, WindowsAreAskedToCloseBeforeAnySignal) {
    ASSERT_NE(nullptr, std::getenv("DISPLAY"));
    HolderProcess bystander(OSTRELID_TEST_HOLDER, "window", makeScratchFile("bystander.dat"));
    ASSERT_TRUE(bystander.ready());
    const std::string file = makeScratchFile("windowed.dat");

    const struct {
        const char *mode;
        const char *outcome;
    } cases[] = {
        {"window", "exit 7"},                // closed by itself on WM_DELETE_WINDOW
        {"window-framed", "exit 7"},         // the same, inside a window manager's frame
        {"window-no-protocol", "signal 15"}, // cannot be asked through its window
        {"window-stubborn", "signal 9"},     // ignores every polite request
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        Installer installer;
        ASSERT_TRUE(installer.loaded());
        installer.answer({OSTRELID_ANSWER_OK});
        HolderProcess holder(holderCopy("windowed"), c.mode, file);
        ASSERT_TRUE(holder.ready());
        EXPECT_EQ(0, installer.killRelatedProgress(file.c_str()));
        EXPECT_EQ(1u, installer.questions().size());
        EXPECT_EQ(c.outcome, holder.outcome());
    }
    EXPECT_TRUE(bystander.running());
}
