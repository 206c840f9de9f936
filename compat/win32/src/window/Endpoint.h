#pragma once
// The process's message endpoint: a stream socket at <root>/kobj/msg/<pid>
// that other processes of the machine root connect to, served by one thread
// of the layer that routes incoming frames to thread queues and completes
// this process's pending sends. The service thread never blocks on a peer
// and never calls window procedures; a waiting queue thread may take over
// the reads while it sleeps (Lead).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "window/Frame.h"

namespace win32::window {

class Endpoint {
public:
    Endpoint() = default;
    // Binds and starts serving, once. False if the socket cannot be made.
    bool Start();
    // Writes one frame to a process (connecting on first use). False if the
    // process is gone or does not take the frame within the write limit.
    bool Write(uint32_t pid, uint64_t start, const FrameHeader& h, const void* payload);
    // Stops serving and removes the socket (at exit).
    void Stop();
    // In a forked child: drop the parent's sockets without touching its thread.
    void AbandonAfterFork();
    // A queue's owner about to sleep may watch the incoming connections
    // itself, so a frame for it wakes it alone instead of the service thread
    // and then it. One thread at a time leads; the others (and every thread
    // while the endpoint is not serving or has no connection to lend) sleep
    // as before. With nothing to lend a lead would only poll its eventfd and
    // read it after the wake, a system call more than the futex a
    // connection that comes meanwhile wakes it on all the same.
    class Lead {
    public:
        explicit Lead(Endpoint& e);
        ~Lead();
        explicit operator bool() const { return owner_ != nullptr; }
        // Sleeps until wakeFd or a lent connection is readable or timeoutMs
        // passes (negative: no limit), then handles the frames that came.
        // Returns whether wakeFd became readable.
        bool Wait(int wakeFd, int64_t timeoutMs);

    private:
        Endpoint* owner_ = nullptr;
    };

private:
    struct Peer {
        int fd = -1;
        uint32_t pid = 0;
        uint64_t start = 0;
        std::mutex writeMu;
        std::atomic<bool> broken{false};
        ~Peer();
    };
    struct Inbound {
        int fd = -1;
        size_t filled = 0;
        std::vector<uint8_t> buffer;
        bool lent = false; // watched by the leading queue thread, not the service thread
    };
    void Serve();
    void WatchInbound(int fd);
    // False when the connection ended or spoke garbage.
    bool ReadFrom(Inbound& in);
    // The process behind an outgoing connection went away.
    void DropPeer(uint32_t pid);
    std::shared_ptr<Peer> Connect(uint32_t pid, uint64_t start);

    std::mutex startMu_;
    bool started_ = false;
    bool failed_ = false;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int stopFd_ = -1;
    std::string path_;
    std::thread thread_;
    std::mutex peersMu_;
    std::unordered_map<uint32_t, std::shared_ptr<Peer>> peers_;
    std::atomic<bool> serving_{false};
    std::mutex leadMu_;
    // The incoming connections, read by the service thread or the leader.
    std::mutex inboundMu_;
    std::unordered_map<int, std::unique_ptr<Inbound>> inbound_;
    // inbound_.size(), changed under inboundMu_, read by would-be leaders
    // without it.
    std::atomic<size_t> inboundCount_{0};
};

} // namespace win32::window
