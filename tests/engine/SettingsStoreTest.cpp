// The settings file as the engine creates, loads and saves it.
#include "EngineTestSupport.h"

#include "platform/ProfileIni.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

using namespace enginetest;

namespace {

// Cam B is given number 2 but is second in the list, which lets the tests tell a list position
// from that number.
const std::string kTwoCameras =
    cameraText(0, "Cam A", {"640x480 30 15", "1280x720 15", "320x240 30"}) +
    cameraText(2, "Cam B", {"800x600 15", "320x240 30"});
// 640x480 is deliberately the second entry, so falling back to it differs from taking the first
// size.
const std::string kNoLargeCamera = cameraText(0, "Cam B", {"800x600 15", "640x480 30 15"});

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the folder too, since SetUp removes it, and replaces the whole file: keys not in the
// content are absent for the next session.
void writeConfig(const std::string &content) {
    std::filesystem::create_directories(std::filesystem::path(configFilePath()).parent_path());
    std::ofstream(configFilePath(), std::ios::binary) << content;
}

// Reads the file directly and not through a session, so a check sees what was stored and not what
// is held in memory.
std::string value(const char *section, const char *key) {
    return platform::getProfileString(configFilePath(), section, key);
}

// Each test starts without a settings file, which is what makes the next session a first run
// unless writeConfig() comes before it.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove_all(homeFolder() + "/.config"); }
};

} // namespace

TEST_F(SettingsStore, FirstStartWritesEveryKeyInTheStoredFormat) {
    auto session = makeSession(replay(kTwoCameras));
    EXPECT_TRUE(session->settings().firstRun());
    EXPECT_TRUE(session->settings().welcomeWanted());
    EXPECT_EQ(session->sources().chosenCameraName().toStdString(), "Cam A");
    EXPECT_EQ(session->sources().chosenSize().width(), 640);
    EXPECT_EQ(session->effectState().filter(), "slowlived");
    // Nothing has called saveSettings() yet, so creating the session alone must write the file.
    // The comparison is byte for byte: section order, key spelling such as "Caputure", and numbers
    // with six decimals are all part of the format that existing files use.
    EXPECT_EQ(readAll(configFilePath()),
              "[Caputure]\nCapName=Cam A\nCapOutWidth=640.000000\nCapOutHeight=480.000000\n"
              "[Version]\nversion=1.140000\n"
              "[Beauty]\ncolor_level=0.000000\nblur_level=0.000000\ncheek_thinning=0.000000\n"
              "eye_enlarging=0.000000\nfilter=slowlived\nheadIndex=0.000000\n"
              "[Zimu]\nzimu_pos_index=0.000000\nzimu_alpha_index=0.000000\n"
              "zimu_font_index=0.000000\nzimu_size_index=0.000000\nzimu_color_b=0.000000\n"
              "zimu_color_g=0.000000\nzimu_color_r=0.000000\nzimu_bkcolor_b=255.000000\n"
              "zimu_bkcolor_g=255.000000\nzimu_bkcolor_r=255.000000\n"
              "zimu_direct_index=0.000000\nzimu_text=欢迎来到我的直播间！\n"
              "[Studio]\nSubtitleOn=0.000000\nMirrorBoth=0.000000\nMirrorLeftRight=0.000000\n"
              "MirrorUpDown=0.000000\nIdlePicture=\nWindowX=-1.000000\nWindowY=-1.000000\n"
              "SlidePictures=\nSoundVolume=500.000000\nPendants=\nPendantPlaces=\n");
}

TEST_F(SettingsStore, VersionDecidesTheWelcomeAndIsRewritten) {
    // Only the current version suppresses the welcome; an older one, a missing line and an
    // unreadable value all bring it up.
    const struct {
        const char *versionLine;
        int showWelcome;
    } cases[] = {{"version=1.140000\n", 0}, {"version=1.130000\n", 1}, {"", 1}, {"version=x\n", 1}};
    for (const auto &c : cases) {
        writeConfig(std::string("[Version]\n") + c.versionLine);
        auto session = makeSession(replay(kTwoCameras));
        // A first run means there was no file, so a file without a version line still doesn't
        // count as one.
        EXPECT_FALSE(session->settings().firstRun()) << c.versionLine;
        EXPECT_EQ(session->settings().welcomeWanted(), c.showWelcome != 0) << c.versionLine;
        // Written during start, without a save, so the welcome is due only once per version.
        EXPECT_EQ(value("Version", "version"), "1.140000");
    }
}

