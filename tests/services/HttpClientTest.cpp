/*
 * Drives HttpClient against a local test service and compares return codes, failure notices in the
 * log and the requests the service recorded. A service test usually sets switches that shape the
 * reply, builds a client from the service's own settings, makes one call and reads the recorded
 * requests back. The service outlives a single test, so the fixture resets it in SetUp, and loops
 * that count requests reset it again for each row. One predicate separates failure notices from
 * ordinary log entries, so both can be compared exactly. The last two tests call static helpers of
 * the client and need no service.
 */
#include "LogCapture.h"
#include "TestService.h"

#include "services/HttpClient.h"

#include <gtest/gtest.h>

#include <net/if.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using services::FeedbackRequest;
using services::HttpClient;
using services::UpdateOffer;

namespace {

// Handed to the client through setClock, so the timestamp and the token derived from it can be
// compared with constants.
constexpr long long kFixedSecond = 1700000000;
// md5("1700000000" + "T3st#Salt!42"), worked out apart from the client.
constexpr const char *kFixedToken = "e3f5a542c837b1be90dd18b6c049a38b";

// Base of the tests that need the service. A new fixture object is made for each test, but the
// service behind it is the same one, so recorded requests would carry over without the reset in
// SetUp.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so a service that did not start
        // gives this one message instead of a run of misleading mismatches.
        ASSERT_GT(service().httpsPort(), 0) << "the local test service did not start";
        service().reset();
    }
    static TestService &service() { return sharedTestService(); }

    // Builds the JSON object that setSwitches takes. Starting from objectValue makes an empty list
    // an empty object rather than null, and a repeated key keeps its last value.
    static Json::Value switches(std::initializer_list<std::pair<const char *, Json::Value>> list) {
        Json::Value value(Json::objectValue);
        for (const auto &item : list) {
            value[item.first] = item.second;
        }
        return value;
    }

    // Puts a file into the scratch folder and returns its full path. VH_TEST_SCRATCH must be set,
    // because a std::string cannot be built from a null pointer. A file of the same name is
    // overwritten.
    static std::string writeFile(const std::string &name, const std::string &bytes) {
        std::string path = std::string(std::getenv("VH_TEST_SCRATCH")) + "/" + name;
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the path is handed out. Binary mode keeps the bytes as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The single request of the given path, or null.
    Json::Value onlyRequest(const std::string &path) const {
        Json::Value found;
        int count = 0;
        for (const Json::Value &entry : service().received()) {
            if (entry["path"].asString() == path) {
                found = entry;
                ++count;
            }
        }
        // EXPECT is used because ASSERT cannot return from a function that yields a value. The
        // caller goes on with the last match or with null, whose fields read as empty strings, so
        // further mismatches are reported rather than a crash.
        EXPECT_EQ(count, 1) << path;
        return found;
    }
};

// The failure notices the client writes to the log while `work` runs, one per line.
bool isNotice(const std::string &entry) {
    // Whole entries are compared, so an entry that merely contains one of these texts counts as an
    // ordinary one.
    return entry == "Post 失败" || entry == "分销发起异常" || entry == "网络初始化失败";
}

// Works alone or inside a caller's LogCapture. Alone, its capture starts from an empty list;
// nested, it shares the outer list and skips what was already there.
std::string runCollectingNotices(const std::function<void()> &work) {
    LogCapture log;
    // Marks where the entries of work begin, so notices logged earlier under an outer capture are
    // not counted again.
    const std::size_t before = log.entries().size();
    work();
    std::string notices;
    for (std::size_t i = before; i < log.entries().size(); ++i) {
        if (isNotice(log.entries()[i]))
            notices += log.entries()[i] + "\n";
    }
    return notices;
}

// The counterpart of runCollectingNotices: keeps the ordinary entries in their order, so a test
// can compare the rest of the log without the notices.
std::vector<std::string> withoutNotices(const std::vector<std::string> &entries) {
    std::vector<std::string> kept;
    for (const std::string &entry : entries) {
        if (!isNotice(entry))
            kept.push_back(entry);
    }
    return kept;
}

} // namespace

