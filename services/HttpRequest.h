#pragma once
// One transfer: created and released inside a single client operation.
#include <curl/curl.h>

#include <string>

namespace services {

struct HttpRequest {
    HttpRequest() = default;
    ~HttpRequest();
    HttpRequest(const HttpRequest &) = delete;
    HttpRequest &operator=(const HttpRequest &) = delete;

    CURL *handle = nullptr;
    curl_slist *headers = nullptr;
    std::string url;
    std::string postBody;
    // Everything received, whatever the status; refused beyond kReplyLimit bytes.
    std::string rawReply;
    // The reply the operation accepted (status 200), up to its first NUL byte.
    std::string replyText;

    // Replies are small JSON documents; anything larger is not the service talking.
    static constexpr std::size_t kReplyLimit = 1024 * 1024;

    // libcurl write callback appending to the std::string given as user data.
    static std::size_t appendReply(char *data, std::size_t size, std::size_t count, void *reply);
};

} // namespace services
