#pragma once
// The ingest's control channel: one TCP connection carrying text requests,
// each ended by an empty line, and one-line answers that start with a
// three-digit code. Every wait is bounded.
#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "ftl/ftl.h"

namespace ftl {

class ControlChannel {
public:
    ControlChannel() = default;
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;
    ~ControlChannel() { Close(); }

    // Resolves and connects; the server's address is kept for the media.
    ftl_status_t Open(const std::string& host, const std::string& port, int timeoutMs);
    bool Send(const std::string& request);
    // One answer line without its line end; false when none came in time.
    bool ReadLine(std::string* line, int timeoutMs);
    // The code an answer starts with, or -1.
    static int AnswerCode(const std::string& line);
    // The number after an answer's last space (the media port of the
    // stream's answer), or -1 when there is none or it passes 65535.
    static long TrailingNumber(const std::string& line);
    void Close();
    bool IsOpen() const { return socket_ >= 0; }
    const sockaddr_storage& Peer() const { return peer_; }
    socklen_t PeerLength() const { return peerLength_; }

private:
    int socket_ = -1;
    std::string pending_;
    sockaddr_storage peer_{};
    socklen_t peerLength_ = 0;
};

} // namespace ftl