// Each row pairs a service behaviour with its code and its trace in the log. In the status500 row
// the reply's values must be logged while the members stay as they were, so logging must not wait
// for the status to be accepted, but storing must.
TEST_F(ServiceTest, VersionCheckOutcomes) {
    struct Case {
        const char *mode;
        int code;
        const char *console;
        bool logged;
    } cases[] = {
        {"ok", 0, "", true},
        {"http500", -2, "Post 失败\n", false},
        {"status500", -4, "", true},
        {"badjson", -3, "分销发起异常\n", false},
        {"huge", -2, "Post 失败\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        service().setSwitches(switches({{"checkVersion", c.mode},
                                        {"result", 1},
                                        {"first", 0},
                                        {"latestVersion", "1.1.5-beta7"}}));
        HttpClient client(service().clientSettings());
        // Values that no reply here contains, so the failure rows can show that a failed check
        // leaves the previous result untouched.
        client.versionResult = {7, 7};
        client.maxVersion = "before";
        // The outer capture, made before the one inside runCollectingNotices. It drops the entries
        // of the previous row and stays active until the log is compared at the end of the loop
        // body.
        LogCapture log;
        // Not an expected code in any row, so a call that never assigns it cannot pass.
        int code = 99;
        std::string console = runCollectingNotices([&] { code = client.checkVersion(0); });

        EXPECT_EQ(code, c.code);
        EXPECT_EQ(console, c.console);
        if (c.code == 0) {
            EXPECT_EQ(client.versionResult.result, 1);
            EXPECT_EQ(client.versionResult.first, 0);
            EXPECT_EQ(client.maxVersion, "1.1.5-beta7");
        } else {
            EXPECT_EQ(client.versionResult.result, 7);
            EXPECT_EQ(client.versionResult.first, 7);
            EXPECT_EQ(client.maxVersion, "before");
        }
        // Stays empty for rows that log no values, so the comparison below also catches unexpected
        // entries.
        std::vector<std::string> expectedLog;
        if (c.logged) {
            // The offered version reaches the log cut to nine characters.
            expectedLog = {"httpclient:  versionResult.result:  ", "1",
                           "httpclient:  versionResult.first:  ",  "0",
                           "httpclient:  max_version:  ",          "1.1.5-bet"};
        }
        EXPECT_EQ(withoutNotices(log.entries()), expectedLog);
    }
}

TEST_F(ServiceTest, VersionCheckSendsVersionAndAdapterText) {
    HttpClient client(service().clientSettings());
    ASSERT_EQ(client.checkVersion(0), 0);

    std::string mac;
    // The adapter text depends on the machine, so the expected value comes from the same helper;
    // the helper itself is checked against the system in the last test.
    HttpClient::getMacAddress(mac);
    Json::Value request = onlyRequest("/helper/checkVersion.do");
    EXPECT_EQ(request["method"].asString(), "GET");
    EXPECT_EQ(request["scheme"].asString(), "https");
    EXPECT_EQ(request["headers"]["content-type"].asString(),
              "application/x-www-form-urlencoded;charset=UTF-8");
    EXPECT_EQ(request["query"]["version"][0].asString(), "1.1.4");
    // Fatal, because the next line indexes the first element.
    ASSERT_EQ(request["query"]["mac"].size(), 1u);
    EXPECT_EQ(request["query"]["mac"][0].asString(), mac);
    // On a machine without a suitable adapter the text is empty and there is no encoded form to
    // compare.
    if (!mac.empty()) {
        // The text is twelve hex digits and a trailing space. The raw query must carry that space
        // as %20, not as a plus sign: "0A1B2C3D4E5F " becomes mac=0A1B2C3D4E5F%20.
        EXPECT_EQ(request["rawQuery"].asString(), "version=1.1.4&mac=" + mac.substr(0, 12) + "%20");
    }
}

// The rows pin down when the prompt opens: with showAlways set even for result 0, with result 2 or
// 5 whatever first says, and with result 1 when first is 1. So 0/1/0 stays silent and 0/1/1 opens,
// while first alone, as in 0/0/1, is not enough.
TEST_F(ServiceTest, SuccessfulCheckHandsTheOfferToThePrompt) {
    struct Case {
        int showAlways, result, first;
        bool opens;
    } cases[] = {{0, 0, 1, false}, {0, 1, 0, false}, {0, 1, 1, true},
                 {0, 2, 0, true},  {1, 0, 0, true},  {0, 5, 0, true}};
    const std::string notes = "修复了美颜闪烁；新增字幕字体\n第二行";
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.showAlways) + "/" + std::to_string(c.result) + "/" +
                     std::to_string(c.first));
        service().setSwitches(switches({{"result", c.result},
                                        {"first", c.first},
                                        {"latestVersion", "1.2.0"},
                                        {"url", "https://example.invalid/get?v=1.2.0"},
                                        {"content", notes}}));
        HttpClient client(service().clientSettings());
        std::vector<UpdateOffer> offers;
        client.setPromptOpener([&](const UpdateOffer &offer) { offers.push_back(offer); });
        ASSERT_EQ(client.checkVersion(c.showAlways), 0);
        // The notes and the link are stored on the client whether or not the prompt opens.
        EXPECT_EQ(client.content, notes);
        EXPECT_EQ(client.url, "https://example.invalid/get?v=1.2.0");
        // Fatal, because offers[0] is read below; it also catches a prompt opened twice.
        ASSERT_EQ(offers.size(), c.opens ? 1u : 0u);
        if (c.opens) {
            EXPECT_EQ(offers[0].maxVersion, "1.2.0");
            EXPECT_EQ(offers[0].result, c.result);
            EXPECT_EQ(offers[0].content, notes);
            EXPECT_EQ(offers[0].url, "https://example.invalid/get?v=1.2.0");
        }
    }
}

