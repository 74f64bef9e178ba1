/*
 * Exercises the INI reader and writer on real files: lookup, in-place edits, number conversion,
 * and above all the promise that a save never costs the user existing settings. Most tests write a
 * file as raw text, call the profile functions, and compare the raw text again, so spelling, order
 * and line ends are checked too. The failure tests get their trouble from the system, through
 * folder modes, a killed process, links or another user's files. Write protection is remembered by
 * the process, so tests that protect a file use names of their own.
 */
#include "platform/ProfileIni.h"
#include "tests/platform/OtherUser.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Only builds the path and creates nothing; a test that needs the file absent has to remove it
// first.
std::string scratchFile(const std::string &name) {
    const char *scratch = std::getenv("VH_TEST_SCRATCH");
    return std::string(scratch ? scratch : "/tmp") + "/" + name;
}

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace

TEST(ProfileIni, WritesCreateReplaceInPlaceAndAppend) {
    const std::string file = scratchFile("layout.ini");
    std::remove(file.c_str());
    ASSERT_TRUE(platform::writeProfileString(file, "Caputure", "CapName", "cam"));
    ASSERT_TRUE(platform::writeProfileString(file, "Version", "version", "1.140000"));
    // Sections and keys match without regard to case. This write lands in the existing section,
    // after CapName. The next one replaces CapName where it stands, and the line takes the new
    // spelling of the key while the section header keeps its first one.
    ASSERT_TRUE(platform::writeProfileString(file, "caputure", "CapOutWidth", "640.000000"));
    ASSERT_TRUE(platform::writeProfileString(file, "CAPUTURE", "capname", "other cam"));
    EXPECT_EQ(readAll(file), "[Caputure]\ncapname=other cam\nCapOutWidth=640.000000\n"
                             "[Version]\nversion=1.140000\n");
}

TEST(ProfileIni, ReadsAreCaseInsensitiveTrimmedAndLimited) {
    const std::string file = scratchFile("read.ini");
    writeAll(file, "[Beauty]\r\n  Filter = pink \r\n[Zimu]\r\nzimu_text=" + std::string(300, 'x') +
                       "\r\nquoted=\"a b\"\r\n");
    EXPECT_EQ(platform::getProfileString(file, "beauty", "FILTER"), "pink");
    // 300 bytes are stored but a read returns at most 259.
    EXPECT_EQ(platform::getProfileString(file, "Zimu", "zimu_text").size(), 259u);
    EXPECT_EQ(platform::getProfileString(file, "Zimu", "quoted"), "a b");
    EXPECT_EQ(platform::getProfileString(file, "Zimu", "absent"), "");
    EXPECT_EQ(platform::getProfileString(file, "Nope", "filter"), "");
    EXPECT_EQ(platform::getProfileString(scratchFile("missing.ini"), "a", "b"), "");
}

TEST(ProfileIni, LongReadNeverSplitsACharacter) {
    const std::string file = scratchFile("utf8.ini");
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "欢"; // 3 bytes each
    writeAll(file, "[Zimu]\nzimu_text=" + text + "\n");
    const std::string read = platform::getProfileString(file, "Zimu", "zimu_text");
    // The limit of 259 bytes would fall inside the 87th character, so the read stops after 86
    // whole ones: 86 * 3 = 258.
    EXPECT_EQ(read.size(), 258u);
    EXPECT_EQ(read, text.substr(0, 258));
}

TEST(ProfileIni, NewKeyGoesAfterTheLastKeyOfItsSection) {
    const std::string file = scratchFile("insert.ini");
    writeAll(file, "[A]\nx=1\n\n[B]\ny=2\n");
    ASSERT_TRUE(platform::writeProfileString(file, "A", "z", "3"));
    // The blank line before [B] stays between the sections, because the new key goes after the
    // last key and not at the section's end.
    EXPECT_EQ(readAll(file), "[A]\nx=1\nz=3\n\n[B]\ny=2\n");
}