TEST_F(SettingsStore, CameraAndSizeChoiceFollowTheCamerasPresent) {
    writeConfig("[Caputure]\nCapName=Cam B\nCapOutWidth=800.000000\nCapOutHeight=600.000000\n");
    {
        auto session = makeSession(replay(kTwoCameras));
        // The position in the camera list, not the number 2 given to Cam B in kTwoCameras.
        EXPECT_EQ(session->sources().chosenCamera(), 1);
        EXPECT_EQ(session->sources().chosenCameraName().toStdString(), "Cam B");
        EXPECT_EQ(session->sources().chosenSize().width(), 800);
    }
    writeConfig("[Caputure]\nCapName=Gone Cam\nCapOutWidth=1280.000000\nCapOutHeight=720.000000\n");
    {
        auto session = makeSession(replay(kTwoCameras));
        // An unknown camera name falls back to the first camera, but the stored size is still
        // looked up there: 1280x720 is Cam A's second entry, hence index 1 below.
        EXPECT_EQ(session->sources().chosenCamera(), 0);
        EXPECT_EQ(session->sources().chosenCameraName().toStdString(), "Cam A");
        EXPECT_EQ(session->sources().chosenSize().width(), 1280);
        EXPECT_EQ(session->sources().chosenSize().height(), 720);
        EXPECT_EQ(session->sources().chosenSizeIndex(), 1);
        session->settings().saveSettings();
        // Once a camera is in use, a save replaces the stale name with it.
        EXPECT_EQ(value("Caputure", "CapName"), "Cam A");
    }
    // A camera without 1280 x 720 falls back to its 640 x 480 entry.
    writeConfig("[Caputure]\nCapName=Cam B\nCapOutWidth=1280.000000\nCapOutHeight=720.000000\n");
    auto session = makeSession(replay(kNoLargeCamera));
    EXPECT_EQ(session->sources().chosenSize().width(), 640);
    EXPECT_EQ(session->sources().chosenSize().height(), 480);
    // The fallback goes by size and not by position: index 0 would be 800x600.
    EXPECT_EQ(session->sources().chosenSizeIndex(), 1);
}

// With no camera the session runs on 640x480, but that stand-by size must not reach the file.
// Otherwise one start with the camera unplugged would wipe the user's choice of Cam A at 1280x720.
TEST_F(SettingsStore, NoCameraKeepsTheStoredChoice) {
    writeConfig("[Caputure]\nCapName=Cam A\nCapOutWidth=1280.000000\nCapOutHeight=720.000000\n"
                "[Version]\nversion=1.140000\n");
    auto session = makeSession(replay(""));
    EXPECT_EQ(session->sources().chosenSize().width(), 640);
    EXPECT_EQ(session->sources().chosenSize().height(), 480);
    EXPECT_EQ(session->sources().startCamera(), -1);
    session->settings().saveSettings();
    EXPECT_EQ(value("Caputure", "CapName"), "Cam A");
    EXPECT_EQ(value("Caputure", "CapOutWidth"), "1280.000000");
    EXPECT_EQ(value("Caputure", "CapOutHeight"), "720.000000");
}

// The first session is closed at the end of its block, so the second can only get its values from
// the file.
TEST_F(SettingsStore, ValuesSurviveASaveAndTheNextLoad) {
    writeConfig("[Version]\nversion=1.140000\n[Beauty]\ncolor_level=37.900000\nfilter=pink\n");
    {
        auto session = makeSession(replay(kTwoCameras));
        EffectState &effects = session->effectState();
        // The fraction is cut off, not rounded: 37.9 loads as 37, and the save below writes
        // 37.000000.
        EXPECT_EQ(effects.beautyLevel(BeautyLevel::Whitening), 37);
        effects.setBeautyLevel(BeautyLevel::Smoothing, 250);
        effects.setSubtitleText("主播在线，欢迎点关注 & 互动");
        effects.setSubtitleColour(QColor(3, 2, 1));
        effects.setProp(5);
        session->settings().saveSettings();
    }
    EXPECT_EQ(value("Beauty", "color_level"), "37.000000");
    EXPECT_EQ(value("Beauty", "blur_level"), "250.000000");
    EXPECT_EQ(value("Beauty", "filter"), "pink");
    auto session = makeSession(replay(kTwoCameras));
    EXPECT_EQ(session->effectState().filter(), "pink");
    EXPECT_EQ(session->effectState().subtitle().subtitleText(), "主播在线，欢迎点关注 & 互动");
    // QColor(3, 2, 1) has red 3, so a swap of red and blue on the way through the file would give
    // 1 here.
    EXPECT_EQ(session->effectState().subtitle().zimu_color_r, 3);
    EXPECT_EQ(session->effectState().prop(), 5);
}

