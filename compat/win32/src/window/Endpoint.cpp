#include "window/Endpoint.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/Liveness.h"
#include "machine/MachineRoot.h"
#include "window/Router.h"

namespace win32::window {
namespace {

constexpr uint64_t kTagListen = 1ull << 32;
constexpr uint64_t kTagInbound = 2ull << 32;
constexpr uint64_t kTagPeer = 3ull << 32;
constexpr uint64_t kTagStop = 4ull << 32;
// How long a writer waits for a peer that does not read (a stopped process)
// before the frame is given up.
constexpr int kWriteLimitMs = 1000;

// Socket paths are short (108 bytes); a machine root deep in the file system
// gets its endpoints in a private folder under /tmp named after it.
std::string ShortFolder() {
    const std::string root = valtor::machine::Root().string();
    uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : root) h = (h ^ ch) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "/tmp/valtor-%u-%016llx", static_cast<unsigned>(::getuid()),
                  static_cast<unsigned long long>(h));
    ::mkdir(name, 0700);
    struct stat st {};
    // Only a folder of our own, closed to others, will do.
    if (::lstat(name, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077)) return {};
    return name;
}

bool SocketAddress(uint32_t pid, sockaddr_un* addr) {
    std::string path = (valtor::machine::Folder("kobj/msg") / std::to_string(pid)).string();
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path) {
        static const std::string* folder = new std::string(ShortFolder()); // exit handlers still reach it
        path = folder->empty() ? std::string() : *folder + "/" + std::to_string(pid);
    }
    if (path.empty() || path.size() >= sizeof addr->sun_path) {
        std::fprintf(stderr, "valtorwin32: no usable path for the message endpoint of %u\n", pid);
        return false;
    }
    std::memcpy(addr->sun_path, path.c_str(), path.size());
    return true;
}

} // namespace

bool Endpoint::Start() {
    std::lock_guard<std::mutex> g(startMu_);
    if (started_ || failed_) return started_;
    failed_ = true;
    sockaddr_un addr;
    if (!SocketAddress(CurrentPid(), &addr)) return false;
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) return false;
    ::unlink(addr.sun_path); // left by an ended process that had our pid
    // bind() makes the socket file under the umask; it is closed to others
    // before listen(), so no one can connect while it is open.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(addr.sun_path, 0600) != 0 ||
        ::listen(listenFd_, 128) != 0) {
        std::perror("valtorwin32: message endpoint");
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kTagListen;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
    ev.data.u64 = kTagStop;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, stopFd_, &ev);
    path_ = addr.sun_path;
    thread_ = std::thread([this] { Serve(); });
    started_ = true;
    failed_ = false;
    serving_ = true;
    return true;
}

void Endpoint::Stop() {
    {
        std::lock_guard<std::mutex> g(startMu_);
        if (!started_) return;
        started_ = false;
        failed_ = true;
    }
    serving_ = false;
    uint64_t one = 1;
    if (::write(stopFd_, &one, sizeof one) == sizeof one && thread_.joinable()) thread_.join();
    ::unlink(path_.c_str());
}

void Endpoint::AbandonAfterFork() {
    // Only the forking thread exists: no lock can be trusted, none is needed.
    for (int fd : {listenFd_, epollFd_, stopFd_})
        if (fd >= 0) ::close(fd);
    for (auto& [pid, peer] : peers_)
        if (peer->fd >= 0) ::close(peer->fd);
    for (auto& [fd, in] : inbound_) ::close(fd);
    thread_.detach();
}

Endpoint::Peer::~Peer() {
    if (fd >= 0) ::close(fd);
}