TEST_F(ServiceTest, MissingReplyFieldsReadAsZeroAndEmpty) {
    // The service may leave out fields; a reply of status 200 alone is still a success.
    service().setSwitches(switches({{"checkVersion", "bare"}}));
    HttpClient client(service().clientSettings());
    // Leftovers of an earlier check. Absent fields must overwrite them, or an old offer would look
    // like part of the new reply.
    client.versionResult = {7, 7};
    client.maxVersion = client.url = client.content = "before";
    ASSERT_EQ(client.checkVersion(0), 0);
    EXPECT_EQ(client.versionResult.result, 0);
    EXPECT_EQ(client.versionResult.first, 0);
    EXPECT_EQ(client.maxVersion, "");
    EXPECT_EQ(client.url, "");
    EXPECT_EQ(client.content, "");
}

// Both ways a TLS peer can fail verification. The first row drops the test CA file; the second
// keeps it but connects under a name the certificate lacks. Each must end like any failed
// transfer, with -2 and one notice.
TEST_F(ServiceTest, UntrustedServiceFailsTheCheck) {
    struct Case {
        const char *name;
        std::string host;
        std::string caFile;
    } cases[] = {
        {"certificate from an unknown CA", service().httpsHost(), ""},
        {"name the certificate does not hold", "localhost:" + std::to_string(service().httpsPort()),
         service().caFile()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        services::ServiceSettings settings = service().clientSettings();
        settings.serviceHost = c.host;
        settings.caFile = c.caFile;
        HttpClient client(settings);
        int code = 0;
        std::string console = runCollectingNotices([&] { code = client.checkVersion(1); });
        EXPECT_EQ(code, -2);
        EXPECT_EQ(console, "Post 失败\n");
    }
}

TEST_F(ServiceTest, SlowServiceIsGivenUpAfterTenSeconds) {
    // The delay lies far above the upper bound below, so a client that waited for the reply would
    // fail the test.
    service().setSwitches(switches({{"checkVersion", "slow"}, {"slowSeconds", 30}}));
    HttpClient client(service().clientSettings());
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.checkVersion(0), -2);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound tells a real timeout from a call that failed at once for another reason; the
    // upper one leaves room for a busy machine.
    EXPECT_GE(seconds, 9.5);
    EXPECT_LT(seconds, 13.0);
}

TEST_F(ServiceTest, NoServiceHostFailsAtOnce) {
    services::ServiceSettings settings = service().clientSettings();
    settings.serviceHost.clear();
    HttpClient client(settings);
    auto start = std::chrono::steady_clock::now();
    std::string console = runCollectingNotices([&] {
        EXPECT_EQ(client.checkVersion(1), -2);
        // The picture exists and the upload host is still set, so the empty request list below
        // shows that postFeedback gives up before it uploads anything.
        EXPECT_EQ(client.postFeedback({"qq 1", "text", writeFile("never.png", "png")}), -1);
    });
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    // One notice from each of the two calls.
    EXPECT_EQ(console, "Post 失败\nPost 失败\n");
    EXPECT_TRUE(service().received().empty());
}

