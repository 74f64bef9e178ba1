/*
 * Runs blocking exchanges with the service over libcurl: a version query, a picture upload and a
 * feedback post that carries the uploaded picture's address. The query and the post share one
 * path: createRequest prepares a handle, the operation fills in URL and body, perform runs the
 * transfer and accepts a status 200 reply, and JsonReply reads the fields. The upload builds its
 * own handle, with another scheme and other time limits. Results land in public members, to be
 * read after the operation has returned 0, and photoUrl is how the upload hands its result to the
 * post.
 */
#include "services/HttpClient.h"

#include "services/JsonReply.h"
#include "services/ServiceLog.h"
#include "services/VersionCheck.h"

#include "platform/Text.h"

#include <openssl/evp.h>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <new>

namespace services {

namespace {

constexpr const char *kFormContentType =
    "Content-Type: application/x-www-form-urlencoded;charset=UTF-8";
// Shortens the logged text only; maxVersion keeps the whole string the service sent.
constexpr std::size_t kMaxVersionLogBytes = 9;

void say(const char *text) {
    ServiceLog::write(text);
}

// libcurl's global set-up has to be complete before the first handle is made. Clients are also
// built on worker threads, and call_once makes a second constructor wait until the first has
// finished the set-up.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Percent-encoding of everything but the unreserved characters, which both a query value and an
// application/x-www-form-urlencoded value accept.
std::string percentEncode(const std::string &text) {
    if (text.empty()) {
        return text;
    }
    // The buffer belongs to libcurl, so it is copied and then released with curl_free. A blank
    // comes back as "%20" and "&" as "%26".
    char *escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr) {
        return std::string();
    }
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

std::string serviceUrl(const ServiceSettings &settings, const char *path) {
    return "https://" + settings.serviceHost + path;
}

} // namespace

HttpClient::HttpClient()
    : HttpClient(ServiceSettings::load(ServiceSettings::defaultConfigFile())) {}

HttpClient::HttpClient(ServiceSettings settings) : m_settings(std::move(settings)) {
    initCurlOnce();
    m_clock = [] { return static_cast<long long>(std::time(nullptr)); };
}

void HttpClient::setPromptOpener(std::function<void(const UpdateOffer &)> opener) {
    m_promptOpener = std::move(opener);
}

// An empty function is ignored, so m_clock stays callable and postFeedback needs no check before
// using it.
void HttpClient::setClock(std::function<long long()> clock) {
    if (clock) {
        m_clock = std::move(clock);
    }
}

void HttpClient::setUploadStallSeconds(long seconds) {
    m_uploadStallSeconds = seconds;
}

// Returns -1 only when the request object cannot be allocated. A request without a curl handle
// still counts as 0 here; perform then fails it, so checkVersion reports that case as -2, not -1.
int HttpClient::createRequest(std::unique_ptr<HttpRequest> &request) {
    request.reset(new (std::nothrow) HttpRequest);
    if (!request) {
        return -1;
    }
    // A handle that cannot be made shows up as a failed transfer.
    request->handle = curl_easy_init();
    if (request->handle == nullptr) {
        return 0;
    }
    CURL *handle = request->handle;
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    // The certificate chain must verify and the certificate must also name the host; 2 is the
    // value that turns the name check on.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // With no file configured, libcurl's default certificate store stays in force.
    if (!m_settings.caFile.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, m_settings.caFile.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HttpRequest::appendReply);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &request->rawReply);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTimeoutSeconds);
    // Time-outs must not rely on signals: feedback runs on a worker thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // libcurl does not copy the header list. The request therefore keeps it, and its destructor
    // frees it after the handle that points to it.
    request->headers = curl_slist_append(nullptr, kFormContentType);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, request->headers);
    return 0;
}

// Both httpGet and httpPost end here. On -1 replyText is not to be used, since it is assigned only
// after the status has been accepted.
int HttpClient::perform(HttpRequest &request) {
    if (request.handle == nullptr) {
        return -1;
    }
    try {
        curl_easy_setopt(request.handle, CURLOPT_URL, request.url.c_str());
        // appendReply adds to whatever the string holds, so a request that is performed twice must
        // start each transfer empty.
        request.rawReply.clear();
        if (curl_easy_perform(request.handle) != CURLE_OK) {
            return -1;
        }
        // curl_easy_perform also reports CURLE_OK for a 404 or a 500, because the exchange itself
        // worked. Redirects are not followed by default, so a 302 is refused here as well.
        long status = 0;
        if (curl_easy_getinfo(request.handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
            status != 200) {
            return -1;
        }
        request.replyText.assign(request.rawReply.c_str());
        return 0;
    } catch (...) {
        return -1;
    }
}

int HttpClient::httpGet(HttpRequest &request) {
    // A missing handle only skips the option; perform turns it into -1.
    if (request.handle != nullptr) {
        curl_easy_setopt(request.handle, CURLOPT_HTTPGET, 1L);
    }
    return perform(request);
}

int HttpClient::httpPost(HttpRequest &request) {
    if (request.handle != nullptr) {
        curl_easy_setopt(request.handle, CURLOPT_POST, 1L);
        // libcurl keeps this pointer instead of copying the body, so postBody must not change or
        // go away before the transfer ends. The size is passed separately, which spares libcurl
        // from looking for a terminating NUL.
        curl_easy_setopt(request.handle, CURLOPT_POSTFIELDS, request.postBody.data());
        curl_easy_setopt(request.handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.postBody.size()));
    }
    return perform(request);
}

