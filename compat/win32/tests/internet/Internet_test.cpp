// Downloads, WinINet and WinHTTP requests against a local server of the test:
// what arrives, what the caller reads back, and how each failure is told.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "../system/MachineJsonFixture.h"
#include "core/Wide.h"
#include "testsupport/HttpTestServer.h"
#include "testsupport/SilentServer.h"
#include "testsupport/WaitFor.h"
#include "win32/bindstatus.h"
#include "win32/urlmon.h"
#include "win32/winhttp.h"
#include "win32/wininet.h"

namespace {

using valtor::test::HttpTestServer;

std::u16string W(const std::string& text) { return win32::Widen(text); }

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A body of `size` bytes that differs at every offset of a read piece.
std::string Pattern(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return body;
}

class InternetTest : public systemtest::MachineJsonTest {
protected:
    std::filesystem::path Target(const std::string& name) { return valtor::machine::Root() / name; }
    HRESULT Download(const std::string& url, const std::filesystem::path& file) {
        return URLDownloadToFileW(nullptr, W(url).c_str(), W(file.string()).c_str(), 0, nullptr);
    }
};

TEST_F(InternetTest, DownloadWritesTheDocumentAndCachesIt) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    const std::string body = Pattern(300000);
    server.Serve("/driver.xml", {200, {}, body});
    const auto file = Target("driver.xml");
    ASSERT_EQ(Download(server.Url("/driver.xml"), file), S_OK);
    EXPECT_EQ(ReadFile(file), body);
    EXPECT_TRUE(ValtorUrlCacheEntryExists(W(server.Url("/driver.xml")).c_str()));