TEST_F(ServiceTest, FeedbackSendsExactlyTheFieldsForm) {
    HttpClient client(service().clientSettings());
    client.setClock([] { return kFixedSecond; });
    // Both texts hold characters with a meaning in a form body, such as &, =, + and %. Left
    // unencoded they would split a field or change its value, and the comparison after decoding
    // would fail.
    const std::string contact = "QQ 12345 & mail=a+b@example.com";
    const std::string content = "画面卡顿 & 闪退=严重 100% ?#";
    ASSERT_EQ(client.postFeedback({contact, content, ""}), 0);

    Json::Value request = onlyRequest("/helper/feedback.do");
    EXPECT_EQ(request["method"].asString(), "POST");
    EXPECT_EQ(request["scheme"].asString(), "https");
    EXPECT_EQ(request["headers"]["content-type"].asString(),
              "application/x-www-form-urlencoded;charset=UTF-8");
    Json::Value keys(Json::arrayValue);
    for (const char *key : {"contact", "content", "photo", "os", "ts", "token", "version"}) {
        keys.append(key);
    }
    // Arrays compare element by element, so a missing, additional or reordered key fails.
    EXPECT_EQ(request["formKeys"], keys);
    const Json::Value &form = request["form"];
    EXPECT_EQ(form["contact"].asString(), contact);
    EXPECT_EQ(form["content"].asString(), content);
    // Without a picture the key is still sent, with an empty value.
    EXPECT_EQ(form["photo"].asString(), "");
    EXPECT_EQ(form["os"].asString(), "windows");
    EXPECT_EQ(form["ts"].asString(), "1700000000");
    EXPECT_EQ(form["token"].asString(), kFixedToken);
    EXPECT_EQ(form["version"].asString(), "1.1.4");
}

// The first two rows change contact and text and must give the same token. In the third the
// service holds another salt: the client still sends its own token, and the refusal comes back as
// -1.
TEST_F(ServiceTest, TokenDependsOnlyOnTheSecondAndTheSalt) {
    struct Case {
        const char *serviceSalt;
        FeedbackRequest feedback;
        int code;
    } cases[] = {
        {TestService::kSalt, {"a", "b", ""}, 0},
        {TestService::kSalt, {"其他联系人", "完全不同的内容", ""}, 0},
        {"Other#Salt!1", {"a", "b", ""}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serviceSalt);
        // onlyRequest expects a single feedback request, so those of earlier rows must go first.
        service().reset();
        service().setSwitches(switches({{"salt", c.serviceSalt}}));
        HttpClient client(service().clientSettings());
        client.setClock([] { return kFixedSecond; });
        EXPECT_EQ(client.postFeedback(c.feedback), c.code);
        EXPECT_EQ(onlyRequest("/helper/feedback.do")["form"]["token"].asString(), kFixedToken);
    }
}

