/*
 * Checks when the version check opens its prompt, which update number it reports, and how a whole
 * startup check behaves with and without a host. The first two tests are tables over static
 * functions. The third runs the check through an HttpClient against the shared test service and
 * judges it by return value, prompt count and captured log.
 */
#include "LogCapture.h"
#include "TestService.h"

#include "services/HttpClient.h"
#include "services/VersionCheck.h"

#include <gtest/gtest.h>

using services::HttpClient;
using services::VersionCheck;

// With showAlways 0, result 0 stays silent, result 1 opens only when first is not 0 (-3 counts
// too), and the other listed results open regardless of first. With showAlways 1 every row opens.
TEST(VersionCheckTest, WhenThePromptOpens) {
    struct Case {
        int showAlways, result, first;
        bool opens;
    } cases[] = {
        {0, 0, 0, false}, {0, 0, 1, false}, {0, 1, 0, false}, {0, 1, 1, true},  {0, 1, -3, true},
        {0, 2, 0, true},  {0, 2, 1, true},  {0, 3, 0, true},  {0, -1, 0, true}, {1, 0, 0, true},
        {1, 0, 1, true},  {1, 1, 0, true},  {1, 1, 1, true},  {1, 2, 0, true},  {1, 7, 0, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VersionCheck::opensPrompt(c.showAlways, c.result, c.first), c.opens)
            << c.showAlways << " " << c.result << " " << c.first;
    }
}

// Code 0 passes the result through, even 9; the negative codes give 0 whatever the result says.
TEST(VersionCheckTest, NeedUpdateIsTheResultOfASuccessfulCheckOnly) {
    struct Case {
        int code, result, needUpdate;
    } cases[] = {{0, 0, 0},  {0, 1, 1},  {0, 2, 2},  {0, 9, 9},
                 {-1, 1, 0}, {-2, 2, 0}, {-3, 1, 0}, {-4, 1, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(VersionCheck::needUpdate(c.code, c.result), c.needUpdate) << c.code;
    }
}

TEST(VersionCheckTest, StartupCheck) {
    TestService &service = sharedTestService();
    ASSERT_GT(service.httpsPort(), 0) << "the local test service did not start";
    struct Case {
        const char *name;
        bool online;
        int needUpdate;
        const char *code;
    } cases[] = {
        // A newer version the service does not push: silent, but the update mark shows.
        {"result 1, first 0", true, 1, "0"},
        {"offline", false, 0, "-2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        Json::Value switches;
        switches["result"] = 1;
        switches["first"] = 0;
        service.setSwitches(switches);
        services::ServiceSettings settings = service.clientSettings();
        if (!c.online) {
            // The switches still say result 1, so the expected 0 and code -2 come from the missing
            // host alone.
            settings.serviceHost.clear();
        }
        HttpClient client(settings);
        int prompts = 0;
        client.setPromptOpener([&](const services::UpdateOffer &) { ++prompts; });
        LogCapture log;
        EXPECT_EQ(VersionCheck::startupCheck(client), c.needUpdate);
        EXPECT_EQ(prompts, 0);
        // One first line plus three last ones; the size check also keeps end() - 3 inside the
        // list. Lines between them are not compared.
        ASSERT_GE(log.entries().size(), 4u);
        EXPECT_EQ(log.entries().front(), "start check version");
        std::vector<std::string> tail(log.entries().end() - 3, log.entries().end());
        EXPECT_EQ(tail, (std::vector<std::string>{"main_widget , line40 , check_version_result",
                                                  c.code, "stop check version"}));
    }
}