    // The cached copy serves the next download until its entry is deleted.
    server.Serve("/driver.xml", {200, {}, "newer"});
    ASSERT_EQ(Download(server.Url("/driver.xml"), file), S_OK);
    EXPECT_EQ(ReadFile(file), body);
    EXPECT_EQ(server.Requests().size(), 1u);
    ASSERT_TRUE(DeleteUrlCacheEntryW(W(server.Url("/driver.xml")).c_str()));
    ASSERT_EQ(Download(server.Url("/driver.xml"), file), S_OK);
    EXPECT_EQ(ReadFile(file), "newer");
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(InternetTest, FailedDownloadsAreToldApartAndLeaveTheEarlierFile) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    server.Serve("/gone", {410, {}, "gone"});
    server.Serve("/broken", {500, {}, "broken"});
    server.Serve("/moved", {302, {{"Location", "/missing"}}, ""});
    const auto file = Target("kept.xml");
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(file, "earlier"));
    struct Case {
        std::string url;
        HRESULT result;
    } cases[] = {
        {server.Url("/missing"), INET_E_OBJECT_NOT_FOUND},
        {server.Url("/gone"), INET_E_OBJECT_NOT_FOUND},
        {server.Url("/broken"), INET_E_DOWNLOAD_FAILURE},
        {server.Url("/moved"), INET_E_OBJECT_NOT_FOUND},
        {"ftp://127.0.0.1/file", INET_E_INVALID_URL},
        {"not an address", INET_E_INVALID_URL},
        // A port nobody listens on: the server's own, once it has ended, is
        // unknown here, so port 1 (reserved, closed) stands in.
        {"http://127.0.0.1:1/file", INET_E_CANNOT_CONNECT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Download(c.url, file), c.result) << c.url;
        EXPECT_EQ(ReadFile(file), "earlier") << c.url;
    }
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".download"));
    EXPECT_EQ(URLDownloadToFileW(nullptr, nullptr, W(file.string()).c_str(), 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(URLDownloadToFileW(nullptr, W(server.Url("/x")).c_str(), u"", 0, nullptr), E_INVALIDARG);
}

TEST_F(InternetTest, AnOfflineMachineSendsNothing) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    server.Serve("/doc", {200, {}, "text"});
    Write(R"({"network": {"connected": false}})");
    DWORD flags = 0xFFFF;
    EXPECT_FALSE(InternetGetConnectedState(&flags, 0));
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(Download(server.Url("/doc"), Target("doc")), INET_E_CANNOT_CONNECT);

    HINTERNET root = InternetOpenW(u"Agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection =
        InternetConnectW(root, u"127.0.0.1", server.Port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestW(connection, u"GET", u"/doc", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(request, nullptr);
    EXPECT_FALSE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
    EXPECT_TRUE(server.Requests().empty());
    for (HINTERNET h : {request, connection, root}) EXPECT_TRUE(InternetCloseHandle(h));
}

TEST_F(InternetTest, ConnectedStateFollowsTheMachine) {
    struct Case {
        const char* json;
        BOOL online;
        DWORD flags;
    } cases[] = {
        {"{}", TRUE, INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED},
        {R"({"network": {"connected": true, "via": "modem"}})", TRUE,
         INTERNET_CONNECTION_MODEM | INTERNET_CONNECTION_CONFIGURED},
        {R"({"network": {"via": "proxy"}})", TRUE, INTERNET_CONNECTION_PROXY | INTERNET_CONNECTION_CONFIGURED},
        {R"({"network": {"connected": false, "via": "lan"}})", FALSE, 0},
        {R"({"network": "yes"})", TRUE, INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED},
    };
    for (const Case& c : cases) {
        Write(c.json);
        DWORD flags = 0;
        EXPECT_EQ(InternetGetConnectedState(&flags, 0), c.online) << c.json;
        EXPECT_EQ(flags, c.flags) << c.json;
    }
}

TEST_F(InternetTest, WinInetGetCarriesAgentReferrerAndHeadersAndReadsInPieces) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    const std::string body = Pattern(12345);
    server.Serve("/pkg/setup.exe", {200, {{"X-Build", "7"}}, body});
    HINTERNET root = InternetOpenW(u"Valtor Settings", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection =
        InternetConnectW(root, u"127.0.0.1", server.Port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request =
        HttpOpenRequestW(connection, u"GET", u"/pkg/setup.exe", nullptr, u"https://support.example/", nullptr, 0, 0);
    ASSERT_NE(request, nullptr);
    // A parent closed early leaves its request usable.
    EXPECT_TRUE(InternetCloseHandle(connection));
    EXPECT_TRUE(InternetCloseHandle(root));

    DWORD status = 0, size = sizeof status;
    EXPECT_FALSE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));

    ASSERT_TRUE(HttpSendRequestW(request, u"Accept: */*\r\nX-Test: one\r\n", static_cast<DWORD>(-1), nullptr, 0));
    ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr));
    EXPECT_EQ(status, 200u);
    std::string read;
    char piece[5000];
    for (DWORD got = 1; got > 0;) {
        ASSERT_TRUE(InternetReadFile(request, piece, sizeof piece, &got));
        read.append(piece, got);
    }
    EXPECT_EQ(read, body);
    EXPECT_TRUE(InternetCloseHandle(request));
    EXPECT_FALSE(InternetCloseHandle(request));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/pkg/setup.exe");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "Valtor Settings");
    EXPECT_EQ(requests[0].headers.at("referer"), "https://support.example/");
    EXPECT_EQ(requests[0].headers.at("x-test"), "one");
    EXPECT_EQ(requests[0].headers.at("accept"), "*/*");
}

