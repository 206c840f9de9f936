/*
 * Holds what one process knows of its own windows and thread queues, and ties each queue to the
 * life of its thread. The single state is made on first use, together with hooks for fork and
 * exit. A thread-local holder keeps the thread's queue and cached id, each stamped with a fork
 * generation; a stamp that differs from the global one marks the value as inherited and stale.
 * When the thread ends, the holder takes its windows and queue out of the state and the directory.
 */
#include "window/ProcessState.h"

#include <atomic>
#include <cstdlib>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/Liveness.h"
#include "window/Directory.h"
#include "window/Endpoint.h"
#include "window/Foreign.h"

namespace win32::window {
namespace {

// Starts at 1 so that the 0 in a new QueueHolder does not match. After a fork the child counts 2,
// and a queue stamped 1 is seen as the parent's.
std::atomic<uint64_t> g_forkGeneration{1};
ProcessState* g_state = nullptr;
std::once_flag g_once;

void AfterForkInChild() {
    // The parent's threads do not exist here: start over, leaving the old
    // state (whose locks may be held by vanished threads) behind.
    if (g_state) {
        g_state->Messages().AbandonAfterFork();
        // Replaced here because g_once has already run in the parent, so Get() would not make a
        // new state. The old one is deliberately not freed.
        g_state = new ProcessState();
    }
    g_forkGeneration.fetch_add(1);
}

void AtExit() {
    // What other processes see of us goes with us: windows, queues, hot keys.
    if (!g_state || g_state->Pid() != CurrentPid()) return;
    // Both stops come before the removal, and the pid goes with the start time so that a reused
    // pid is not mistaken for this process.
    StopForeignThread();
    g_state->Messages().Stop();
    if (Directory* dir = Directory::Get()) dir->RemoveProcess(g_state->Pid(), g_state->Start());
}

} // namespace

struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    uint64_t generation = 0;
    uint32_t tid = 0;
    uint64_t tidGeneration = 0;

    // A queue inherited through fork() belongs to the parent: it is left
    // alone (never closed here, which would answer the parent's senders).
    void AbandonInherited() {
        // The heap copy is never freed: it holds a reference, so the inherited queue's destructor
        // does not run in the child. The move leaves `queue` empty, which the destructor relies
        // on.
        if (queue && generation != g_forkGeneration.load()) new std::shared_ptr<ThreadQueue>(std::move(queue));
    }

    ~QueueHolder() {
        AbandonInherited();
        if (!queue) return;
        // The thread ends: its windows go with it, as on the platform.
        ProcessState& s = ProcessState::Get();
        Directory* dir = Directory::Get();
        // The list is a copy, so RemoveWindow can take the lock and erase during the loop. The
        // destroying mark comes first because other threads may still hold the window and test it
        // before use.
        for (auto& w : s.WindowsOfThread(queue->Tid())) {
            w->destroying = true;
            dir->RemoveWindow(w->handle);
            s.RemoveWindow(w->handle);
        }
        s.RemoveQueue(queue->Tid());
        queue->Close();
        dir->RemoveThread(queue->Slot());
    }
};

namespace {
thread_local QueueHolder t_holder;
}

ProcessState::ProcessState() : pid_(CurrentPid()), start_(ProcessStartTime(CurrentPid())), endpoint_(new Endpoint()) {}

ProcessState& ProcessState::Get() {
    std::call_once(g_once, [] {
        g_state = new ProcessState();
        ::pthread_atfork(nullptr, nullptr, AfterForkInChild);
        std::atexit(AtExit);
    });
    return *g_state;
}

uint32_t ProcessState::ThreadId() {
    const uint64_t gen = g_forkGeneration.load(std::memory_order_relaxed);
    // The thread that survives a fork has a new id in the child, so the cached one is read again
    // once per generation.
    if (t_holder.tidGeneration != gen) {
        t_holder.tid = static_cast<uint32_t>(::syscall(SYS_gettid));
        t_holder.tidGeneration = gen;
    }
    return t_holder.tid;
}

ThreadQueue* ProcessState::CurrentQueueIfAny() {
    if (t_holder.generation != g_forkGeneration.load(std::memory_order_relaxed)) return nullptr;
    return t_holder.queue.get();
}

std::shared_ptr<ThreadQueue> ProcessState::CurrentQueue() {
    const uint64_t gen = g_forkGeneration.load(std::memory_order_relaxed);
    if (t_holder.queue && t_holder.generation == gen) return t_holder.queue;
    t_holder.AbandonInherited();
    ProcessState& s = Get();
    Directory* dir = Directory::Get();
    if (!dir || !s.Messages().Start()) return nullptr;
    const uint32_t tid = ThreadId();
    uint32_t slot = dir->AddThread(tid);
    if (slot == Directory::kNoSlot) {
        // A full directory may hold threads of dead processes; one reclaim and one retry follow
        // before giving up.
        dir->ReclaimDead();
        slot = dir->AddThread(tid);
        if (slot == Directory::kNoSlot) return nullptr;
    }
    t_holder.queue = std::make_shared<ThreadQueue>(tid, slot);
    t_holder.generation = gen;
    s.AddQueue(t_holder.queue);
    return t_holder.queue;
}

std::shared_ptr<LocalWindow> ProcessState::Window(uint32_t handle) {
    std::shared_lock<std::shared_mutex> g(windowsMu_);
    auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : it->second;
}

void ProcessState::AddWindow(std::shared_ptr<LocalWindow> w) {
    std::unique_lock<std::shared_mutex> g(windowsMu_);
    // std::move is only a cast here, so the key is read before the assignment empties w.
    windows_[w->handle] = std::move(w);
}

void ProcessState::RemoveWindow(uint32_t handle) {
    std::unique_lock<std::shared_mutex> g(windowsMu_);
    windows_.erase(handle);
}

std::vector<std::shared_ptr<LocalWindow>> ProcessState::WindowsOfThread(uint32_t tid) {
    std::shared_lock<std::shared_mutex> g(windowsMu_);
    std::vector<std::shared_ptr<LocalWindow>> out;
    for (auto& [h, w] : windows_)
        if (w->ownerTid == tid) out.push_back(w);
    return out;
}

std::shared_ptr<ThreadQueue> ProcessState::Queue(uint32_t tid) {
    std::lock_guard<std::mutex> g(queuesMu_);
    auto it = queues_.find(tid);
    // The map holds weak references: a queue whose owners are gone gives null even if its entry
    // remains.
    return it == queues_.end() ? nullptr : it->second.lock();
}

void ProcessState::AddQueue(const std::shared_ptr<ThreadQueue>& q) {
    std::lock_guard<std::mutex> g(queuesMu_);
    queues_[q->Tid()] = q;
}

void ProcessState::RemoveQueue(uint32_t tid) {
    std::lock_guard<std::mutex> g(queuesMu_);
    queues_.erase(tid);
}

} // namespace win32::window
