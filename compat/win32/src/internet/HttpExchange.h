#pragma once
// One HTTP exchange over the host's network, the client behind WinINet,
// WinHTTP and the URL download. The response's headers are kept as the
// server sent them and its body in an unnamed temporary file, so a large
// download costs no memory.
//
// What the simulated machine adds to a plain client: nothing leaves while
// machine.json says the machine is offline; HTTPS servers are checked against
// the host's trusted roots and the machine's own (<root>/certs/roots.pem);
// no proxy is used, whatever the environment says, as the machine has none
// configured; HTTP/1.1, so the raw headers read as the platform gives them.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win32::internet {

enum class HttpFailure {
    None,
    Offline,
    InvalidUrl,
    UnsupportedScheme,
    NameNotResolved,
    CannotConnect,
    Timeout,
    Security, // the server's certificate is not trusted, or TLS failed
    Aborted, // the transfer broke off
    Cancelled, // the caller gave the exchange up while it waited
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::string agent;
    std::string referrer;
    std::vector<std::string> headers; // "Name: value"
    std::string body;
    bool secure = false; // https: redirects may only go to https
    // Asked before the exchange starts and at least once a second while it
    // waits (connecting, or for a server that does not answer); true gives
    // it up. Called on the exchange's own thread.
    std::function<bool()> cancelled;
};

class HttpResponse {
public:
    HttpFailure failure = HttpFailure::None;
    long status = 0;
    // The final response's status line and headers, each line ended by CRLF,
    // then an empty line (the responses of redirects before it are dropped).
    std::string rawHeaders;

    // Up to `size` bytes of the body from where the last read ended; 0 at
    // the end.
    size_t Read(void* into, size_t size);

private:
    friend HttpResponse RunExchange(const HttpRequest& outgoing);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> body_{nullptr, &std::fclose};
};

// Runs the request to its end (redirects followed, at most 10).
HttpResponse RunExchange(const HttpRequest& outgoing);

// An address made of a server name, a port and an object name as the
// connection calls take them; false when the server is not a host name,
// an IPv4 address or a bracketed IPv6 address.
bool ComposeUrl(bool secure, const std::string& server, uint16_t port, const std::string& object, std::string* url);

} // namespace win32::internet
