#pragma once
// The message queue of one thread: posted messages, messages sent to it by
// other threads (of this or another process) waiting to be processed, timers
// and the quit flag. Any thread may post, send or wake; only the owner takes
// messages out. The owner sleeps on a futex word that posters set only when
// the owner said it is waiting, so a post to a busy thread costs no syscall;
// a thread leading the message endpoint's reads sleeps on its connections and
// an eventfd instead. Before it sleeps, an owner whose queue ran dry watches
// a word of its own for a short while (kSpinBeforeSleep): a sleep and a wake
// cost tens of microseconds on a virtual machine, and a burst's next message
// is often that close behind.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "win32/window.h"

namespace win32::window {

struct PostedMessage {
    uint32_t hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
};

class ThreadQueue;

// A message sent to a window of another thread, waiting for its reply.
struct SentMessage {
    uint32_t hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // WM_COPYDATA from another process: the receiver's copy of the bytes.
    std::vector<uint8_t> payload;
    COPYDATASTRUCT copyData{};
    // The sender's queue (in this process), woken by the reply.
    std::shared_ptr<ThreadQueue> sender;
    // Sender side of a send to another process: where it went.
    uint32_t targetPid = 0;
    uint64_t targetStart = 0;
    uint32_t targetSlot = 0xFFFFFFFFu; // the receiving thread's queue record
    // Receiver side of a send from another process: where the reply goes.
    uint32_t replyPid = 0;
    uint64_t replyStart = 0;
    uint64_t seq = 0;
    bool wantsReply = true;
    // 0 pending, 1 replied, 2 failed (window gone, receiver ended or hung).
    std::atomic<uint32_t> state{0};
    // The receiver answered (ReplyMessage may answer before the procedure returns).
    std::atomic<bool> replied{false};
    LRESULT result = 0;
    uint32_t error = 0;
};

class ThreadQueue {
public:
    ThreadQueue(uint32_t tid, uint32_t slot);
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    uint32_t Tid() const { return tid_; }
    uint32_t Slot() const { return slot_; }

    // Any thread. Post fails (false) when the queue is full or closed.
    bool Post(const PostedMessage& m);
    bool PushSent(std::shared_ptr<SentMessage> s);
    // Wakes the owner if it waits (a reply arrived, timers changed).
    void Wake();
    UINT_PTR SetTimer(uint32_t hwnd, UINT_PTR id, UINT periodMs, TIMERPROC proc);
    bool KillTimer(uint32_t hwnd, UINT_PTR id);
    // Whether the queue runs the timer (hwnd, id) with this callback.
    bool HasTimerProc(uint32_t hwnd, UINT_PTR id, TIMERPROC proc);
    // Drops the posted messages and timers of a destroyed window.
    void DropWindow(uint32_t hwnd);
    // The owner thread ended: later posts fail, pending sends are failed.
    void Close();
    // A queue whose owner has not looked at it for a while and is not waiting.
    bool Hung() const;

    // Owner thread only (PostQuit: any).
    std::shared_ptr<SentMessage> PopSent();
    bool HasSent();
    // Takes (or peeks at) the first posted message, the quit message or a due
    // timer matching the filters. hwndFilter: 0 any, 0xFFFFFFFF thread messages only.
    bool Take(MSG* out, uint32_t hwndFilter, UINT min, UINT max, bool remove);
    void PostQuit(int code); // any thread
    // QS_* bits of what is in the queue (high word) and what arrived since the
    // owner last looked (low word), as GetQueueStatus reports them.
    DWORD Status(UINT flags, bool markOld);
    // What ends a wait: new input of the mask's kinds (with anyInput, input of
    // those kinds already in the queue), a message sent to this thread, a
    // reply (the word turning non-zero), a timer passing the filters falling
    // due, or timeoutMs (negative: no limit).
    struct WaitRule {
        uint32_t wakeMask = QS_ALLINPUT;
        bool anyInput = false;
        const std::atomic<uint32_t>* reply = nullptr;
        bool ignoreSent = false; // SMTO_BLOCK: sends to us wait
        uint32_t hwndFilter = 0;
        UINT min = 0;
        UINT max = 0;
    };
    // Returns false on time-out.
    bool Wait(const WaitRule& rule, int64_t timeoutMs);
    // Waits combined with kernel objects sleep in WaitForMultipleObjects on
    // this auto-reset event instead: made on first use, set by what arrives
    // between BeginEventWait (false: no need to sleep) and EndEventWait.
    HANDLE InputEvent();
    bool BeginEventWait(const WaitRule& rule);
    void EndEventWait();
    // Milliseconds until the next timer passing the filters is due (negative: none).
    int64_t NextTimerMs(const WaitRule& rule);
    // Marks the owner as looking at its queue (for hung detection).
    void Touch();

    // The sent message the owner is processing (InSendMessage, ReplyMessage).
    std::vector<std::shared_ptr<SentMessage>> processing;

private:
    // kServeWait: the owner sleeps watching the endpoint's connections too,
    // woken through wakeFd_. kSpinWait: the owner is awake watching watch_,
    // so a poster only sets it (the endpoint's service thread keeps reading
    // the connections meanwhile).
    enum WaitMode : uint8_t { kNotWaiting, kFutexWait, kEventWait, kServeWait, kSpinWait };
    struct Timer {
        uint32_t hwnd;
        UINT_PTR id;
        UINT period;
        uint64_t due;
        TIMERPROC proc;
    };
    bool Matches(uint32_t hwnd, UINT message, uint32_t hwndFilter, UINT min, UINT max) const;
    void Signal(WaitMode mode);
    // Watches watch_ for at most kSpinBeforeSleep (and timeoutMs) while
    // nothing the rule waits for is there.
    void SpinBeforeSleep(const WaitRule& rule, int64_t timeoutMs);
    bool ReadyLocked(const WaitRule& rule, int64_t* timerMs);

    const uint32_t tid_;
    const uint32_t slot_;
    std::mutex mu_;
    std::deque<PostedMessage> posted_;
    std::deque<std::shared_ptr<SentMessage>> sent_;
    std::vector<Timer> timers_;
    UINT_PTR nextThreadTimer_ = 0x7FF0;
    bool quit_ = false;
    int quitCode_ = 0;
    bool closed_ = false;
    WaitMode waitMode_ = kNotWaiting;
    HANDLE event_ = nullptr;
    int wakeFd_ = -1; // made by the owner before its first kServeWait
    uint32_t newBits_ = 0;
    std::atomic<uint32_t> signal_{0};
    // Set by posters that saw the owner watching (kSpinWait). A word of its
    // own: a poster may store it after the watch ended and the owner slept,
    // and a 1 left in signal_ without its FutexWake would make every later
    // poster skip the wake, leaving the owner asleep until its time-out.
    std::atomic<uint32_t> watch_{0};
    // Owner only. A watch that ends with nothing come is pure cost (messages
    // further apart than the watch): after each such watch in a row the owner
    // skips twice as many waits' watches, up to kMaxWatchSkips, and one that
    // catches a message starts the count again.
    uint32_t watchMisses_ = 0;
    uint32_t watchesToSkip_ = 0;
};

// How long an owner watches its queue before it sleeps: about what a sleep and
// a wake cost on a slow machine, so the watch never costs more than the wake it
// saves would have. A single processor never watches (the poster could not run).
constexpr int64_t kSpinBeforeSleepNs = 20000;
constexpr uint32_t kMaxWatchSkips = 64;

// Posted messages a queue holds at most, as on the platform.
constexpr size_t kMaxPosted = 10000;

} // namespace win32::window
