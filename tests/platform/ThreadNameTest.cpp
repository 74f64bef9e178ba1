/*
 * Checks that a thread's name is cut to 15 bytes without splitting a UTF-8 character, as seen by
 * the thread itself and by the system.
 */
#include "platform/ThreadName.h"
#include "tests/support/ThreadNames.h"

#include <gtest/gtest.h>

#include <thread>

TEST(ThreadName, NamesAreShownToTheSystemAndCutToWhatTheKernelKeeps) {
    const struct {
        const char *asked;
        const char *shown;
    } cases[] = {
        {"vh-worker", "vh-worker"},
        {"exactly-15-byte", "exactly-15-byte"},
        {"a-name-longer-than-fifteen", "a-name-longer-t"},
        // The last character fits whole; the next would need bytes 14 to 16 and goes whole.
        {"vh-camera-ab\xE7\x9B\xB8", "vh-camera-ab\xE7\x9B\xB8"},
        {"vh-camera-abc\xE7\x9B\xB8", "vh-camera-abc"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        std::string seenHere, seenBySystem;
        std::thread worker([&] {
            platform::nameThisThread(c.asked);
            seenHere = platform::thisThreadName();
            // Looked up inside the worker, because the system lists the name only while the thread
            // is alive. The result is compared after join().
            seenBySystem = threadNamed(c.shown) ? c.shown : "(missing)";
        });
        worker.join();
        EXPECT_EQ(seenHere, c.shown);
        if (*c.shown != '\0') {
            EXPECT_EQ(seenBySystem, c.shown);
        }
    }
}
