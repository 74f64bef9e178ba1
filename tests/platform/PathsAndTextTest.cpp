/*
 * Covers path conversion, the lookup of the user's folders, directory creation and UTF-8 cutting.
 * The folder tests change environment variables and write below HOME, so HOME must be set and
 * should point to a throwaway folder.
 */
#include "platform/Paths.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Paths, NativePathTurnsDataPathsIntoNativeOnes) {
    // Backslashes become slashes and doubled slashes shrink to one, while a drive letter or a
    // leading slash stays.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {{".\\guajian\\guanzhu\\1.png", "./guajian/guanzhu/1.png"},
                 {".//guajian//left_bg.png", "./guajian/left_bg.png"},
                 {"fonts\\msyh.ttf", "fonts/msyh.ttf"},
                 {"C:\\Windows\\Fonts\\simhei.ttf", "C:/Windows/Fonts/simhei.ttf"},
                 {"/abs/file", "/abs/file"}};
    for (const auto &c : cases)
        EXPECT_EQ(platform::nativePath(c.in), c.out);
}

TEST(Paths, FoldersFollowTheXdgVariables) {
    const std::string home = std::getenv("HOME");
    setenv("XDG_CONFIG_HOME", (home + "/cfg").c_str(), 1);
    EXPECT_EQ(platform::appDataFolder(), home + "/cfg");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::appDataFolder(), home + "/.config");

    unsetenv("XDG_DOCUMENTS_DIR");
    // The default is checked before user-dirs.dirs is written. The same call must give the new
    // folder afterwards, so the answer cannot be cached from the first call.
    EXPECT_EQ(platform::documentsFolder(), home + "/Documents");
    ASSERT_TRUE(platform::makeDirectoryChain(home + "/.config"));
    FILE *dirs = std::fopen((home + "/.config/user-dirs.dirs").c_str(), "w");
    std::fputs("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", dirs);
    std::fclose(dirs);
    EXPECT_EQ(platform::documentsFolder(), home + "/Dokumente");
}

TEST(Paths, DirectoryChainIsCreatedWhole) {
    const std::string base = std::string(std::getenv("HOME")) + "/a/b/c/";
    EXPECT_TRUE(platform::makeDirectoryChain(base));
    EXPECT_TRUE(platform::fileExists(base));
    EXPECT_TRUE(platform::makeDirectoryChain(base)); // again: already there
}

TEST(Text, Utf8TruncationAndValidation) {
    const std::string text = "ab欢迎"; // 2 + 3 + 3 bytes
    EXPECT_EQ(platform::truncateUtf8(text, 8), text);
    // Seven bytes would end inside the second character, so the cut falls back to 5; likewise 4
    // falls back to 2.
    EXPECT_EQ(platform::truncateUtf8(text, 7), "ab欢");
    EXPECT_EQ(platform::truncateUtf8(text, 5), "ab欢");
    EXPECT_EQ(platform::truncateUtf8(text, 4), "ab");
    EXPECT_TRUE(platform::isValidUtf8(text));
    // A three-byte character missing its last byte, then an overlong form of the zero character;
    // UTF-8 allows neither.
    EXPECT_FALSE(platform::isValidUtf8(std::string("ab\xE6\xAC", 4)));
    EXPECT_FALSE(platform::isValidUtf8("\xC0\x80"));
}
