#pragma once
// Reads the shared-memory feed as another process does: by name, through its own mapping.
#include "platform/FeedLayout.h"
#include "platform/SharedMemory.h"

class FeedReader {
public:
    FeedReader() {
        m_flag.openExisting(feed::kFlagName, feed::kFlagBytes);
        m_large.openExisting(feed::kLargeName, feed::kLargeBytes);
        m_small.openExisting(feed::kSmallName, feed::kSmallBytes);
    }
    // Null when the object is not there.
    unsigned char *picture640() const { return m_small.data(); }
    unsigned char *picture1280() const { return m_large.data(); }
    int flag() const { return m_flag.data() ? m_flag.data()[0] : -1; }

private:
    platform::NamedSharedMemory m_flag;
    platform::NamedSharedMemory m_large;
    platform::NamedSharedMemory m_small;
};
