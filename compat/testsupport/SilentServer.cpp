/*
 * Listens on a loopback port and runs one thread that polls the listener, the open connections and
 * a pipe. What arrives is read and dropped, and nothing is sent back. The destructor ends the
 * thread through the pipe before it closes the descriptors the thread uses.
 */
#include "SilentServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

namespace valtor::test {

SilentServer::SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || pipe2(wake_, O_CLOEXEC) != 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads it
    // back. On failure port_ stays 0 and no thread starts.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
}

SilentServer::~SilentServer() {
    if (thread_.joinable()) {
        // Run() polls without a timeout, so join could wait forever without this byte.
        const char stop = 1;
        (void)!write(wake_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0) close(fd);
}

void SilentServer::Run() {
    // Each open connection, and whether its first bytes came.
    std::map<int, bool> connections;
    for (;;) {
        std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& [fd, seen] : connections) watched.push_back({fd, POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0) continue;
        if (watched[0].revents) break;
        if (watched[1].revents & POLLIN) {
            // Accepted before the reads below close anything, so the new descriptor cannot reuse a
            // number still in watched.
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) connections[fd] = false;
        }
        for (size_t i = 2; i < watched.size(); ++i) {
            if (!watched[i].revents) continue;
            char buffer[4096];
            const ssize_t got = read(watched[i].fd, buffer, sizeof buffer);
            bool& seen = connections[watched[i].fd];
            // Later bytes of the same connection do not count again.
            if (got > 0 && !seen) {
                seen = true;
                ++seen_;
            }
            if (got <= 0) {
                close(watched[i].fd);
                connections.erase(watched[i].fd);
            }
        }
    }
    for (const auto& [fd, seen] : connections) close(fd);
}

} // namespace valtor::test