TEST(ProfileIni, FailedWriteLeavesThePreviousFileWhole) {
    if (geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop root";
    const std::string folder = scratchFile("locked");
    mkdir(folder.c_str(), 0700);
    const std::string file = folder + "/config.ini";
    writeAll(file, "[A]\nx=1\n");
    // The file itself stays writable and only the folder is closed, so writing in place would
    // still succeed. The save must fail because it cannot create its new file there.
    chmod(folder.c_str(), 0500);
    EXPECT_FALSE(platform::writeProfileString(file, "A", "x", "2"));
    // The folder is opened again so that a later run can write its starting file.
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(readAll(file), "[A]\nx=1\n");
}

TEST(ProfileIni, NumbersUsePrintfAndCRuntimeReads) {
    EXPECT_EQ(platform::formatProfileNumber(640), "640.000000");
    // 1.14 and 37.9 have no exact float. At six decimals the error of the first is rounded away,
    // while that of the second shows as 37.900002.
    EXPECT_EQ(platform::formatProfileNumber(1.14f), "1.140000");
    EXPECT_EQ(platform::formatProfileNumber(37.9f), "37.900002");
    const struct {
        const char *text;
        long asLong;
        double asDouble;
    } cases[] = {{"640.000000", 640, 640.0}, {"", 0, 0.0},       {"abc", 0, 0.0},
                 {" 12x", 12, 12.0},         {"-3.5", -3, -3.5}, {"37.900000", 37, 37.9}};
    for (const auto &c : cases) {
        EXPECT_EQ(platform::profileAtol(c.text), c.asLong) << c.text;
        EXPECT_DOUBLE_EQ(platform::profileAtof(c.text), c.asDouble) << c.text;
    }
}

// A process killed in the middle of saving leaves either the old file or the new one, whole.
TEST(ProfileIni, KilledWriterNeverLeavesAHalfFile) {
    const std::string file = scratchFile("crash.ini");
    // Both sets have the same keys and value lengths, so a mix of the two would have the right
    // size. Only comparing the whole text can reveal it.
    std::vector<platform::ProfileEntry> first, second;
    for (int i = 0; i < 400; ++i) {
        first.push_back({"Zimu", "key" + std::to_string(i), std::string(40, 'a')});
        second.push_back({"Zimu", "key" + std::to_string(i), std::string(40, 'b')});
    }
    std::remove(file.c_str());
    ASSERT_TRUE(platform::writeProfileEntries(file, first.data(), first.size()));
    const std::string firstText = readAll(file);
    ASSERT_TRUE(platform::writeProfileEntries(file, second.data(), second.size()));
    const std::string secondText = readAll(file);

    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child saves without end and never returns into the test framework; the kill is
            // its only way out.
            for (int i = 0;; ++i) {
                const auto &entries = i % 2 ? first : second;
                platform::writeProfileEntries(file, entries.data(), entries.size());
            }
        }
        // The wait grows from 2 ms to 18.5 ms over the twelve rounds, so the kill falls at
        // different points of a save.
        usleep(2000 + round * 1500);
        kill(child, SIGKILL);
        int status = 0;
        // Once the child has been reaped nothing writes any more, so the text read next is final.
        waitpid(child, &status, 0);
        const std::string text = readAll(file);
        EXPECT_TRUE(text == firstText || text == secondText) << "round " << round;
    }
}

// A byte-order mark in front of the first section does not hide it, and is not written back.
TEST(ProfileIni, ByteOrderMarkIsSkipped) {
    const std::string file = scratchFile("bom.ini");
    writeAll(file, "\xEF\xBB\xBF[Caputure]\r\nCapName=cam\r\n[Beauty]\r\nfilter=pink\r\n");
    EXPECT_EQ(platform::getProfileString(file, "Caputure", "CapName"), "cam");
    ASSERT_TRUE(platform::writeProfileString(file, "Caputure", "CapOutWidth", "640.000000"));
    // The rewrite also turns the CRLF line ends into plain LF, for the untouched lines as well.
    EXPECT_EQ(readAll(file),
              "[Caputure]\nCapName=cam\nCapOutWidth=640.000000\n[Beauty]\nfilter=pink\n");
}

