#pragma once
// A TCP server on 127.0.0.1 that takes every connection and reads what
// arrives but never answers, as a server that hangs does: a client waiting
// for its answer waits until it gives up or is broken off.
//
//   valtor::test::SilentServer server;
//   ... start a request to 127.0.0.1:server.Port() on another thread ...
//   ASSERT_TRUE(valtor::test::WaitFor(10000, [&] { return server.RequestsSeen() == 1; }));
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace valtor::test {

class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    bool Started() const { return port_ != 0; }
    uint16_t Port() const { return port_; }
    // Connections whose first bytes (a request's start) have arrived.
    int RequestsSeen() const { return seen_; }

private:
    void Run();

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<int> seen_{0};
    std::thread thread_;
};

} // namespace valtor::test