std::shared_ptr<Endpoint::Peer> Endpoint::Connect(uint32_t pid, uint64_t start) {
    {
        std::lock_guard<std::mutex> g(peersMu_);
        auto it = peers_.find(pid);
        if (it != peers_.end()) {
            if (it->second->start == start && !it->second->broken) return it->second;
            ::shutdown(it->second->fd, SHUT_RDWR);
            peers_.erase(it);
        }
    }
    if (!ProcessAlive(pid, start)) return nullptr;
    sockaddr_un addr;
    if (!SocketAddress(pid, &addr)) return nullptr;
    auto peer = std::make_shared<Peer>();
    peer->pid = pid;
    peer->start = start;
    peer->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (peer->fd < 0) return nullptr;
    if (::connect(peer->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return nullptr;
    timeval tv{kWriteLimitMs / 1000, (kWriteLimitMs % 1000) * 1000};
    ::setsockopt(peer->fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    std::lock_guard<std::mutex> g(peersMu_);
    auto it = peers_.find(pid);
    if (it != peers_.end() && it->second->start == start && !it->second->broken) return it->second;
    peers_[pid] = peer;
    // The peer never writes on this connection: readable means it went away.
    epoll_event ev{};
    ev.events = EPOLLRDHUP;
    ev.data.u64 = kTagPeer | pid;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, peer->fd, &ev);
    return peer;
}

bool Endpoint::Write(uint32_t pid, uint64_t start, const FrameHeader& h, const void* payload) {
    if (!Start()) return false;
    std::shared_ptr<Peer> peer = Connect(pid, start);
    if (!peer) {
        Router::OnPeerGone(pid, start);
        return false;
    }
    std::lock_guard<std::mutex> g(peer->writeMu);
    if (peer->broken) return false;
    iovec iov[2] = {{const_cast<FrameHeader*>(&h), sizeof h}, {const_cast<void*>(payload), h.payloadSize}};
    size_t total = sizeof h + h.payloadSize;
    size_t done = 0;
    int iovIndex = 0;
    while (done < total) {
        msghdr mh{};
        mh.msg_iov = iov + iovIndex;
        mh.msg_iovlen = (h.payloadSize ? 2 : 1) - iovIndex;
        ssize_t n = ::sendmsg(peer->fd, &mh, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A frame cut short would garble the stream: the connection goes.
            const bool gone = n < 0 && (errno == EPIPE || errno == ECONNRESET);
            peer->broken = true;
            ::shutdown(peer->fd, SHUT_RDWR);
            if (gone) Router::OnPeerGone(pid, start);
            return false;
        }
        done += static_cast<size_t>(n);
        while (iovIndex < 2 && static_cast<size_t>(n) >= iov[iovIndex].iov_len) {
            n -= static_cast<ssize_t>(iov[iovIndex].iov_len);
            iov[iovIndex].iov_len = 0;
            ++iovIndex;
        }
        if (iovIndex < 2 && n > 0) {
            iov[iovIndex].iov_base = static_cast<uint8_t*>(iov[iovIndex].iov_base) + n;
            iov[iovIndex].iov_len -= static_cast<size_t>(n);
        }
    }
    return true;
}

void Endpoint::DropPeer(uint32_t pid) {
    std::shared_ptr<Peer> peer;
    {
        std::lock_guard<std::mutex> g(peersMu_);
        auto it = peers_.find(pid);
        if (it == peers_.end()) return;
        peer = it->second;
        peers_.erase(it);
    }
    peer->broken = true;
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, peer->fd, nullptr);
    ::shutdown(peer->fd, SHUT_RDWR);
    Router::OnPeerGone(pid, peer->start);
}

void Endpoint::Serve() {
    epoll_event events[64];
    for (;;) {
        int n = ::epoll_wait(epollFd_, events, 64, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < n; ++i) {
            const uint64_t tag = events[i].data.u64 & 0xFFFFFFFF00000000ull;
            const uint32_t low = static_cast<uint32_t>(events[i].data.u64);
            if (tag == kTagStop) return;
            if (tag == kTagListen) {
                for (;;) {
                    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                    if (fd < 0) break;
                    auto in = std::make_unique<Inbound>();
                    in->fd = fd;
                    std::lock_guard<std::mutex> g(inboundMu_);
                    inbound_[fd] = std::move(in);
                    inboundCount_.store(inbound_.size(), std::memory_order_release);
                    WatchInbound(fd);
                }
            } else if (tag == kTagInbound) {
                // A connection the leader took after this event came is its to read.
                std::lock_guard<std::mutex> g(inboundMu_);
                auto it = inbound_.find(static_cast<int>(low));
                if (it != inbound_.end() && !it->second->lent && !ReadFrom(*it->second)) {
                    ::close(it->first);
                    inbound_.erase(it);
                    inboundCount_.store(inbound_.size(), std::memory_order_release);
                }
            } else if (tag == kTagPeer) {
                DropPeer(low);
            }
        }
    }
}

void Endpoint::WatchInbound(int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.u64 = kTagInbound | static_cast<uint32_t>(fd);
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
}

Endpoint::Lead::Lead(Endpoint& e) {
    if (e.serving_.load(std::memory_order_acquire) && e.inboundCount_.load(std::memory_order_acquire) > 0 &&
        e.leadMu_.try_lock())
        owner_ = &e;
}

Endpoint::Lead::~Lead() {
    if (owner_) owner_->leadMu_.unlock();
}

bool Endpoint::Lead::Wait(int wakeFd, int64_t timeoutMs) {
    Endpoint& e = *owner_;
    thread_local std::vector<pollfd> fds;
    fds.clear();
    fds.push_back({wakeFd, POLLIN, 0});
    {
        // Busy reading: the service thread keeps the connections this time,
        // and what it hands to this queue wakes it through wakeFd.
        std::unique_lock<std::mutex> g(e.inboundMu_, std::try_to_lock);
        if (g.owns_lock())
            for (auto& [fd, in] : e.inbound_) {
                if (::epoll_ctl(e.epollFd_, EPOLL_CTL_DEL, fd, nullptr) != 0) continue;
                in->lent = true;
                fds.push_back({fd, POLLIN | POLLRDHUP, 0});
            }
    }
    const int timeout = timeoutMs < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeoutMs, INT_MAX));
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    const bool woken = ready > 0 && fds[0].revents != 0;
    if (fds.size() == 1) return woken;
    // Lent connections stay open and in the map until they are given back.
    std::lock_guard<std::mutex> g(e.inboundMu_);
    for (size_t i = 1; i < fds.size(); ++i) {
        auto it = e.inbound_.find(fds[i].fd);
        if (it == e.inbound_.end()) continue;
        Inbound& in = *it->second;
        in.lent = false;
        if (ready > 0 && fds[i].revents && !e.ReadFrom(in)) {
            ::close(in.fd);
            e.inbound_.erase(it);
            e.inboundCount_.store(e.inbound_.size(), std::memory_order_release);
            continue;
        }
        // Bytes that came after the read raise the readiness again at once.
        e.WatchInbound(in.fd);
    }
    return woken;
}

