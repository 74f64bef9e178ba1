#include "services/HttpRequest.h"

#include <curl/curl.h>

namespace services {

HttpRequest::~HttpRequest() {
    if (handle != nullptr) {
        curl_easy_cleanup(handle);
    }
    if (headers != nullptr) {
        curl_slist_free_all(headers);
    }
}

std::size_t HttpRequest::appendReply(char *data, std::size_t size, std::size_t count, void *reply) {
    std::string *text = static_cast<std::string *>(reply);
    std::size_t bytes = size * count;
    if (bytes > kReplyLimit - text->size()) {
        // A short count makes libcurl end the transfer with a write error.
        return 0;
    }
    try {
        text->append(data, bytes);
    } catch (...) {
        return 0;
    }
    return bytes;
}

} // namespace services
