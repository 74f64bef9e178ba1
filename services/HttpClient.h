#pragma once
// Blocking client of the online service: the version check, the feedback picture upload and the
// feedback post. One object per use; every operation runs on the calling thread and releases
// its transfer before returning.
#include "services/HttpRequest.h"
#include "services/ServiceSettings.h"

#include <functional>
#include <memory>
#include <string>

namespace services {

struct VersionResult {
    int result = 0;
    int first = 0;
};

// What the update prompt is built from, in the order the prompt takes it.
struct UpdateOffer {
    std::string maxVersion;
    int result = 0;
    std::string content;
    std::string url;
};

struct FeedbackRequest {
    std::string contact;     // UTF-8
    std::string content;     // UTF-8
    std::string picturePath; // empty when no picture is attached
};

class HttpClient {
public:
    static constexpr const char *kClientVersion = "1.1.4";
    static constexpr const char *kOsName = "windows";
    static constexpr const char *kUploadAppId = "100106";
    static constexpr long kTimeoutSeconds = 10;

    // Reads the service settings from the program's config.ini.
    HttpClient();
    explicit HttpClient(ServiceSettings settings);

    int createRequest(std::unique_ptr<HttpRequest> &request);
    int httpGet(HttpRequest &request);
    int httpPost(HttpRequest &request);

    // 0 success, -1 no request, -2 transfer failed or status not 200, -3 reply not JSON,
    // -4 the service's "status" was not 200.
    int checkVersion(int showAlways);
    int uploadPhoto(const std::string &path);
    int postFeedback(const FeedbackRequest &request);

    // Twelve upper-case hex digits and a blank, from the first non-loopback interface with a
    // hardware address; empty (and -1) when there is none.
    static int getMacAddress(std::string &text);
    static std::string md5Hex(const std::string &bytes);

    // Called when a successful check decides that the update prompt opens.
    void setPromptOpener(std::function<void(const UpdateOffer &)> opener);
    // Seconds since 1970-01-01 UTC used for the feedback token; the system clock by default.
    void setClock(std::function<long long()> clock);
    // A picture upload that moves less than one byte per second for this long is given up.
    void setUploadStallSeconds(long seconds);

    const ServiceSettings &settings() const { return m_settings; }

    VersionResult versionResult;
    std::string maxVersion;
    std::string url;
    std::string content;
    std::string photoUrl;

private:
    int perform(HttpRequest &request);

    ServiceSettings m_settings;
    std::function<void(const UpdateOffer &)> m_promptOpener;
    std::function<long long()> m_clock;
    long m_uploadStallSeconds = 30;
};

} // namespace services