TEST_F(InternetTest, WinHttpHeadGivesRawHeadersWithTheExactBufferSize) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    server.Serve("/news.json", {200, {{"Last-Modified", "Tue, 15 Dec 2026 10:20:30 GMT"}}, "{\"a\": 1}"});
    HINTERNET session =
        WinHttpOpen(u"Qk", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    HINTERNET connection = WinHttpConnect(session, u"127.0.0.1", server.Port(), 0);
    HINTERNET request = WinHttpOpenRequest(connection, u"HEAD", u"/news.json", nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
    ASSERT_NE(request, nullptr);
    // Handles of one API are not the other's.
    EXPECT_FALSE(InternetCloseHandle(request));
    EXPECT_FALSE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));

    EXPECT_FALSE(WinHttpReceiveResponse(request, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_STATE));
    ASSERT_TRUE(WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0));
    DWORD needed = 0;
    EXPECT_FALSE(WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                                     &needed, WINHTTP_NO_HEADER_INDEX));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_STATE));
    ASSERT_TRUE(WinHttpReceiveResponse(request, nullptr));

    EXPECT_FALSE(WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                                     &needed, WINHTTP_NO_HEADER_INDEX));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(needed, 2u);
    std::u16string text(needed / 2, u'\0');
    DWORD bytes = needed - 2; // one unit short: refused
    EXPECT_FALSE(WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, text.data(),
                                     &bytes, WINHTTP_NO_HEADER_INDEX));
    bytes = needed;
    ASSERT_TRUE(WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, text.data(),
                                    &bytes, WINHTTP_NO_HEADER_INDEX));
    EXPECT_EQ(bytes, needed - 2);
    const std::string headers = win32::Narrow(std::u16string_view(text.data(), bytes / 2));
    EXPECT_EQ(headers.rfind("HTTP/1.", 0), 0u) << headers;
    EXPECT_NE(headers.find("\r\nLast-Modified: Tue, 15 Dec 2026 10:20:30 GMT\r\n"), std::string::npos) << headers;
    EXPECT_EQ(headers.substr(headers.size() - 4), "\r\n\r\n");
    char none[16];
    DWORD got = 1;
    ASSERT_TRUE(WinHttpReadData(request, none, sizeof none, &got));
    EXPECT_EQ(got, 0u);
    for (HINTERNET h : {request, connection, session}) EXPECT_TRUE(WinHttpCloseHandle(h));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].method, "HEAD");
    EXPECT_EQ(server.Requests()[0].headers.at("user-agent"), "Qk");
}

TEST_F(InternetTest, ServerNamesAndObjectsCannotRewriteTheAddress) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    server.Serve("/a%20b", {200, {}, "spaced"});
    HINTERNET root = InternetOpenW(u"Agent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    for (const char16_t* name : {u"evil.test/path", u"user@127.0.0.1", u"", u"host name", u"[::1"}) {
        EXPECT_EQ(InternetConnectW(root, name, 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));
    }
    HINTERNET connection =
        InternetConnectW(root, u"127.0.0.1", server.Port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestW(connection, nullptr, u"/a b", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
    DWORD status = 0, size = sizeof status;
    ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr));
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(server.Requests().at(0).path, "/a%20b");
    for (HINTERNET h : {request, connection, root}) EXPECT_TRUE(InternetCloseHandle(h));
}

TEST_F(InternetTest, HttpsNeedsATrustedCertificate) {
    {
        HttpTestServer trusted(HttpTestServer::Tls::Trusted);
        ASSERT_TRUE(trusted.Started());
        trusted.Serve("/doc", {200, {}, "secret"});
        ASSERT_EQ(Download(trusted.Url("/doc"), Target("doc")), S_OK);
        EXPECT_EQ(ReadFile(Target("doc")), "secret");
    }
    std::filesystem::remove(valtor::machine::Root() / "certs" / "roots.pem");
    HttpTestServer untrusted(HttpTestServer::Tls::Untrusted);
    ASSERT_TRUE(untrusted.Started());
    untrusted.Serve("/doc", {200, {}, "other"});
    EXPECT_EQ(Download(untrusted.Url("/doc"), Target("doc")), INET_E_SECURITY_PROBLEM);
    EXPECT_EQ(ReadFile(Target("doc")), "secret");

    HINTERNET root = InternetOpenW(u"Agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection =
        InternetConnectW(root, u"127.0.0.1", untrusted.Port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request =
        HttpOpenRequestW(connection, u"GET", u"/doc", nullptr, nullptr, nullptr, INTERNET_FLAG_SECURE, 0);
    EXPECT_FALSE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_SECURITY_CHANNEL_ERROR));
    for (HINTERNET h : {request, connection, root}) EXPECT_TRUE(InternetCloseHandle(h));
}

