#include "platform/SharedMemory.h"

#include <gtest/gtest.h>

TEST(SharedMemory, AnotherMappingSeesTheSameBytes) {
    platform::NamedSharedMemory writer;
    ASSERT_EQ(writer.openOrCreate("unit_feed", 921600), 0);
    writer.data()[0] = 7;
    writer.data()[921599] = 9;

    platform::NamedSharedMemory reader;
    ASSERT_EQ(reader.openExisting("unit_feed", 921600), 0);
    EXPECT_EQ(reader.data()[0], 7);
    EXPECT_EQ(reader.data()[921599], 9);
    platform::NamedSharedMemory::unlink("unit_feed");
}

TEST(SharedMemory, ReaderRefusesMissingOrTooSmallObjects) {
    platform::NamedSharedMemory reader;
    EXPECT_EQ(reader.openExisting("unit_absent", 16), -1);
    platform::NamedSharedMemory small;
    ASSERT_EQ(small.openOrCreate("unit_small", 2), 0);
    EXPECT_EQ(reader.openExisting("unit_small", 921600), -1);
    EXPECT_FALSE(reader.isOpen());
    platform::NamedSharedMemory::unlink("unit_small");
}