bool Endpoint::ReadFrom(Inbound& in) {
    for (;;) {
        if (in.buffer.size() - in.filled < 65536) in.buffer.resize(in.filled + 65536);
        const size_t room = in.buffer.size() - in.filled;
        ssize_t n = ::read(in.fd, in.buffer.data() + in.filled, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return false;
        in.filled += static_cast<size_t>(n);
        size_t used = 0;
        while (in.filled - used >= sizeof(FrameHeader)) {
            FrameHeader h;
            std::memcpy(&h, in.buffer.data() + used, sizeof h);
            // A peer speaking garbage loses its connection, nothing more.
            if (h.magic != kFrameMagic || h.payloadSize > kMaxPayload) return false;
            if (in.filled - used < sizeof h + h.payloadSize) break;
            Router::OnFrame(h, in.buffer.data() + used + sizeof h);
            used += sizeof h + h.payloadSize;
        }
        if (used > 0) {
            std::memmove(in.buffer.data(), in.buffer.data() + used, in.filled - used);
            in.filled -= used;
        }
        // Keep big buffers from lingering after a large frame.
        if (in.filled == 0 && in.buffer.size() > (1u << 20)) std::vector<uint8_t>().swap(in.buffer);
        // A read that left room drained the socket: the next bytes raise the
        // level-triggered readiness again, so a read to hear EAGAIN is not needed.
        if (static_cast<size_t>(n) < room) break;
    }
    return true;
}

} // namespace win32::window