// Turning the filter off is a choice the next start keeps: the file names no filter.
TEST_F(SettingsStore, NoFilterIsStoredAsAnEmptyName) {
    writeConfig("[Version]\nversion=1.140000\n[Beauty]\nfilter=pink\n");
    {
        auto session = makeSession(replay(kTwoCameras));
        session->effectState().removeFilter("pink");
        session->settings().saveSettings();
    }
    EXPECT_EQ(value("Beauty", "filter"), "");
    // An empty filter name must be told apart from a first start, which would choose "slowlived".
    auto session = makeSession(replay(kTwoCameras));
    EXPECT_EQ(session->effectState().filter(), "");
}

// Section and key names match in any letter case, numbers that don't parse read as 0, and overlong
// text is cut to what its field holds instead of being rejected.
TEST_F(SettingsStore, HandEditedFilesLoadWithoutLoss) {
    std::string longText;
    for (int i = 0; i < 90; ++i)
        longText += "欢"; // 270 bytes: more than the subtitle holds
    const std::string longFilter(300, 'f');
    writeConfig(
        "[version]\nVERSION=1.14\n[beauty]\nColor_Level=abc\nheadIndex=99\nfilter=" + longFilter +
        "\n[Zimu]\nzimu_size_index=x7\nzimu_pos_index=-4\nzimu_text=" + longText + "\n");
    auto session = makeSession(replay(kTwoCameras));
    // "1.14" counts as the current version although the engine writes 1.140000, so the comparison
    // is by number and not by text.
    EXPECT_FALSE(session->settings().welcomeWanted());
    EXPECT_EQ(session->effectState().beautyLevel(BeautyLevel::Whitening), 0);
    // Unusual indexes such as 99 here and -4 below are kept as read, not reset to 0.
    EXPECT_EQ(session->effectState().prop(), 99);
    // 300 characters go in and the first 259 remain.
    EXPECT_EQ(session->effectState().filter(), longFilter.substr(0, 259));
    const SubtitleSettings subtitle = session->effectState().subtitle();
    EXPECT_EQ(subtitle.zimu_size_index, 0);
    EXPECT_EQ(subtitle.zimu_pos_index, -4);
    const std::string text = subtitle.subtitleText();
    // The exact cut is left open: the text must be an unchanged beginning of the original and hold
    // at least 195 bytes, which is 65 of these three-byte characters.
    EXPECT_EQ(text, longText.substr(0, text.size()));
    EXPECT_GE(text.size(), 195u);
    session->settings().saveSettings();
    EXPECT_EQ(value("beauty", "filter"), longFilter.substr(0, 259));

    // A file with no sections at all reads as all-empty.
    writeConfig("garbage without sections\n=\n[\n");
    auto second = makeSession(replay(kTwoCameras));
    EXPECT_EQ(second->sources().chosenCameraName().toStdString(), "Cam A");
    EXPECT_TRUE(second->settings().welcomeWanted());
    // A filter counts as set even though its name is empty, so hasFilter() can't be replaced by a
    // test for an empty name.
    EXPECT_TRUE(second->effectState().hasFilter());
    EXPECT_TRUE(second->effectState().filter().empty());
}

