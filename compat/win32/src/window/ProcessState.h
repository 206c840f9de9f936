#pragma once
// This process's part of the window system: its windows, classes and thread
// queues, and its message endpoint. A forked child starts with a fresh state
// (the parent's windows and threads are not its own).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "window/LocalWindow.h"
#include "window/ThreadQueue.h"

namespace win32::window {

class Endpoint;

class ProcessState {
public:
    static ProcessState& Get();
    // The calling thread's id (right after a fork too).
    static uint32_t ThreadId();
    // The calling thread's queue, made on first use (null if the directory or
    // the endpoint cannot be set up).
    static std::shared_ptr<ThreadQueue> CurrentQueue();
    // The calling thread's queue if it has one.
    static ThreadQueue* CurrentQueueIfAny();

    uint32_t Pid() const { return pid_; }
    uint64_t Start() const { return start_; }

    std::shared_ptr<LocalWindow> Window(uint32_t handle);
    void AddWindow(std::shared_ptr<LocalWindow> w);
    void RemoveWindow(uint32_t handle);
    std::vector<std::shared_ptr<LocalWindow>> WindowsOfThread(uint32_t tid);

    std::shared_ptr<ThreadQueue> Queue(uint32_t tid);

    // Classes.
    std::mutex classMu;
    std::vector<std::shared_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;

    Endpoint& Messages() { return *endpoint_; }

    // Sends to other processes waiting for their reply, by sequence number.
    std::mutex pendingMu;
    std::unordered_map<uint64_t, std::shared_ptr<SentMessage>> pending;
    std::atomic<uint64_t> nextSeq{1};

    ProcessState();
    ~ProcessState() = delete;

private:
    friend struct QueueHolder;
    void AddQueue(const std::shared_ptr<ThreadQueue>& q);
    void RemoveQueue(uint32_t tid);

    const uint32_t pid_;
    const uint64_t start_;
    std::shared_mutex windowsMu_;
    std::unordered_map<uint32_t, std::shared_ptr<LocalWindow>> windows_;
    std::mutex queuesMu_;
    std::unordered_map<uint32_t, std::weak_ptr<ThreadQueue>> queues_;
    Endpoint* endpoint_;
};

} // namespace win32::window