// Unlike checkVersion, postFeedback folds these failures into -1, so the notice is what tells them
// apart. A reply that is readable but reports a failed status leaves none.
TEST_F(ServiceTest, FeedbackFailures) {
    struct Case {
        const char *mode;
        const char *console;
    } cases[] = {
        {"http500", "Post 失败\n"},
        {"status500", ""},
        {"badjson", "分销发起异常\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        service().setSwitches(switches({{"feedback", c.mode}}));
        HttpClient client(service().clientSettings());
        int code = 0;
        std::string console = runCollectingNotices([&] {
            code = client.postFeedback({"a", "b", ""});
        });
        EXPECT_EQ(code, -1);
        EXPECT_EQ(console, c.console);
    }
}

TEST_F(ServiceTest, FeedbackWithPicture) {
    // A PNG signature, 3000 zero bytes and a tail: 8 + 3000 + 3 = 3011 bytes. The explicit length,
    // the line-break bytes and the zeros reveal code that treats the file as text or stops at the
    // first zero.
    const std::string picture =
        std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\0') + "end";
    // The space and the non-ASCII characters check that the file name reaches the service
    // unchanged.
    const std::string path = writeFile("截图 1.png", picture);
    struct Case {
        const char *upload;
        bool stored;
        const char *console;
    } cases[] = {
        {"ok", true, ""},
        {"refused", false, ""},
        {"badjson", false, "分销发起异常\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.upload);
        service().reset();
        service().setSwitches(switches({{"upload", c.upload}}));
        HttpClient client(service().clientSettings());
        int code = -9;
        std::string console = runCollectingNotices([&] {
            code = client.postFeedback({"qq", "看图", path});
        });
        // A picture that is not stored never stops the feedback itself.
        EXPECT_EQ(code, 0);
        EXPECT_EQ(console, c.console);

        Json::Value upload = onlyRequest("/ndfs/uploadPhoto.do");
        EXPECT_EQ(upload["scheme"].asString(), "http");
        EXPECT_EQ(upload["form"]["appid"].asString(), "100106");
        EXPECT_EQ(upload["files"]["file"]["filename"].asString(), "截图 1.png");
        EXPECT_EQ(upload["files"]["file"]["type"].asString(), "image/png");
        EXPECT_EQ(upload["files"]["file"]["size"].asInt(), static_cast<int>(picture.size()));
        // The service's digest covers the bytes it received, so equality shows that the content
        // arrived intact, not just its length.
        EXPECT_EQ(upload["files"]["file"]["md5"].asString(), HttpClient::md5Hex(picture));
        // With an Expect header a client may hold the body back until the server answers, so the
        // upload must go out without one.
        EXPECT_FALSE(upload["headers"].isMember("expect"));

        // Ties the two requests together: the address gained by the upload is what the feedback
        // carries, and it is empty when nothing was stored.
        std::string photo = onlyRequest("/helper/feedback.do")["form"]["photo"].asString();
        EXPECT_EQ(photo, client.photoUrl);
        if (c.stored) {
            // rfind with position 0 can match at the start alone, which makes this a prefix test.
            EXPECT_EQ(photo.rfind("http://" + service().httpHost() + "/ndfs/files/", 0), 0u)
                << photo;
        } else {
            EXPECT_EQ(photo, "");
        }
    }
}

// Each row breaks one thing: the file, the host setting or the connection. The file is real in the
// last two rows, so the host must be what fails there.
TEST_F(ServiceTest, UploadFailuresLeaveNoPhoto) {
    struct Case {
        const char *name;
        std::string path;
        std::string uploadHost;
        bool reachesService;
    } cases[] = {
        {"missing file", "/nonexistent/folder/p.png", service().httpHost(), false},
        {"no upload host", writeFile("p.jpg", "jpg"), "", false},
        {"nothing listening", writeFile("p.jpg", "jpg"), "127.0.0.1:1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        services::ServiceSettings settings = service().clientSettings();
        settings.uploadHost = c.uploadHost;
        HttpClient client(settings);
        // The address of an earlier picture. It must be cleared on failure, or it could be taken
        // for the picture that was not uploaded.
        client.photoUrl = "http://old/picture.png";
        EXPECT_EQ(client.uploadPhoto(c.path), -1);
        EXPECT_EQ(client.photoUrl, "");
        EXPECT_TRUE(service().received().empty());
    }
}

TEST_F(ServiceTest, StalledUploadIsGivenUp) {
    service().setSwitches(switches({{"upload", "slow"}, {"slowSeconds", 30}}));
    HttpClient client(service().clientSettings());
    // Shortens the stall limit so the test need not wait for the normal one; the service would
    // hold its reply for 30 seconds.
    client.setUploadStallSeconds(1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.uploadPhoto(writeFile("slow.png", "png")), -1);
    // The transfer rate is averaged over a few seconds, so the stall shows a little late.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              10.0);
}

// The lengths matter as well as the texts. MD5 works on 64-byte blocks: the 62-character input
// leaves no room for padding and length in its first block, and the 80-character one fills more
// than a block by itself.
TEST(HttpClientTest, Md5MatchesTheReferenceDigests) {
    struct Case {
        const char *input;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HttpClient::md5Hex(c.input), c.digest) << c.input;
    }
    // The explicit length keeps the zero byte and the b after it. As a plain C string, like the
    // inputs in the table, it would end after the a.
    EXPECT_EQ(HttpClient::md5Hex(std::string("a\0b", 3)), "70350f6027bce3713f6b76473084309b");
}

TEST(HttpClientTest, AdapterTextIsTheFirstHardwareAddress) {
    // What the system lists: the non-loopback interfaces with a six-byte, non-zero address, in
    // interface-index order.
    std::map<int, std::string> addresses;
    for (const auto &entry : std::filesystem::directory_iterator("/sys/class/net")) {
        auto read = [&](const char *name) {
            std::ifstream in(entry.path() / name);
            std::string value;
            in >> value;
            return value;
        };
        std::string address = read("address");
        // The flags are hexadecimal text, and base 16 accepts the 0x prefix. A loopback interface
        // showing 0x9 has the 0x8 bit of IFF_LOOPBACK set and is skipped.
        if ((std::stoul(read("flags"), nullptr, 16) & IFF_LOOPBACK) != 0 ||
            read("addr_len") != "6" || address == "00:00:00:00:00:00") {
            continue;
        }
        std::string plain;
        for (char ch : address) {
            if (ch != ':') {
                // The cast matters because toupper is undefined for negative char values. An
                // address 0a:1b:2c:3d:4e:5f ends up as 0A1B2C3D4E5F, and a space is added below.
                plain += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            }
        }
        addresses[std::stoi(read("ifindex"))] = plain + " ";
    }

    // Old text in the output must be replaced on success and emptied on failure.
    std::string text = "stale";
    int code = HttpClient::getMacAddress(text);
    if (addresses.empty()) {
        EXPECT_EQ(code, -1);
        EXPECT_EQ(text, "");
        return;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, addresses.begin()->second);
}