// What the studio keeps beyond the long-standing keys: the subtitle switch, the mirror, the
// idle picture and the window's place; a file without them gives the fresh values.
TEST_F(SettingsStore, StudioChoicesSurviveARestart) {
    const std::string idle = homeFolder() + "/idle.png";
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    // The picture has to exist as a real image, since setIdlePicture() is expected to accept it
    // with 0 further down.
    ASSERT_TRUE(picture.save(QString::fromStdString(idle)));
    {
        auto session = makeSession(replay(kTwoCameras));
        EXPECT_FALSE(session->effectState().subtitleOn());
        // (-1, -1) stands for a window place that was never stored.
        EXPECT_EQ(session->settings().windowPosition(), QPoint(-1, -1));
        session->effectState().setSubtitleOn(true);
        MirrorFlags mirror;
        mirror.hflip = true;
        session->effectState().setMirror(mirror);
        ASSERT_EQ(session->sources().setIdlePicture(QString::fromStdString(idle)), 0);
        session->settings().setWindowPosition(QPoint(120, 80));
        // The whole list shares one key, so "|", "%" and non-ASCII characters in a path must not
        // be mistaken for separators or escapes.
        session->settings().setSlidePictures({"/pictures/a|b.png", "/图片/100%.jpg"});
        session->settings().setSoundVolume(730);
        // Shown in this order; one moved in the 640 x 480 set, one shown and taken away again.
        session->effectState().showPendant(3, false);
        session->effectState().showPendant(1, false);
        session->effectState().showPendant(5, false);
        session->effectState().hidePendant(5);
        session->effectState().movePendant(1, false, 400, 250);
        session->settings().saveSettings();
    }
    EXPECT_EQ(value("Studio", "SubtitleOn"), "1.000000");
    EXPECT_EQ(value("Studio", "IdlePicture"), idle);
    // The order of showing is kept, 3 before 1, and the hidden pendant 5 is gone.
    EXPECT_EQ(value("Studio", "Pendants"), "3,1");
    // Pendant 1, set 0 for the false argument, then x 400 and y 250. Pendant 3 was never moved and
    // so has no entry.
    EXPECT_EQ(value("Studio", "PendantPlaces"), "1:0:400:250");
    {
        auto session = makeSession(replay(kTwoCameras));
        EXPECT_TRUE(session->effectState().subtitleOn());
        EXPECT_TRUE(session->effectState().mirror().hflip);
        EXPECT_FALSE(session->effectState().mirror().vflip);
        EXPECT_EQ(session->sources().idlePicture().toStdString(), idle);
        EXPECT_EQ(session->settings().windowPosition(), QPoint(120, 80));
        EXPECT_EQ(session->settings().slidePictures(),
                  QStringList({"/pictures/a|b.png", QString::fromUtf8("/图片/100%.jpg")}));
        EXPECT_EQ(session->settings().soundVolume(), 730);
        EXPECT_EQ(session->effectState().pendantsOnAir(), (std::vector<int>{3, 1}));
        // The snapshot holds an unordered view of the same pendants; the order on air comes only
        // from pendantsOnAir().
        EXPECT_EQ(session->effectState().snapshot().shownPendants, (std::set<int>{1, 3}));
        const PendantDefinitions::Definition moved =
            session->effectState().pendantDefinition(1, false);
        EXPECT_EQ(moved.at("pos_x"), "400");
        EXPECT_EQ(moved.at("pos_y"), "250");
        // A move in one set leaves the other at its built-in place.
        EXPECT_EQ(session->effectState().pendantDefinition(1, true),
                  PendantDefinitions().definition(1, true));
    }
    // A picture gone since leaves the built-in one.
    std::filesystem::remove(idle);
    // The file still names the deleted picture, so this start has to notice that it is gone.
    auto session = makeSession(replay(kTwoCameras));
    EXPECT_EQ(session->sources().idlePicture(), QString(".//guajian//left_bg.png"));
}

// Hand-edited pendant keys: what reads as a pendant comes back, the rest is skipped.
TEST_F(SettingsStore, PendantKeysEditedByHand) {
    // Row by row: a repeated pendant counts once; unknown numbers, text and empty items are
    // skipped, and a place with three fields is ignored, leaving the built-in 235; at most three
    // pendants are kept, x 5000 is limited to 1000, and places for pendant 7 or set 2 are dropped;
    // a number too large for an int voids its entry.
    const struct {
        const char *pendants;
        const char *places;
        std::vector<int> shown;
        int posX; // of pendant 2 in the 640 x 480 set
    } cases[] = {
        {"2,2,0", "2:0:100:100", {2, 0}, 100},
        {"9,-1,x,,4", "2:0:100", {4}, 235},
        {"0,1,2,3,4", "2:0:5000:-7;7:0:1:1;2:2:1:1", {0, 1, 2}, 1000},
        {"", "2:0:99999999999:1;garbage", {}, 235},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pendants);
        // SetUp runs once per test and not per row, so the loop clears the folder itself.
        std::filesystem::remove_all(homeFolder() + "/.config");
        // Writes a complete file first. This session is gone by the end of the statement, so it
        // can't overwrite the keys edited next.
        makeSession(replay(kTwoCameras))->settings().saveSettings();
        platform::writeProfileString(configFilePath(), "Studio", "Pendants", c.pendants);
        platform::writeProfileString(configFilePath(), "Studio", "PendantPlaces", c.places);
        auto session = makeSession(replay(kTwoCameras));
        EXPECT_EQ(session->effectState().pendantsOnAir(), c.shown);
        EXPECT_EQ(session->effectState().pendantDefinition(2, false).at("pos_x"),
                  std::to_string(c.posX));
    }
}

int main(int argc, char **argv) {
    // Qt takes its own arguments out of argc and argv first, and GoogleTest then reads the rest.
    // The object has to outlive all the tests, as the sessions and images rely on it.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
