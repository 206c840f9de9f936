/*
 * Plays the server's side of a broadcast on two loopback sockets, each read by its own thread. The
 * control thread takes one client at a time through challenge, proof, attributes and the final
 * request, which is answered with the media port. The media thread checks sequence numbers and
 * rebuilds video units from the datagrams. Tests read the results from their own thread, so the
 * collections are copied out under one lock and the counters are atomic. Both threads wait in
 * steps of 50 ms, which lets the destructor stop them.
 */
#include "FtlTestServer.h"

#include "KeyProof.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

namespace ftltest {

namespace {

// The port is left at 0, so the system picks a free one and getsockname reads it back; servers in
// parallel tests do not collide. A failed bind gives 0.
uint16_t Bind(int s, int type) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return 0;
    if (type == SOCK_STREAM) listen(s, 4);
    socklen_t length = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

// MSG_NOSIGNAL turns a write to a client that has gone into an error; otherwise SIGPIPE would end
// the test process.
bool SendText(int s, const std::string& text) {
    return ::send(s, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

} // namespace

// Both sockets are bound before the threads start, so Host() is valid once the constructor
// returns, and an early client waits in the listen queue.
FtlTestServer::FtlTestServer(uint32_t channel, std::string secret) : channel_(channel), secret_(std::move(secret)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    media_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    controlPort_ = Bind(listener_, SOCK_STREAM);
    mediaPort_ = Bind(media_, SOCK_DGRAM);
    // Room for a burst of key-frame datagrams while a loaded machine keeps
    // the reader waiting: beyond the system's cap where the process may.
    const int buffer = 8 << 20;
    // The forced size needs a privilege (CAP_NET_ADMIN); without it the plain option applies,
    // which the system caps.
    if (setsockopt(media_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof(buffer)) != 0)
        setsockopt(media_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    control_ = std::thread([this] { ServeControl(); });
    mediaThread_ = std::thread([this] { ServeMedia(); });
}

FtlTestServer::~FtlTestServer() {
    // Stop, join, then close: a descriptor closed earlier could be reused elsewhere while a thread
    // still polls its number.
    stop_ = true;
    control_.join();
    mediaThread_.join();
    ::close(listener_);
    ::close(media_);
}

std::string FtlTestServer::Host() const { return "127.0.0.1:" + std::to_string(controlPort_); }

std::map<std::string, std::string> FtlTestServer::Attributes() {
    std::lock_guard<std::mutex> guard(lock_);
    return attributes_;
}

std::vector<FtlTestServer::Nal> FtlTestServer::Nals() {
    std::lock_guard<std::mutex> guard(lock_);
    return nals_;
}

std::vector<FtlTestServer::AudioPacket> FtlTestServer::Audio() {
    std::lock_guard<std::mutex> guard(lock_);
    return audio_;
}

void FtlTestServer::DropClient() {
    // The exchange lets only one call act on a client. The socket is shut down and not closed,
    // because ServeControl closes it once the recv in ServeClient has returned 0.
    const int client = client_.exchange(-1);
    if (client >= 0) shutdown(client, SHUT_RDWR);
}

bool FtlTestServer::WriteVideo(const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    static const char start[4] = {0, 0, 0, 1};
    // Works on a copy, so the media thread is not held up while the file is written.
    for (const Nal& nal : Nals()) {
        out.write(start, 4);
        out.write(reinterpret_cast<const char*>(nal.bytes.data()), static_cast<std::streamsize>(nal.bytes.size()));
    }
    return static_cast<bool>(out);
}

void FtlTestServer::ServeControl() {
    while (!stop_) {
        pollfd wait{listener_, POLLIN, 0};
        if (poll(&wait, 1, 50) != 1) continue;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Published for DropClient while the client is served, and withdrawn before the close so
        // that a reused descriptor number is not shut down.
        client_ = client;
        ServeClient(client);
        client_ = -1;
        ::close(client);
    }
}

void FtlTestServer::ServeClient(int client) {
    std::string pending;
    uint8_t challenge[64];
    // A new challenge for each connection, so a proof made for an earlier one does not fit.
    RAND_bytes(challenge, sizeof(challenge));
    bool keyed = false;
    std::map<std::string, std::string> attributes;
    while (!stop_) {
        // A request ends with an empty line. TCP may deliver half a request or several at once, so
        // the rest stays in pending for the next round.
        const size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            pollfd wait{client, POLLIN, 0};
            if (poll(&wait, 1, 50) != 1) continue;
            char buffer[1024];
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            // The client closed, failed or was dropped: this return does not count as a disconnect
            // request.
            if (n <= 0) return;
            pending.append(buffer, static_cast<size_t>(n));
            continue;
        }
        const std::string request = pending.substr(0, end);
        pending.erase(0, end + 4);
        if (request == "HMAC") {
            SendText(client, "200 " + ftl::HexText(challenge, sizeof(challenge)) + "\n");
        } else if (request.rfind("CONNECT ", 0) == 0) {
            const std::string proof = ftl::KeyProof(secret_, challenge, sizeof(challenge));
            // Channel and proof are compared as one line. An empty proof is refused, and a later
            // wrong CONNECT takes an earlier acceptance back.
            keyed = !proof.empty() && request == "CONNECT " + std::to_string(channel_) + " $" + proof;
            if (!keyed) ++refusedKeys_;
            SendText(client, keyed ? "200\n" : "401\n");
        } else if (request == ".") {
            if (!keyed) {
                SendText(client, "401\n");
                continue;
            }
            {
                // Published before the count goes up, so a test that sees the new connect also
                // finds its attributes.
                std::lock_guard<std::mutex> guard(lock_);
                attributes_ = attributes;
            }
            ++connects_;
            SendText(client, "200 media on UDP port " + std::to_string(mediaPort_) + "\n");
        } else if (request.rfind("PING ", 0) == 0) {
            ++pings_;
            SendText(client, "201\n");
        } else if (request == "DISCONNECT") {
            ++disconnects_;
            return;
        } else if (const size_t colon = request.find(": "); colon != std::string::npos) {
            // A line such as "FrameRate: 30/1" is stored without an answer; a repeated name
            // replaces the earlier value.
            attributes[request.substr(0, colon)] = request.substr(colon + 2);
        } else {
            SendText(client, "400\n");
        }
    }
}

void FtlTestServer::ServeMedia() {
    // Larger than any UDP payload over IPv4, so no datagram is cut off.
    std::vector<uint8_t> buffer(65536);
    while (!stop_) {
        pollfd wait{media_, POLLIN, 0};
        if (poll(&wait, 1, 50) != 1) continue;
        const ssize_t n = ::recv(media_, buffer.data(), buffer.size(), 0);
        if (n > 0) TakeDatagram(buffer.data(), static_cast<size_t>(n));
    }
}

void FtlTestServer::TakeDatagram(const uint8_t* d, size_t length) {
    // Needs the 12-byte fixed header and RTP version 2 in the top two bits.
    if (length < 12 || (d[0] >> 6) != 2) return;
    const bool marker = (d[1] & 0x80) != 0;
    const uint8_t type = d[1] & 0x7F;
    const uint16_t sequence = static_cast<uint16_t>(d[2] << 8 | d[3]);
    const uint32_t clock = uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7];
    const uint32_t source = uint32_t(d[8]) << 24 | uint32_t(d[9]) << 16 | uint32_t(d[10]) << 8 | d[11];
    const uint8_t* payload = d + 12;
    const size_t size = length - 12;
    std::lock_guard<std::mutex> guard(lock_);
    // The first datagram of a source sets the start. After a gap, counting goes on from the number
    // that arrived: 5, 8, 9 is one gap, while 5, 7, 6, 8 is three. The cast lets 65535 be followed
    // by 0.
    auto next = nextSequence_.find(source);
    if (next != nextSequence_.end() && next->second != sequence) ++gaps_;
    nextSequence_[source] = static_cast<uint16_t>(sequence + 1);
    if (type == 97) {
        audio_.push_back({clock, std::vector<uint8_t>(payload, payload + size)});
        return;
    }
    if (type != 96 || size == 0) return;
    const uint8_t unitType = payload[0] & 0x1F;
    if (unitType != 28) {
        nals_.push_back({clock, marker, std::vector<uint8_t>(payload, payload + size)});
        return;
    }
    if (size < 2) return;
    const bool first = (payload[1] & 0x80) != 0, last = (payload[1] & 0x40) != 0;
    if (first) {
        // The unit header is put together from both bytes: 0x7C and 0x85 give 0x60 | 5 = 0x65. A
        // new first fragment discards a unit left unfinished.
        partial_ = {clock, false, {static_cast<uint8_t>((payload[0] & 0xE0) | (payload[1] & 0x1F))}};
        inFragment_ = true;
    }
    // Without its first fragment a unit has no header, so the remaining fragments are dropped.
    if (!inFragment_) return;
    partial_.bytes.insert(partial_.bytes.end(), payload + 2, payload + size);
    if (last) {
        partial_.endOfFrame = marker;
        nals_.push_back(std::move(partial_));
        inFragment_ = false;
    }
}

} // namespace ftltest
