/*
 * Holds the TCP side of the control channel: it resolves and connects with a time limit, writes
 * requests, cuts the received bytes into lines and reads numbers out of answers. Open must succeed
 * before Send or ReadLine do anything, since both answer false while socket_ is negative. Bytes
 * received past one line end stay in pending_ for the next ReadLine, and Close drops them with the
 * socket. The two parsers are static and touch no connection.
 */
#include "ControlChannel.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ftl {

namespace {

// A non-blocking connect bounded by timeoutMs; the socket is left blocking.
bool ConnectWithin(int socket, const addrinfo* address, int timeoutMs) {
    const int flags = fcntl(socket, F_GETFL, 0);
    fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    int result = connect(socket, address->ai_addr, address->ai_addrlen);
    if (result != 0 && errno == EINPROGRESS) {
        // Writability only says that the attempt has ended, well or badly; SO_ERROR then tells
        // which.
        pollfd wait{socket, POLLOUT, 0};
        result = -1;
        if (poll(&wait, 1, timeoutMs) == 1) {
            int error = 0;
            socklen_t length = sizeof(error);
            if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) result = 0;
        }
    }
    fcntl(socket, F_SETFL, flags);
    return result == 0;
}

} // namespace

ftl_status_t ControlChannel::Open(const std::string& host, const std::string& port, int timeoutMs) {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return FTL_UNKNOWN_HOST;
    ftl_status_t status = FTL_CONNECT_FAILED;
    // Addresses are tried in the resolver's order, each with its own timeoutMs, so a host with
    // three dead addresses can take three times the limit.
    for (const addrinfo* a = found; a; a = a->ai_next) {
        const int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) continue;
        if (ConnectWithin(s, a, timeoutMs)) {
            socket_ = s;
            // The address is copied because freeaddrinfo below releases the list it lies in.
            std::memcpy(&peer_, a->ai_addr, a->ai_addrlen);
            peerLength_ = a->ai_addrlen;
            status = FTL_SUCCESS;
            break;
        }
        ::close(s);
    }
    freeaddrinfo(found);
    return status;
}

bool ControlChannel::Send(const std::string& request) {
    if (socket_ < 0) return false;
    const std::string message = request + "\r\n\r\n";
    size_t sent = 0;
    while (sent < message.size()) {
        // send may take only part of the message, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the peer into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(socket_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool ControlChannel::ReadLine(std::string* line, int timeoutMs) {
    if (socket_ < 0) return false;
    for (;;) {
        // Buffered text is searched before the socket is read, as one recv may have brought
        // several lines.
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            *line = pending_.substr(0, end);
            if (!line->empty() && line->back() == '\r') line->pop_back();
            pending_.erase(0, end + 1);
            return true;
        }
        // An answer is one short line: a peer that sends more without a line
        // end is not an ingest.
        if (pending_.size() > 4096) return false;
        pollfd wait{socket_, POLLIN, 0};
        if (poll(&wait, 1, timeoutMs) != 1) return false;
        char buffer[512];
        const ssize_t n = ::recv(socket_, buffer, sizeof(buffer), 0);
        if (n <= 0) return false;
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

int ControlChannel::AnswerCode(const std::string& line) {
    if (line.size() < 3) return -1;
    for (int i = 0; i < 3; ++i)
        if (line[i] < '0' || line[i] > '9') return -1;
    // "200" and "200 text" both give 200, while "2000" gives -1.
    if (line.size() > 3 && line[3] != ' ') return -1;
    return std::stoi(line.substr(0, 3));
}

long ControlChannel::TrailingNumber(const std::string& line) {
    const size_t space = line.rfind(' ');
    if (space == std::string::npos || space + 1 >= line.size()) return -1;
    long n = 0;
    for (size_t i = space + 1; i < line.size(); ++i) {
        // Testing n before it grows keeps it from overflowing on a long run of digits: "655360"
        // reaches 65536 after five digits and is refused at the sixth.
        if (line[i] < '0' || line[i] > '9' || n > 65535) return -1;
        n = n * 10 + (line[i] - '0');
    }
    return n > 65535 ? -1 : n;
}

void ControlChannel::Close() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    pending_.clear();
}

} // namespace ftl