// A send waiting for a server that never answers ends as soon as another
// thread closes its request: a program can stop without waiting for the
// network's own limits. Both APIs, on one server.
TEST_F(InternetTest, ClosingARequestBreaksOffItsBlockingSend) {
    valtor::test::SilentServer server;
    ASSERT_TRUE(server.Started());
    struct Api {
        const char* name;
        std::function<HINTERNET()> open; // a GET request to the server
        std::function<BOOL(HINTERNET)> send;
        std::function<BOOL(HINTERNET)> close;
        DWORD cancelled;
    };
    std::vector<HINTERNET> parents;
    const Api apis[] = {
        {"WinINet",
         [&] {
             HINTERNET root = InternetOpenW(u"Agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
             HINTERNET connection =
                 InternetConnectW(root, u"127.0.0.1", server.Port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
             parents.insert(parents.end(), {connection, root});
             return HttpOpenRequestW(connection, u"GET", u"/r/collect?n=1", nullptr, nullptr, nullptr, 0, 0);
         },
         [](HINTERNET request) { return HttpSendRequestW(request, nullptr, 0, nullptr, 0); }, &InternetCloseHandle,
         static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED)},
        {"WinHTTP",
         [&] {
             HINTERNET session = WinHttpOpen(u"Agent", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                             WINHTTP_NO_PROXY_BYPASS, 0);
             HINTERNET connection = WinHttpConnect(session, u"127.0.0.1", server.Port(), 0);
             parents.insert(parents.end(), {connection, session});
             return WinHttpOpenRequest(connection, u"GET", u"/news.json", nullptr, WINHTTP_NO_REFERER,
                                       WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
         },
         [](HINTERNET request) {
             return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
         },
         &WinHttpCloseHandle, static_cast<DWORD>(ERROR_WINHTTP_OPERATION_CANCELLED)},
    };
    int sent = 0;
    for (const Api& api : apis) {
        SCOPED_TRACE(api.name);
        HINTERNET request = api.open();
        ASSERT_NE(request, nullptr);
        auto sending = std::async(std::launch::async, [&] {
            const BOOL ok = api.send(request);
            return std::pair<BOOL, DWORD>(ok, GetLastError());
        });
        ++sent;
        ASSERT_TRUE(valtor::test::WaitFor(10000, [&] { return server.RequestsSeen() == sent; }));
        EXPECT_TRUE(api.close(request));
        // Far below the 30 s connect and 60 s stall limits.
        ASSERT_EQ(sending.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const auto [ok, error] = sending.get();
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, api.cancelled);
        EXPECT_FALSE(api.close(request));
    }
    EXPECT_TRUE(InternetCloseHandle(parents[0]));
    EXPECT_TRUE(InternetCloseHandle(parents[1]));
    EXPECT_TRUE(WinHttpCloseHandle(parents[2]));
    EXPECT_TRUE(WinHttpCloseHandle(parents[3]));
}

// Gives a download up once asked to: the caller's side of OnProgress.
struct AbortingCallback final : IBindStatusCallback {
    std::atomic<bool> abort{false};
    HRESULT WINAPI QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override { return 1; }
    ULONG WINAPI Release() override { return 1; }
    HRESULT WINAPI OnStartBinding(DWORD, IBinding*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT WINAPI OnLowResource(DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return abort ? E_ABORT : S_OK; }
    HRESULT WINAPI OnStopBinding(HRESULT, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
    HRESULT WINAPI OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT WINAPI OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }
};

// A download from a server that never answers ends once the caller's
// status callback answers E_ABORT, and the earlier file stays as it was.
TEST_F(InternetTest, DownloadEndsWhenItsCallbackAborts) {
    valtor::test::SilentServer server;
    ASSERT_TRUE(server.Started());
    const auto file = Target("kept.json");
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(file, "earlier"));
    AbortingCallback callback;
    const std::u16string url = W("http://127.0.0.1:" + std::to_string(server.Port()) + "/news.json");
    auto downloading = std::async(std::launch::async, [&] {
        return URLDownloadToFileW(nullptr, url.c_str(), W(file.string()).c_str(), 0, &callback);
    });
    ASSERT_TRUE(valtor::test::WaitFor(10000, [&] { return server.RequestsSeen() == 1; }));
    callback.abort = true;
    // Far below the 60 s stall limit the download would otherwise wait out.
    ASSERT_EQ(downloading.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(downloading.get(), E_ABORT);
    EXPECT_EQ(ReadFile(file), "earlier");
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".download"));
}

} // namespace
