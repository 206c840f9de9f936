/*
 * Runs a Python script as a child process and exchanges data with it through files in a folder
 * made for each object. The constructor writes an empty route table, makes a certificate if TLS is
 * asked for, starts the script and waits for it to print its port. After that, routes go out by
 * rewriting routes.json, and requests come back by parsing requests.jsonl. A failure at any start
 * step leaves the port at 0, which is how a test learns that the server is not up.
 */
#include "testsupport/HttpTestServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

extern char** environ;

namespace valtor::test {
namespace {

// Only a slow start waits this long: a server that fails ends and closes its
// output at once. Python's start-up on a machine busy with a parallel build
// has been seen to take over ten seconds.
constexpr int kStartTimeoutMs = 30000;

// The test's machine root: the test main gives every test process its own
// and names it in the environment.
std::filesystem::path Root() {
    const char* root = std::getenv("VALTOR_ROOT");
    return root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
}

// Replaced whole, so the server never reads half a table.
void WriteAtomically(const std::filesystem::path& path, const std::string& text) {
    // The temporary file sits in the same folder as its target, because rename replaces a file in
    // one step only within one filesystem.
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
}

// Runs a program found on PATH to its end with its output discarded, and is true only for a normal
// exit with code 0. Taking argv by value gives the spawn call writable strings that stay alive
// while args points into them.
bool Run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

HttpTestServer::HttpTestServer(Tls tls) : tls_(tls) {
    // Numbers the folders within this process, so two servers in one test get http-server-0 and
    // http-server-1 and never share a route table or request log.
    static std::atomic<int> count{0};
    folder_ = Root() / ("http-server-" + std::to_string(count++));
    std::filesystem::create_directories(folder_);
    WriteRoutes();
    const std::string cert = (folder_ / "cert.pem").string();
    const std::string key = (folder_ / "key.pem").string();
    if (tls_ != Tls::None) {
        if (!Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost", "-addext",
                  "subjectAltName=DNS:localhost,IP:127.0.0.1"}))
            return;
        // The copy overwrites roots.pem, so with several Trusted servers in one machine root the
        // file holds the certificate of the latest one.
        if (tls_ == Tls::Trusted) {
            std::filesystem::create_directories(Root() / "certs");
            std::filesystem::copy_file(cert, Root() / "certs" / "roots.pem",
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    std::vector<std::string> argv{"python3",  VALTOR_TESTSUPPORT_DIR "/http_test_server.py",
                                  "--routes", (folder_ / "routes.json").string(),
                                  "--log",    (folder_ / "requests.jsonl").string()};
    if (tls_ != Tls::None) argv.insert(argv.end(), {"--cert", cert, "--key", key});
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child, while the dup2 action below gives it
    // the write end as standard output.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or a script that dies early would never give end of
    // file and the loop would wait out the whole timeout.
    close(out[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // The line may arrive in pieces, so reading goes on until a newline, with each poll given only
    // the time left before the deadline.
    while (pid_ > 0 && text.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{out[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char chunk[64];
        const ssize_t got = read(out[0], chunk, sizeof chunk);
        if (got <= 0) break;
        text.append(chunk, static_cast<size_t>(got));
    }
    close(out[0]);
    // For "port 8123\n" the number starts at offset 5 and atoi stops at the newline, giving 8123;
    // any other text leaves port_ at 0.
    if (text.rfind("port ", 0) == 0) port_ = static_cast<uint16_t>(std::atoi(text.c_str() + 5));
}

HttpTestServer::~HttpTestServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waiting after the signal reaps the child, so it does not stay behind as a zombie.
        waitpid(pid_, nullptr, 0);
    }
}

std::string HttpTestServer::Url(const std::string& path) const {
    return std::string(tls_ == Tls::None ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpTestServer::Serve(const std::string& path, const Route& route) {
    routes_[path] = route;
    WriteRoutes();
}

// Writes the whole table each time; with no routes set it is an empty object, so the file already
// exists when the script starts.
void HttpTestServer::WriteRoutes() const {
    nlohmann::json routes = nlohmann::json::object();
    for (const auto& [path, route] : routes_)
        routes[path] = {{"status", route.status}, {"headers", route.headers}, {"body", route.body}};
    WriteAtomically(folder_ / "routes.json", routes.dump());
}

std::vector<HttpTestServer::Request> HttpTestServer::Requests() const {
    std::vector<Request> requests;
    std::ifstream log(folder_ / "requests.jsonl");
    for (std::string line; std::getline(log, line);) {
        // With exceptions turned off, a line that does not parse, such as one still being written,
        // yields a discarded value that the next check skips.
        const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (!entry.is_object()) continue;
        Request request;
        request.method = entry.value("method", "");
        request.path = entry.value("path", "");
        if (entry.contains("headers") && entry["headers"].is_object())
            for (const auto& [name, value] : entry["headers"].items())
                if (value.is_string()) request.headers[name] = value.get<std::string>();
        requests.push_back(std::move(request));
    }
    return requests;
}

} // namespace valtor::test
