#include "internet/HttpExchange.h"

#include <curl/curl.h>

#include <cctype>
#include <filesystem>
#include <mutex>

#include "internet/Connectivity.h"
#include "machine/MachineRoot.h"

namespace win32::internet {
namespace {

constexpr long kMaxRedirects = 10;
constexpr long kConnectTimeoutSeconds = 30;
// A transfer slower than a byte a second for this long has stalled.
constexpr long kStallSeconds = 60;

void InitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Capture {
    std::string* headers;
    std::FILE* body;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* capture = static_cast<Capture*>(user);
    std::string line(data, size * count);
    // Each response of a redirect chain starts again with its status line.
    if (line.rfind("HTTP/", 0) == 0) capture->headers->clear();
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    *capture->headers += line + "\r\n";
    return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* capture = static_cast<Capture*>(user);
    if (!capture->body) return 0; // no temporary file: the transfer fails
    return std::fwrite(data, size, count, capture->body) * size;
}

HttpFailure FailureOf(CURLcode code) {
    switch (code) {
    case CURLE_OK: return HttpFailure::None;
    case CURLE_URL_MALFORMAT: return HttpFailure::InvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL: return HttpFailure::UnsupportedScheme;
    case CURLE_COULDNT_RESOLVE_HOST: return HttpFailure::NameNotResolved;
    case CURLE_COULDNT_CONNECT: return HttpFailure::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return HttpFailure::Timeout;
    case CURLE_ABORTED_BY_CALLBACK: return HttpFailure::Cancelled;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return HttpFailure::Security;
    default: return HttpFailure::Aborted;
    }
}

// libcurl asks this while the transfer runs, also when nothing moves.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancelled = static_cast<const std::function<bool()>*>(user);
    return (*cancelled)() ? 1 : 0;
}

bool IsHostName(const std::string& server) {
    if (server.empty() || server.size() > 253) return false;
    if (server.front() == '[') {
        if (server.back() != ']' || server.size() < 4) return false;
        for (size_t i = 1; i + 1 < server.size(); ++i) {
            const char c = server[i];
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        }
        return true;
    }
    for (char c : server)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    return true;
}

} // namespace

size_t HttpResponse::Read(void* into, size_t size) {
    if (!body_ || size == 0) return 0;
    return std::fread(into, 1, size, body_.get());
}

bool ComposeUrl(bool secure, const std::string& server, uint16_t port, const std::string& object, std::string* url) {
    if (!IsHostName(server)) return false;
    *url = secure ? "https://" : "http://";
    *url += server + ":" + std::to_string(port);
    if (object.empty() || object.front() != '/') *url += '/';
    // Spaces and bytes outside printable ASCII travel escaped, as the
    // platform sends them; everything else goes as the caller wrote it.
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : object) {
        if (c <= 0x20 || c >= 0x7F) {
            *url += '%';
            *url += kHex[c >> 4];
            *url += kHex[c & 15];
        } else {
            *url += static_cast<char>(c);
        }
    }
    return true;
}

HttpResponse RunExchange(const HttpRequest& outgoing) {
    HttpResponse response;
    if (!IsOnline()) {
        response.failure = HttpFailure::Offline;
        return response;
    }
    if (outgoing.cancelled && outgoing.cancelled()) {
        response.failure = HttpFailure::Cancelled;
        return response;
    }
    InitOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.failure = HttpFailure::Aborted;
        return response;
    }
    const bool head = outgoing.method == "HEAD";
    if (!head) response.body_.reset(std::tmpfile());
    Capture capture{&response.rawHeaders, response.body_.get()};

    curl_easy_setopt(curl, CURLOPT_URL, outgoing.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, outgoing.secure ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    const std::string roots = (valtor::machine::Root() / "certs" / "roots.pem").string();
    std::error_code ec;
    if (std::filesystem::is_regular_file(roots, ec)) curl_easy_setopt(curl, CURLOPT_CAINFO, roots.c_str());
    if (!outgoing.agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, outgoing.agent.c_str());
    if (!outgoing.referrer.empty()) curl_easy_setopt(curl, CURLOPT_REFERER, outgoing.referrer.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &capture);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &capture);
    if (outgoing.cancelled) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &outgoing.cancelled);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (head) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (outgoing.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(outgoing.body.size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, outgoing.body.c_str());
    } else if (outgoing.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, outgoing.method.c_str());
    }
    curl_slist* headers = nullptr;
    for (const std::string& h : outgoing.headers) headers = curl_slist_append(headers, h.c_str());
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    response.failure = FailureOf(curl_easy_perform(curl));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (response.failure != HttpFailure::None) {
        response.rawHeaders.clear();
        response.body_.reset();
    } else if (response.body_) {
        std::fflush(response.body_.get());
        std::rewind(response.body_.get());
    }
    return response;
}

} // namespace win32::internet