TEST(ProfileIni, AbsentKeyIsToldFromAnEmptyOne) {
    const std::string file = scratchFile("absent.ini");
    writeAll(file, "[Beauty]\nfilter=\n");
    // Starts non-empty so that the successful lookup is seen to store the empty value.
    // getProfileString returns "" for an absent key too, so the bool here is what tells the two
    // apart.
    std::string value = "x";
    EXPECT_TRUE(platform::findProfileString(file, "Beauty", "filter", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(platform::findProfileString(file, "Beauty", "headIndex", value));
    EXPECT_FALSE(platform::findProfileString(file, "Zimu", "filter", value));
    EXPECT_FALSE(platform::findProfileString(scratchFile("none.ini"), "Beauty", "filter", value));
}

namespace {

// Checks, as whoever runs it, that an unreadable file is reported and never replaced.
bool unreadableFileIsLeftAlone(const std::string &file) {
    std::string reason;
    // Both the Unreadable state and a reason are required, since the reason is what the user can
    // be told.
    if (platform::profileAccess(file, reason) != platform::ProfileAccess::Unreadable ||
        reason.empty())
        return false;
    std::string value;
    return !platform::findProfileString(file, "A", "x", value) &&
           !platform::writeProfileString(file, "A", "x", "2");
}

} // namespace

// A file that exists but cannot be read is not an empty file: writing it would lose everything
// the user keeps in it.
TEST(ProfileIni, UnreadableFileIsNeverReplaced) {
    // A folder in place of the file cannot be read as one even by root, so this part works under
    // whichever user runs the test.
    const std::string folder = scratchFile("unreadable_folder.ini");
    mkdir(folder.c_str(), 0700);
    EXPECT_TRUE(unreadableFileIsLeftAlone(folder));
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    std::string reason;
    EXPECT_EQ(platform::profileAccess(scratchFile("nothing.ini"), reason),
              platform::ProfileAccess::Missing);

    if (geteuid() != 0) {
        const std::string file = scratchFile("mode000.ini");
        writeAll(file, "[A]\nx=1\n");
        chmod(file.c_str(), 0);
        EXPECT_TRUE(unreadableFileIsLeftAlone(file));
        chmod(file.c_str(), 0600);
        EXPECT_EQ(readAll(file), "[A]\nx=1\n");
        return;
    }
    // Root reads anything; an ordinary user meets the mode.
    EXPECT_TRUE(testsupport::asOtherUser([] {
        // mkdtemp fills in the X characters in place, so this must be a writable array. The other
        // user gets a folder of its own because it may not be able to write in the scratch folder.
        char folderName[] = "/tmp/vh-profile-XXXXXX";
        if (!mkdtemp(folderName))
            return false;
        const std::string file = std::string(folderName) + "/config.ini";
        writeAll(file, "[A]\nx=1\n");
        chmod(file.c_str(), 0);
        // This runs in a forked child, where a failed EXPECT would not reach the parent's results.
        // The findings are therefore gathered in bools and returned as the exit status.
        const bool ok = unreadableFileIsLeftAlone(file);
        // The owner may change the mode even of a file it cannot read; without this the content
        // could not be compared.
        chmod(file.c_str(), 0600);
        const bool kept = readAll(file) == "[A]\nx=1\n";
        std::remove(file.c_str());
        rmdir(folderName);
        return ok && kept;
    }));
}

// Once found unreadable at start, the file stays untouched for the run, even when it can be
// read again later.
TEST(ProfileIni, ProtectedFileRefusesWritesForTheRun) {
    const std::string file = scratchFile("protected.ini");
    writeAll(file, "[A]\nx=1\n");
    EXPECT_EQ(platform::profileReadOnlyReason(file), "");
    // The file is readable and writable all along, so the refusal below can only come from this
    // call. Nothing here lifts it again, so no other test should write to this name.
    platform::protectProfile(file, "Permission denied");
    EXPECT_EQ(platform::profileReadOnlyReason(file), "Permission denied");
    EXPECT_FALSE(platform::writeProfileString(file, "A", "x", "2"));
    EXPECT_EQ(readAll(file), "[A]\nx=1\n");
}

// A settings file kept elsewhere through a link (dotfiles in a repository) stays a link.
TEST(ProfileIni, SymbolicLinkIsWrittenThrough) {
    const std::string target = scratchFile("real_config.ini");
    const std::string link = scratchFile("linked.ini");
    writeAll(target, "[A]\nx=1\n");
    std::remove(link.c_str());
    // A relative link is resolved from the folder that holds it, so the bare name is enough.
    ASSERT_EQ(symlink("real_config.ini", link.c_str()), 0);
    ASSERT_TRUE(platform::writeProfileString(link, "A", "x", "2"));
    struct stat info {};
    // lstat is needed here; stat would follow the link and describe the target, hiding a link
    // replaced by a plain file.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readAll(target), "[A]\nx=2\n");

    // A link whose target is not there yet: the target is made.
    const std::string dangling = scratchFile("dangling.ini");
    const std::string later = scratchFile("later.ini");
    std::remove(later.c_str());
    ASSERT_EQ(symlink(later.c_str(), dangling.c_str()), 0);
    std::string reason;
    // A link to nothing must count as Missing and not as Unreadable, since an unreadable file
    // refuses the write that follows.
    EXPECT_EQ(platform::profileAccess(dangling, reason), platform::ProfileAccess::Missing);
    ASSERT_TRUE(platform::writeProfileString(dangling, "A", "x", "3"));
    ASSERT_EQ(lstat(dangling.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readAll(later), "[A]\nx=3\n");
}

// A value longer than a read returns comes back cut; writing that back keeps the whole value.
// A real change replaces it.
TEST(ProfileIni, ValueWrittenBackAsReadIsKeptWhole) {
    const std::string file = scratchFile("long.ini");
    // 27 + 242 + 4 = 273 bytes, 14 more than the 259 a read returns.
    const std::string path = "/home/someone/certificates/" + std::string(242, 'c') + ".pem";
    ASSERT_EQ(path.size(), 273u);
    writeAll(file, "[Service]\nCaFile=" + path + "\nQuoted=\"a b\"\n");
    const std::string read = platform::getProfileString(file, "Service", "CaFile");
    ASSERT_EQ(read.size(), platform::kProfileReadLimit);
    // The first two values equal what a read returns, one cut short and one without its quotes, so
    // their lines must stay exactly as they are. The third key is absent and is added at the end
    // of the section.
    const platform::ProfileEntry entries[] = {
        {"Service", "CaFile", read}, {"Service", "Quoted", "a b"}, {"Service", "New", "n"}};
    ASSERT_TRUE(platform::writeProfileEntries(file, entries, 3));
    EXPECT_EQ(readAll(file), "[Service]\nCaFile=" + path + "\nQuoted=\"a b\"\nNew=n\n");
    // This value differs from the cut text a read gives, so it counts as a change and replaces the
    // long path.
    ASSERT_TRUE(platform::writeProfileString(file, "Service", "CaFile", "/etc/ssl/ca.pem"));
    EXPECT_EQ(platform::getProfileString(file, "Service", "CaFile"), "/etc/ssl/ca.pem");
}

// Temporary files of saves that were interrupted are removed at start: ours only, and only
// names of our own temporary form. A user's "config.ini.backup" is theirs.
TEST(ProfileIni, StaleTemporariesOfOursAreRemoved) {
    const std::string folder = scratchFile("stale");
    mkdir(folder.c_str(), 0700);
    const std::string file = folder + "/config.ini";
    writeAll(file, "[A]\nx=1\n");
    for (const char *name : {".config.ini.vh-unsaved-Ab12Cd", ".config.ini.vh-unsaved-zzzzzz"})
        writeAll(folder + "/" + name, "half");
    // Each name misses the temporary form in one way or more: no marker, five or seven characters
    // after it, another file's name, or no leading dot.
    for (const char *name : {"config.ini.backup", "config.ini.Ab12Cd", "config.ini.bak",
                             ".config.ini.vh-unsaved-Ab12C", ".config.ini.vh-unsaved-Ab12Cd7",
                             ".other.ini.vh-unsaved-Ab12Cd", "config.ini.vh-unsaved-Ab12Cd"})
        writeAll(folder + "/" + name, "keep");
    // LinkIt has the six characters the form asks for, so the name is valid and only its being a
    // link protects it.
    ASSERT_EQ(symlink("config.ini", (folder + "/.config.ini.vh-unsaved-LinkIt").c_str()), 0);
    bool foreign = false;
    if (testsupport::canActAsOtherUser()) {
        writeAll(folder + "/.config.ini.vh-unsaved-Foreig", "theirs");
        foreign = chown((folder + "/.config.ini.vh-unsaved-Foreig").c_str(),
                        testsupport::kOtherUser, testsupport::kOtherUser) == 0;
    }
    // Just the two plain files count; the link and the other user's file are neither removed nor
    // counted.
    EXPECT_EQ(platform::removeStaleProfileTemporaries(file), 2);
    struct stat info {};
    EXPECT_NE(stat((folder + "/.config.ini.vh-unsaved-Ab12Cd").c_str(), &info), 0);
    EXPECT_NE(stat((folder + "/.config.ini.vh-unsaved-zzzzzz").c_str(), &info), 0);
    for (const char *name : {"config.ini", "config.ini.backup", "config.ini.Ab12Cd",
                             "config.ini.bak", ".config.ini.vh-unsaved-Ab12C",
                             ".config.ini.vh-unsaved-Ab12Cd7", ".other.ini.vh-unsaved-Ab12Cd",
                             "config.ini.vh-unsaved-Ab12Cd", ".config.ini.vh-unsaved-LinkIt"})
        EXPECT_EQ(lstat((folder + "/" + name).c_str(), &info), 0) << name;
    if (foreign) {
        EXPECT_EQ(stat((folder + "/.config.ini.vh-unsaved-Foreig").c_str(), &info), 0);
    }
}

// A save leaves nothing beside the file but the file, and what it writes is the whole text.
TEST(ProfileIni, SaveLeavesNoTemporaryBehind) {
    const std::string folder = scratchFile("clean-save");
    mkdir(folder.c_str(), 0700);
    const std::string file = folder + "/config.ini";
    // The first save creates the file and the second replaces it, so both ways are checked for
    // leftovers.
    ASSERT_TRUE(platform::writeProfileString(file, "A", "x", "1"));
    ASSERT_TRUE(platform::writeProfileString(file, "A", "y", "2"));
    DIR *dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    EXPECT_EQ(names, std::vector<std::string>{"config.ini"});
    EXPECT_EQ(platform::getProfileString(file, "A", "y"), "2");
}

// Told once, in words for the user, when the file could not be read.
TEST(ProfileIni, UnreadableFileHasANoticeForTheUser) {
    const std::string file = scratchFile("notice.ini");
    // Before the file is protected there is nothing to tell, so the notice is empty. Afterwards it
    // must name both the file and the reason.
    EXPECT_EQ(platform::profileUnreadableNotice(file), "");
    platform::protectProfile(file, "Permission denied");
    const std::string notice = platform::profileUnreadableNotice(file);
    EXPECT_NE(notice.find("Permission denied"), std::string::npos);
    EXPECT_NE(notice.find(file), std::string::npos);
    EXPECT_FALSE(platform::writeProfileString(file, "A", "x", "1"));
}

// Numbers from a hand-edited file never reach an int through undefined behaviour.
TEST(ProfileIni, NumbersBecomeIntsSafely) {
    const struct {
        const char *text;
        int fallback;
        int expected;
    } reals[] = {
        {"1e309", 7, 7},
        {"-1e309", 7, 7},
        {"inf", 7, 7},
        {"-nan", 7, 7},
        {"nan", 7, 7},
        {"37.9", 7, 37},
        {"-37.9", 7, -37},
        {"1e10", 7, INT_MAX},
        {"-1e10", 7, INT_MIN},
        {"2147483647.5", 7, INT_MAX},
        {"", 7, 0},
    };
    for (const auto &c : reals)
        EXPECT_EQ(platform::profileNumberToInt(platform::profileAtof(c.text), c.fallback),
                  c.expected)
            << c.text;
    EXPECT_EQ(platform::profileNumberToInt(static_cast<double>(FLT_MAX), 0), INT_MAX);
    EXPECT_EQ(platform::profileTextToInt("99999999999999999999"), INT_MAX);
    EXPECT_EQ(platform::profileTextToInt("-99999999999999999999"), INT_MIN);
    // 4294967297 is 2^32 + 1, whose low 32 bits are 1; a plain narrowing to int would return that
    // instead of the limit.
    EXPECT_EQ(platform::profileTextToInt("4294967297"), INT_MAX) << "no wrap to 1";
    EXPECT_EQ(platform::profileTextToInt("640.000000"), 640);
}
