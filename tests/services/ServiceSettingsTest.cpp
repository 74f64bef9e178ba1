/*
 * Checks how ServiceSettings loads its ini section and which host and salt spellings it accepts.
 * The load tests prepare a path in the scratch folder, call load and then look at both the
 * returned settings and the file, because load may write to it. The last two tests call the
 * validators directly.
 */
#include "services/ServiceSettings.h"

#include "platform/ProfileIni.h"
#include "tests/services/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using services::ServiceSettings;

namespace {

// Builds a path without creating anything. VH_TEST_SCRATCH must be set, as in the client tests.
std::string scratchFile(const std::string &name) {
    return std::string(std::getenv("VH_TEST_SCRATCH")) + "/" + name;
}

// Reads in binary mode, so two results can be compared byte for byte.
std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(ServiceSettingsTest, DefaultSaltIsWrittenIntoAnExistingFile) {
    const std::string file = scratchFile("existing.ini");
    // The unnamed stream closes at the end of the statement, so load sees the complete text.
    std::ofstream(file)
        << "[Caputure]\nCapName=USB Camera\n[Service]\nServiceHost=svc.example.com\n";

    ServiceSettings settings = ServiceSettings::load(file);
    EXPECT_EQ(settings.serviceHost, "svc.example.com");
    EXPECT_EQ(settings.uploadHost, "");
    EXPECT_EQ(settings.tokenSalt, ServiceSettings::kDefaultTokenSalt);
    // The default must pass the check itself, since load drops a stored salt that fails it.
    EXPECT_TRUE(ServiceSettings::isValidSalt(ServiceSettings::kDefaultTokenSalt));

    EXPECT_EQ(platform::getProfileString(file, "Service", "TokenSalt"),
              ServiceSettings::kDefaultTokenSalt);
    // Writing the salt must leave other sections and existing values alone.
    EXPECT_EQ(platform::getProfileString(file, "Caputure", "CapName"), "USB Camera");
    EXPECT_EQ(platform::getProfileString(file, "Service", "ServiceHost"), "svc.example.com");
    // Absent keys are added too, although they have no value yet.
    EXPECT_NE(readAll(file).find("UploadHost="), std::string::npos);
    EXPECT_NE(readAll(file).find("CaFile="), std::string::npos);

    // A second read finds everything in place and leaves the file alone.
    const std::string before = readAll(file);
    ServiceSettings again = ServiceSettings::load(file);
    EXPECT_EQ(again.tokenSalt, ServiceSettings::kDefaultTokenSalt);
    EXPECT_EQ(readAll(file), before);
}

TEST(ServiceSettingsTest, MissingFileIsNotCreated) {
    // The settings store tells a first run by the file's absence.
    const std::string file = scratchFile("absent/config.ini");
    ServiceSettings settings = ServiceSettings::load(file);
    EXPECT_EQ(settings.tokenSalt, ServiceSettings::kDefaultTokenSalt);
    EXPECT_EQ(settings.serviceHost, "");
    EXPECT_FALSE(std::ifstream(file).good());
}

TEST(ServiceSettingsTest, ValuesThatCannotBeUsedAreDropped) {
    const std::string file = scratchFile("bad.ini");
    // Section and key are in lower case on purpose. The warning about ServiceHost expected below
    // shows that the value was found and then refused.
    std::ofstream(file)
        << "[service]\nservicehost=evil.example.com/steal?x=\n"
           "UploadHost=pics.example.com:8080\nTokenSalt=short\nCaFile=/etc/ca.pem\n";
    LogCapture log;
    ServiceSettings settings = ServiceSettings::load(file);
    std::string console;
    for (const std::string &entry : log.entries())
        console += entry + "\n";
    EXPECT_EQ(settings.serviceHost, "");
    // Values are judged one by one, so the bad host and salt do not take the good ones with them.
    EXPECT_EQ(settings.uploadHost, "pics.example.com:8080");
    // A bad salt becomes empty, whereas a missing one gets the default.
    EXPECT_EQ(settings.tokenSalt, "");
    EXPECT_EQ(settings.caFile, "/etc/ca.pem");
    EXPECT_NE(console.find("ServiceHost"), std::string::npos);
    EXPECT_NE(console.find("TokenSalt"), std::string::npos);
    EXPECT_EQ(console.find("short"), std::string::npos) << "the salt must not be printed";
    // The user's own values stay in the file to be corrected.
    EXPECT_EQ(platform::getProfileString(file, "Service", "TokenSalt"), "short");
}

// Ports 0 and 65536 fall just outside the valid range. An IPv6 address needs both brackets, with
// nothing but a port after them.
TEST(ServiceSettingsTest, HostSpelling) {
    struct Case {
        const char *host;
        bool valid;
    } cases[] = {
        {"service.example.com", true},
        {"127.0.0.1:8443", true},
        {"[::1]:443", true},
        {"[2001:db8::7]", true},
        {"my-host", true},
        {"", false},
        {"host:", false},
        {"host:0", false},
        {"host:65536", false},
        {"host:80x", false},
        {"a b", false},
        {"user@host", false},
        {"host/path", false},
        {"host?x=1", false},
        {"host#frag", false},
        {".host", false},
        {"[::1", false},
        {"[::1]x", false},
        {"https://host", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ServiceSettings::isValidHost(c.host), c.valid) << c.host;
    }
}

// A salt has exactly twelve visible ASCII characters, so 11 and 13 fail. The last row is ten
// letters plus a two-byte character: twelve bytes, refused for their values rather than their
// number.
TEST(ServiceSettingsTest, SaltSpelling) {
    struct Case {
        const char *salt;
        bool valid;
    } cases[] = {
        {"Vr7$kQ2!xN9@", true},        {"abcdefghijkl", true},   {"abcdefghijk", false},
        {"abcdefghijklm", false},      {"abcdef ghijkl", false}, {"abcdefghijk\t", false},
        {"abcdefghij\xc3\xa9", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ServiceSettings::isValidSalt(c.salt), c.valid) << c.salt;
    }
}