// The public result fields are written only once the service's own status is known to be 200, so
// after a negative return they still hold what they held before the call.
int HttpClient::checkVersion(int showAlways) {
    std::unique_ptr<HttpRequest> request;
    if (createRequest(request) != 0) {
        say("网络初始化失败");
        return -1;
    }
    if (m_settings.serviceHost.empty()) {
        say("Post 失败");
        return -2;
    }
    std::string mac;
    // Having no usable adapter does not stop the check: mac is then empty and the query simply
    // ends in "&mac=".
    getMacAddress(mac);
    // The blank that ends the adapter text is not allowed raw in a URL; the service decodes it.
    request->url = serviceUrl(m_settings, "/helper/checkVersion.do") +
                   "?version=" + kClientVersion + "&mac=" + percentEncode(mac);
    if (httpGet(*request) != 0) {
        say("Post 失败");
        return -2;
    }
    Json::Value root;
    if (!JsonReply::parse(request->replyText, root)) {
        say("分销发起异常");
        return -3;
    }
    // If "message" is missing this is an empty object, and the reads below give 0 and empty
    // strings.
    const Json::Value &message = JsonReply::objectField(root, "message");
    int result = JsonReply::intField(message, "result");
    int first = JsonReply::intField(message, "first");
    std::string offered = JsonReply::stringField(message, "maxVersion");
    ServiceLog::write("httpclient:  versionResult.result:  ");
    ServiceLog::write(std::to_string(result).c_str());
    ServiceLog::write("httpclient:  versionResult.first:  ");
    ServiceLog::write(std::to_string(first).c_str());
    ServiceLog::write("httpclient:  max_version:  ");
    ServiceLog::write(platform::truncateUtf8(offered, kMaxVersionLogBytes).c_str());

    // Tested after the log lines, so the values of a refused reply still reach the log. A reply
    // without "status" reads as 0 and ends here too.
    if (JsonReply::intField(root, "status") != 200) {
        return -4;
    }
    versionResult.result = result;
    versionResult.first = first;
    maxVersion = offered;
    url = JsonReply::stringField(message, "url");
    // The system code page is UTF-8, so the notes are kept as the service sent them.
    content = JsonReply::stringField(message, "content");

    // The opener runs on the calling thread, before this method returns. AsyncVersionCheck relies
    // on that: its opener fills a local outcome which it reads right after the check. Without an
    // opener the result is still 0.
    if (VersionCheck::opensPrompt(showAlways, result, first) && m_promptOpener) {
        m_promptOpener(UpdateOffer{maxVersion, result, content, url});
    }
    return 0;
}

