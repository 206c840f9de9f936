#pragma once
// A local HTTP or HTTPS server for one test (http_test_server.py beside this
// file), so no test reaches the internet. It serves the routes the test sets
// and records every request it gets. Files live in the test's machine root (VALTOR_ROOT).
//
//   valtor::test::HttpTestServer server(HttpTestServer::Tls::Trusted);
//   server.Serve("/driver.xml", {200, {{"Last-Modified", "..."}}, "<xml/>"});
//   ... point the code at server.Url("/driver.xml") ...
//   EXPECT_EQ(server.Requests().at(0).headers["referer"], "...");
//
// With Tls::Trusted the server's certificate (made at start, for 127.0.0.1
// and localhost) becomes the machine's trusted root (<root>/certs/roots.pem);
// with Tls::Untrusted it is made but not trusted.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace valtor::test {

class HttpTestServer {
public:
    enum class Tls { None, Trusted, Untrusted };
    struct Route {
        int status = 200;
        std::map<std::string, std::string> headers;
        std::string body;
    };
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers; // names in lower case
    };

    explicit HttpTestServer(Tls tls = Tls::None);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    bool Started() const { return port_ != 0; }
    uint16_t Port() const { return port_; }
    // "http(s)://127.0.0.1:<port>" followed by `path`.
    std::string Url(const std::string& path) const;
    void Serve(const std::string& path, const Route& route);
    std::vector<Request> Requests() const;

private:
    void WriteRoutes() const;

    Tls tls_;
    std::filesystem::path folder_;
    std::map<std::string, Route> routes_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

} // namespace valtor::test