int HttpClient::uploadPhoto(const std::string &path) {
    CURL *handle = curl_easy_init();
    if (handle == nullptr) {
        return -1;
    }
    curl_mime *form = nullptr;
    curl_slist *headers = nullptr;
    std::string reply;
    // Stays a failure until a transfer has really run, so an empty upload host or an unreadable
    // picture ends in -1 after the clean-up below.
    CURLcode outcome = CURLE_FAILED_INIT;
    if (!m_settings.uploadHost.empty()) {
        form = curl_mime_init(handle);
        curl_mimepart *file = curl_mime_addpart(form);
        curl_mime_name(file, "file");
        // Also names the part after the file and, for known extensions, sets its content type.
        CURLcode fileReadable = curl_mime_filedata(file, path.c_str());
        curl_mimepart *appId = curl_mime_addpart(form);
        curl_mime_name(appId, "appid");
        curl_mime_data(appId, kUploadAppId, CURL_ZERO_TERMINATED);
        // A header with no value removes libcurl's own "Expect: 100-continue", which can make it
        // pause for the server's go-ahead before sending the body.
        headers = curl_slist_append(nullptr, "Expect:");

        std::string target = "http://" + m_settings.uploadHost + "/ndfs/uploadPhoto.do";
        curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(handle, CURLOPT_MIMEPOST, form);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HttpRequest::appendReply);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        // A picture may take long on a slow line, but a host that stops answering must not hold
        // the feedback worker for ever.
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kTimeoutSeconds);
        // No total time-out is set, so a picture that needs five minutes at a steady pace still
        // gets through. Connecting is limited to 10 seconds and a stall to 30 by default.
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, m_uploadStallSeconds);
        if (fileReadable == CURLE_OK) {
            outcome = curl_easy_perform(handle);
        }
    }
    // Reached with or without a transfer; the form and the header list are still null when no
    // upload host is set, and both free functions accept that.
    curl_mime_free(form);
    curl_slist_free_all(headers);
    curl_easy_cleanup(handle);

    photoUrl.clear();
    if (outcome != CURLE_OK) {
        return -1;
    }
    Json::Value root;
    if (!JsonReply::parse(reply, root)) {
        say("分销发起异常");
        return -1;
    }
    // The upload reply signals success with 1, unlike the 200 the other two operations look for.
    if (JsonReply::intField(root, "status") != 1) {
        return -1;
    }
    photoUrl = JsonReply::stringField(root, "url");
    return 0;
}

int HttpClient::postFeedback(const FeedbackRequest &feedback) {
    // The body below always sends photoUrl, so an address left by an earlier call must not survive
    // into a post without a picture. The upload comes before the body is built because it supplies
    // that address.
    photoUrl.clear();
    // Without a service or a salt nothing could be posted, so no picture is sent either.
    if (m_settings.serviceHost.empty() || m_settings.tokenSalt.empty()) {
        say("Post 失败");
        return -1;
    }
    if (!feedback.picturePath.empty()) {
        // A picture that cannot be stored leaves the photo field empty; the text still goes.
        uploadPhoto(feedback.picturePath);
    }
    std::unique_ptr<HttpRequest> request;
    if (createRequest(request) != 0) {
        say("网络初始化失败");
        return -1;
    }
    // One clock reading serves both the "ts" field and the hash; a second reading could fall into
    // the next second and the two would no longer match. With the clock at 1700000000 and a
    // 12-character salt, 22 bytes are hashed.
    std::string ts = std::to_string(m_clock());
    std::string token = md5Hex(ts + m_settings.tokenSalt);
    // Every value is form-encoded so that "&" or "=" in user text stays inside its field.
    request->postBody = "contact=" + percentEncode(feedback.contact) +
                        "&content=" + percentEncode(feedback.content) +
                        "&photo=" + percentEncode(photoUrl) + "&os=" + kOsName + "&ts=" + ts +
                        "&token=" + token + "&version=" + kClientVersion;
    request->url = serviceUrl(m_settings, "/helper/feedback.do");
    if (httpPost(*request) != 0) {
        say("Post 失败");
        return -1;
    }
    Json::Value root;
    if (!JsonReply::parse(request->replyText, root)) {
        say("分销发起异常");
        return -1;
    }
    // Both conditions are needed: a 200 whose "message" or "succ" is missing reads as 0 and counts
    // as failure.
    if (JsonReply::intField(root, "status") == 200 &&
        JsonReply::intField(JsonReply::objectField(root, "message"), "succ") == 1) {
        return 0;
    }
    return -1;
}

int HttpClient::getMacAddress(std::string &text) {
    text.clear();
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        return -1;
    }
    for (ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
        // ifa_addr can be null for an interface without an address. On Linux the AF_PACKET entries
        // are the ones that carry the hardware address.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const sockaddr_ll *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
        const unsigned char *a = link->sll_addr;
        // Or-ing the bytes gives 0 only when all six are zero, which rules out placeholder
        // addresses.
        if (link->sll_halen != 6 || (a[0] | a[1] | a[2] | a[3] | a[4] | a[5]) == 0) {
            continue;
        }
        // Twelve digits, the blank and the NUL need 14 of the 16 bytes. A byte of 10 is written as
        // "0A", so the width never varies.
        char buffer[16];
        std::snprintf(buffer, sizeof(buffer), "%02X%02X%02X%02X%02X%02X ", a[0], a[1], a[2], a[3],
                      a[4], a[5]);
        text = buffer;
        break;
    }
    freeifaddrs(list);
    return text.empty() ? -1 : 0;
}

// MD5's 16 bytes become 32 lower-case digits; the padding in "%02x" turns 7 into "07". Empty when
// the digest fails.
std::string HttpClient::md5Hex(const std::string &bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return std::string();
    }
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

} // namespace services
