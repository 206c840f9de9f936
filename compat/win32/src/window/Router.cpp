/*
 * Carries window messages to their target, by direct call on the owning thread, through a queue
 * within the process, or as a frame to another process. A synchronous send is a shared SentMessage
 * whose state moves once from 0 to 1 (answered) or 2 (failed); the sender sleeps on its own queue
 * until then and meanwhile runs messages sent to it. Sends to other processes are also listed in
 * the pending map by sequence number, where OnFrame finds them when the reply comes. On the
 * receiving side OnFrame checks each frame, rebuilds the data its lParam stands for and queues it,
 * and ProcessSent runs it and replies.
 */
#include "window/Router.h"

#include <algorithm>
#include <cstring>

#include "core/Liveness.h"
#include "win32/errors.h"
#include "win32/notifications.h"
#include "window/AnsiText.h"
#include "window/Directory.h"
#include "window/Endpoint.h"
#include "window/LocalWindow.h"
#include "window/ProcessState.h"
#include "window/ThreadQueue.h"

namespace win32::window {
namespace {

// A thread waiting on another process re-checks that it still runs this often.
constexpr int64_t kLivenessCheckMs = 200;

// Cut to 32 bits, so message times wrap after 2^32 ms, about 49.7 days.
DWORD Now() { return static_cast<DWORD>(Directory::NowMs()); }

FrameHeader MakeFrame(FrameKind kind, uint32_t target, UINT msg, WPARAM wParam, LPARAM lParam) {
    ProcessState& ps = ProcessState::Get();
    // Zeroed first: flags, seq, payloadSize, error and result stay 0 unless the caller sets them.
    FrameHeader h{};
    h.magic = kFrameMagic;
    h.kind = kind;
    h.senderPid = ps.Pid();
    h.senderTid = ProcessState::ThreadId();
    h.senderStart = ps.Start();
    h.target = target;
    h.message = msg;
    h.wParam = static_cast<uint64_t>(wParam);
    // Widened through a signed type, so -1 stays -1 when the receiver narrows it again.
    h.lParam = static_cast<uint64_t>(static_cast<int64_t>(lParam));
    return h;
}

// Settles a send exactly once. A reply, a timeout and a dead peer can race; the first to swap the
// 0 wins and wakes the sender, and the others get false. Reply data must be stored before the
// call, since the swap is what publishes it to the waiting thread.
bool Complete(SentMessage& s, uint32_t state) {
    uint32_t expected = 0;
    if (!s.state.compare_exchange_strong(expected, state, std::memory_order_acq_rel)) return false;
    if (s.sender) s.sender->Wake();
    return true;
}

// Notices whose lParam points at a system record that travels with the frame.
bool SystemRecord(UINT msg, WPARAM wParam) {
    // Device events with bit 0x8000 set, such as arrival (0x8000) and removal (0x8004), are taken
    // to carry a record; others, such as 0x0007, go through with lParam as a plain number.
    return (msg == WM_POWERBROADCAST && wParam == PBT_POWERSETTINGCHANGE) ||
           (msg == WM_DEVICECHANGE && (wParam & 0x8000));
}

// The record's size as its own fields give it; 0 when it is not plausible.
size_t SystemRecordSize(UINT msg, LPARAM lParam) {
    constexpr size_t kMaxRecord = 64 * 1024;
    if (!lParam) return 0;
    if (msg == WM_POWERBROADCAST) {
        auto* pbs = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
        // The length counts the data alone, so the fixed part is added: 20 bytes before Data plus
        // a DataLength of 4 gives 24.
        return pbs->DataLength <= kMaxRecord ? offsetof(POWERBROADCAST_SETTING, Data) + pbs->DataLength : 0;
    }
    auto* hdr = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    // Here the size field covers the whole record, header included. A value below the 12-byte
    // header, such as 8, is refused.
    return hdr->dbch_size >= sizeof(DEV_BROADCAST_HDR) && hdr->dbch_size <= kMaxRecord ? hdr->dbch_size : 0;
}

// The payload flag a frame of this message carries, as RemoteSend gives it:
// the data its lParam points to travels in the frame.
uint32_t PayloadFlagOf(UINT msg, WPARAM wParam) {
    // The receiver's side of the choice RemoteSend makes in its own branches. The two must change
    // together, or FrameFitsMessage will drop frames that this layer sent.
    if (msg == WM_COPYDATA) return kFrameCopyData;
    if (msg == WM_SETTEXT) return kFrameText;
    return SystemRecord(msg, wParam) ? static_cast<uint32_t>(kFrameRecord) : 0u;
}

// Messages whose lParam is a pointer that no frame can carry.
bool NeverCarried(UINT msg) { return msg == WM_GETTEXT || msg == WM_CREATE || msg == WM_NCCREATE; }

// A peer's frame is taken only in the form this layer sends it: a message
// whose lParam points to data comes with that data, never as a bare number a
// window procedure would follow.
bool FrameFitsMessage(const FrameHeader& h) {
    if (NeverCarried(h.message)) return false;
    // The flags must match exactly, so a missing flag, a wrong one or two at once are all refused.
    // WM_SETTEXT with kFrameText alone fits; WM_SETTEXT with no flag does not, nor does a message
    // without data that has kFrameText set.
    const uint32_t carried = h.flags & (kFrameCopyData | kFrameText | kFrameRecord);
    const uint32_t expected = PayloadFlagOf(h.message, static_cast<WPARAM>(h.wParam));
    // A post carries no data, so a message that needs some cannot be posted.
    if (h.kind == kFramePost || h.kind == kFramePostThread) return expected == 0 && carried == 0;
    return carried == expected;
}

} // namespace

LRESULT Router::CallLocal(const LocalWindow& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(w.handle));
    // Read once, so the null test and the call use the same procedure even if another thread
    // replaces it in between.
    WNDPROC proc = w.proc.load(std::memory_order_acquire);
    if (!proc) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Windows of an ANSI class go through CallNarrowProc; the others get the arguments unchanged.
    return w.cls && w.cls->ansi ? CallNarrowProc(proc, hwnd, msg, wParam, lParam) : proc(hwnd, msg, wParam, lParam);
}

bool Router::Post(uint32_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ProcessState& ps = ProcessState::Get();
    if (auto w = ps.Window(hwnd)) {
        // The shared pointer keeps the object alive after the window has left the table, so the
        // mark has to be tested as well.
        if (w->destroying.load(std::memory_order_relaxed)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        if (!w->queue->Post(PostedMessage{hwnd, msg, wParam, lParam, Now()})) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return false;
        }
        return true;
    }
    Directory::Owner o;
    Directory* dir = Directory::Get();
    // A window the directory gives to this process but the local table lacks is already going away
    // here; it is an error rather than a frame to ourselves.
    if (!dir || !dir->GetOwner(hwnd, &o) || o.pid == ps.Pid()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    FrameHeader h = MakeFrame(kFramePost, hwnd, msg, wParam, lParam);
    if (!ps.Messages().Write(o.pid, o.start, h, nullptr)) {
        // If the peer still runs, the failed write is reported as a timeout; if it has ended, its
        // window is gone too. True means that the frame was written, not that the message was
        // queued: the peer's OnFrame may still drop it.
        SetLastError(ProcessAlive(o.pid, o.start) ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

bool Router::PostThread(uint32_t tid, UINT msg, WPARAM wParam, LPARAM lParam) {
    ProcessState& ps = ProcessState::Get();
    if (auto q = ps.Queue(tid)) {
        // A thread message has no window, so the handle is 0.
        if (!q->Post(PostedMessage{0, msg, wParam, lParam, Now()})) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return false;
        }
        return true;
    }
    Directory* dir = Directory::Get();
    uint32_t pid = 0;
    if (!dir || dir->FindThread(tid, &pid) == Directory::kNoSlot || pid == ps.Pid()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    FrameHeader h = MakeFrame(kFramePostThread, tid, msg, wParam, lParam);
    // FindThread yields just a pid, so the start time that completes the peer's identity is looked
    // up now.
    if (!ps.Messages().Write(pid, ProcessStartTime(pid), h, nullptr)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    return true;
}

bool Router::Send(uint32_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeoutMs, LRESULT* result) {
    ProcessState& ps = ProcessState::Get();
    auto w = ps.Window(hwnd);
    if (w) {
        if (w->destroying.load(std::memory_order_relaxed)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        // A window of the calling thread is called directly. Queueing would make the thread wait
        // for itself; the flags and the timeout play no part here.
        if (w->ownerTid == ProcessState::ThreadId()) {
            *result = CallLocal(*w, msg, wParam, lParam);
            return true;
        }
        if ((flags & SMTO_ABORTIFHUNG) && w->queue->Hung()) {
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
        // The sender needs a queue of its own, since Complete wakes it there and WaitReply serves
        // incoming sends from it.
        auto me = ProcessState::CurrentQueue();
        if (!me) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        auto s = std::make_shared<SentMessage>();
        s->hwnd = hwnd;
        s->message = msg;
        s->wParam = wParam;
        // Passed as it is, because sender and receiver share one address space. targetPid is not
        // set, and WaitReply takes that as a send within the process.
        s->lParam = lParam;
        s->sender = me;
        s->targetSlot = w->queue->Slot();
        if (!w->queue->PushSent(s)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        if (!WaitReply(*me, s, flags, timeoutMs)) return false;
        *result = s->result;
        return true;
    }
    Directory::Owner o;
    Directory* dir = Directory::Get();
    if (!dir || !dir->GetOwner(hwnd, &o) || o.pid == ps.Pid()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return RemoteSend(hwnd, o.pid, o.start, o.threadSlot, msg, wParam, lParam, flags, timeoutMs, false, result);
}

bool Router::Notify(uint32_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ProcessState& ps = ProcessState::Get();
    if (auto w = ps.Window(hwnd)) {
        if (w->destroying.load(std::memory_order_relaxed)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        if (w->ownerTid == ProcessState::ThreadId()) {
            CallLocal(*w, msg, wParam, lParam);
            return true;
        }
        auto s = std::make_shared<SentMessage>();
        s->hwnd = hwnd;
        s->message = msg;
        s->wParam = wParam;
        s->lParam = lParam;
        // Nobody waits, so Reply and Fail return at once for this message, and the sender needs no
        // queue.
        s->wantsReply = false;
        if (!w->queue->PushSent(s)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        return true;
    }
    Directory::Owner o;
    Directory* dir = Directory::Get();
    if (!dir || !dir->GetOwner(hwnd, &o) || o.pid == ps.Pid()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // RemoteSend returns before it writes a result when `notify` is true; this just fills the
    // parameter.
    LRESULT ignored;
    return RemoteSend(hwnd, o.pid, o.start, o.threadSlot, msg, wParam, lParam, 0, 0, true, &ignored);
}

bool Router::RemoteSend(uint32_t hwnd, uint32_t pid, uint64_t start, uint32_t slot, UINT msg, WPARAM wParam,
                        LPARAM lParam, UINT flags, DWORD timeoutMs, bool notify, LRESULT* result) {
    ProcessState& ps = ProcessState::Get();
    Directory* dir = Directory::Get();
    // A notice does not wait for the target, so a hung thread is no reason to refuse it.
    if (!notify && (flags & SMTO_ABORTIFHUNG) && dir->ThreadHung(slot)) {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    // Pointers mean nothing in the other process: the data they point to goes
    // with the frame.
    FrameHeader h = MakeFrame(notify ? kFrameNotify : kFrameSend, hwnd, msg, wParam, lParam);
    std::vector<uint8_t> payload;
    if (msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // The 8 bytes kept free hold dwData in front of the block. A null block is accepted only
        // with a size of 0.
        if (!cds || (cds->cbData && !cds->lpData) || cds->cbData > kMaxPayload - 8) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        // Layout: dwData as 64 bits, then the bytes themselves, so a cbData of 5 makes a 13-byte
        // payload. The size is not sent separately; the receiver subtracts the 8 again.
        payload.resize(8 + cds->cbData);
        uint64_t data = cds->dwData;
        std::memcpy(payload.data(), &data, 8);
        if (cds->cbData) std::memcpy(payload.data() + 8, cds->lpData, cds->cbData);
        h.flags |= kFrameCopyData;
        h.lParam = 0;
    } else if (msg == WM_SETTEXT) {
        auto* text = reinterpret_cast<const WCHAR*>(lParam);
        size_t n = 0;
        if (text)
            while (text[n]) ++n;
        // Includes the terminator, which resize leaves as zeros: "ab" gives (2 + 1) * 2 = 6 bytes.
        // A null pointer travels as an empty string of 2 bytes.
        payload.resize((n + 1) * 2);
        if (n) std::memcpy(payload.data(), text, n * 2);
        h.flags |= kFrameText;
        h.lParam = 0;
    } else if (SystemRecord(msg, wParam)) {
        // The length comes from the record's own fields, so the caller must have filled them in
        // correctly; 0 stands for a null or implausible record.
        const size_t n = SystemRecordSize(msg, lParam);
        if (!n) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        auto* p = reinterpret_cast<const uint8_t*>(lParam);
        payload.assign(p, p + n);
        h.flags |= kFrameRecord;
        h.lParam = 0;
    } else if (NeverCarried(msg)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    h.payloadSize = static_cast<uint32_t>(payload.size());

    std::shared_ptr<ThreadQueue> me;
    std::shared_ptr<SentMessage> s;
    if (!notify) {
        me = ProcessState::CurrentQueue();
        if (!me) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        s = std::make_shared<SentMessage>();
        s->sender = me;
        s->targetPid = pid;
        s->targetStart = start;
        s->targetSlot = slot;
        s->seq = ps.nextSeq.fetch_add(1);
        h.seq = s->seq;
        // Listed before the frame is written, because the reply may arrive on another thread
        // before Write returns and would be dropped if its number were unknown. The lock ends with
        // this block and is not held during the write.
        std::lock_guard<std::mutex> g(ps.pendingMu);
        ps.pending[s->seq] = s;
    }
    if (!ps.Messages().Write(pid, start, h, payload.data())) {
        if (s) {
            std::lock_guard<std::mutex> g(ps.pendingMu);
            // No reply can be expected for a frame that was not written, so its entry must not
            // stay behind.
            ps.pending.erase(s->seq);
        }
        SetLastError(ProcessAlive(pid, start) ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (notify) return true;
    if (!WaitReply(*me, s, flags, timeoutMs)) return false;
    *result = s->result;
    return true;
}

// Waits until `s` is settled by a reply, a failure, the timeout or the peer's end. Returns true
// for state 1; for state 2 it sets the last error and returns false. The state is the sole
// authority: the loop leaves only once it is no longer 0.
bool Router::WaitReply(ThreadQueue& me, const std::shared_ptr<SentMessage>& s, UINT flags, DWORD timeoutMs) {
    Directory* dir = Directory::Get();
    const uint64_t begin = Directory::NowMs();
    ThreadQueue::WaitRule rule;
    rule.wakeMask = 0;
    rule.reply = &s->state;
    rule.ignoreSent = (flags & SMTO_BLOCK) != 0;
    for (;;) {
        if (s->state.load(std::memory_order_acquire)) break;
        // Messages sent to us meanwhile run now: two threads sending to each
        // other must not wait for each other forever.
        if (!rule.ignoreSent) ProcessSent(me);
        // Window procedures may have run just now and taken a while, so the state is read again
        // before going to sleep.
        if (s->state.load(std::memory_order_acquire)) break;
        int64_t slice = -1;
        if (timeoutMs != INFINITE) {
            // Worked out anew from the start time on every pass, so wakeups do not extend the
            // limit: with 500 ms allowed and 350 gone, 150 are left. A timeout of 0 ends on the
            // first pass unless the flag below applies.
            const int64_t left = static_cast<int64_t>(timeoutMs) - static_cast<int64_t>(Directory::NowMs() - begin);
            if (left <= 0) {
                if ((flags & SMTO_NOTIMEOUTIFNOTHUNG) && !dir->ThreadHung(s->targetSlot)) {
                    // Time is up but the target still responds, so the wait goes on in short
                    // slices and the target is checked again after each.
                    slice = kLivenessCheckMs;
                } else {
                    // A reply may win at the last moment. Then Complete returns false, nothing is
                    // overwritten, and the test after the loop reports the real outcome.
                    if (Complete(*s, 2)) {
                        if (s->targetPid) {
                            ProcessState& ps = ProcessState::Get();
                            std::lock_guard<std::mutex> g(ps.pendingMu);
                            // Once the entry is gone, a late reply finds no match in OnFrame and
                            // is ignored.
                            ps.pending.erase(s->seq);
                        }
                        s->error = ERROR_TIMEOUT;
                    }
                    break;
                }
            } else {
                slice = left;
            }
        }
        // Caps the sleep for remote targets, since a process that dies sends no reply to wake us.
        // An endless wait becomes 200 ms slices, while 150 ms left stays 150.
        if (s->targetPid && (slice < 0 || slice > kLivenessCheckMs)) slice = kLivenessCheckMs;
        me.Wait(rule, slice);
        if (s->targetPid && !s->state.load(std::memory_order_acquire) && !ProcessAlive(s->targetPid, s->targetStart))
            OnPeerGone(s->targetPid, s->targetStart);
    }
    // An error of 0 is reported as an invalid window.
    if (s->state.load(std::memory_order_acquire) == 2) {
        SetLastError(s->error ? s->error : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

bool Router::ProcessSent(ThreadQueue& q) {
    bool any = false;
    ProcessState& ps = ProcessState::Get();
    while (auto s = q.PopSent()) {
        any = true;
        // Looked up when the message runs, not when it was queued, since the window may have been
        // destroyed in between. Failing the message releases its sender.
        auto w = ps.Window(s->hwnd);
        if (!w || w->destroying.load(std::memory_order_relaxed)) {
            Fail(*s, ERROR_INVALID_WINDOW_HANDLE);
            continue;
        }
        // Used as a stack: the procedure may itself send and wait, which brings us back here for a
        // nested message. The last entry is the one now running.
        q.processing.push_back(s);
        LRESULT r = CallLocal(*w, s->message, s->wParam, s->lParam);
        q.processing.pop_back();
        // Does nothing if the message was already answered while the procedure ran.
        Reply(*s, r);
    }
    return any;
}

void Router::Reply(SentMessage& s, LRESULT result) {
    // The exchange lets the first answer through and turns later ones into no-ops, whether they
    // come from Reply or Fail.
    if (!s.wantsReply || s.replied.exchange(true)) return;
    if (s.replyPid) {
        FrameHeader h = MakeFrame(kFrameReply, 0, s.message, 0, 0);
        // The sender's own number comes back with the reply, as that is the key of its pending
        // map.
        h.seq = s.seq;
        h.result = static_cast<int64_t>(result);
        ProcessState::Get().Messages().Write(s.replyPid, s.replyStart, h, nullptr);
        return;
    }
    // Stored before the state changes, since the sender reads it as soon as it sees 1.
    s.result = result;
    Complete(s, 1);
}

void Router::Fail(SentMessage& s, uint32_t error) {
    if (!s.wantsReply || s.replied.exchange(true)) return;
    if (s.replyPid) {
        FrameHeader h = MakeFrame(kFrameReply, 0, s.message, 0, 0);
        h.seq = s.seq;
        // Must not be 0: the receiving OnFrame takes a reply with error 0 as a success.
        h.error = error;
        ProcessState::Get().Messages().Write(s.replyPid, s.replyStart, h, nullptr);
        return;
    }
    s.error = error;
    Complete(s, 2);
}

void Router::OnFrame(const FrameHeader& h, const uint8_t* payload) {
    ProcessState& ps = ProcessState::Get();
    if (h.kind != kFrameReply && !FrameFitsMessage(h)) {
        // A send still gets its answer, so its sender does not wait it out.
        if (h.kind == kFrameSend) {
            // A temporary that holds just what Fail needs to address the reply; it is never
            // queued.
            SentMessage s;
            s.wantsReply = true;
            s.replyPid = h.senderPid;
            s.replyStart = h.senderStart;
            s.seq = h.seq;
            s.message = h.message;
            Fail(s, ERROR_INVALID_PARAMETER);
        }
        return;
    }
    switch (h.kind) {
    case kFramePost: {
        auto w = ps.Window(h.target);
        // A post has no reply, so one for an unknown or dying window is dropped silently.
        if (w && !w->destroying.load(std::memory_order_relaxed))
            w->queue->Post(PostedMessage{h.target, h.message, static_cast<WPARAM>(h.wParam),
                                         static_cast<LPARAM>(static_cast<int64_t>(h.lParam)), Now()});
        return;
    }
    case kFramePostThread: {
        if (auto q = ps.Queue(h.target))
            q->Post(PostedMessage{0, h.message, static_cast<WPARAM>(h.wParam),
                                  static_cast<LPARAM>(static_cast<int64_t>(h.lParam)), Now()});
        return;
    }
    case kFrameSend:
    case kFrameNotify: {
        auto s = std::make_shared<SentMessage>();
        s->hwnd = h.target;
        s->message = h.message;
        s->wParam = static_cast<WPARAM>(h.wParam);
        s->lParam = static_cast<LPARAM>(static_cast<int64_t>(h.lParam));
        // For a notice this is false, which also makes the Fail calls below do nothing.
        s->wantsReply = h.kind == kFrameSend;
        s->replyPid = h.senderPid;
        s->replyStart = h.senderStart;
        s->seq = h.seq;
        bool bad = false;
        if (h.flags & kFrameCopyData) {
            if (h.payloadSize < 8) {
                bad = true;
            } else {
                uint64_t data;
                std::memcpy(&data, payload, 8);
                // The message owns the bytes, so the pointers set below last as long as it does.
                // The payload must not be resized after they are taken. A 13-byte payload gives a
                // cbData of 5.
                s->payload.assign(payload + 8, payload + h.payloadSize);
                s->copyData.dwData = static_cast<ULONG_PTR>(data);
                s->copyData.cbData = h.payloadSize - 8;
                s->copyData.lpData = s->payload.empty() ? nullptr : s->payload.data();
                s->lParam = reinterpret_cast<LPARAM>(&s->copyData);
            }
        } else if (h.flags & kFrameRecord) {
            // The sizes inside the record must agree with what came.
            s->payload.assign(payload, payload + h.payloadSize);
            // Two zero bytes follow the record, so UTF-16 text at its very end is terminated. They
            // are not counted in the size compared below.
            s->payload.resize(h.payloadSize + 2, 0);
            const size_t least =
                h.message == WM_POWERBROADCAST ? offsetof(POWERBROADCAST_SETTING, Data) : sizeof(DEV_BROADCAST_HDR);
            // The minimum is tested first, because SystemRecordSize reads fields that a shorter
            // payload would not contain. After that the record's own size must equal the number of
            // bytes received.
            if (h.payloadSize < least ||
                SystemRecordSize(h.message, reinterpret_cast<LPARAM>(s->payload.data())) != h.payloadSize)
                bad = true;
            else
                s->lParam = reinterpret_cast<LPARAM>(s->payload.data());
        } else if (h.flags & kFrameText) {
            // Always terminated, whatever the sender wrote.
            s->payload.assign(payload, payload + (h.payloadSize & ~1u));
            // An odd last byte has been cut off, so the text is whole 16-bit units: 5 bytes become
            // 4, and with this terminator 6.
            s->payload.push_back(0);
            s->payload.push_back(0);
            s->lParam = reinterpret_cast<LPARAM>(s->payload.data());
        }
        auto w = ps.Window(h.target);
        if (bad)
            Fail(*s, ERROR_INVALID_PARAMETER);
        else if (!w || w->destroying.load(std::memory_order_relaxed) || !w->queue->PushSent(s))
            Fail(*s, ERROR_INVALID_WINDOW_HANDLE);
        return;
    }
    case kFrameReply: {
        std::shared_ptr<SentMessage> s;
        {
            std::lock_guard<std::mutex> g(ps.pendingMu);
            auto it = ps.pending.find(h.seq);
            // The send has already been settled by a timeout or by the peer's end.
            if (it == ps.pending.end()) return;
            // Taken out of the map under the lock, then completed outside it, so waking the sender
            // does not happen with pendingMu held.
            s = std::move(it->second);
            ps.pending.erase(it);
        }
        if (h.error) {
            s->error = h.error;
            Complete(*s, 2);
        } else {
            s->result = static_cast<LRESULT>(h.result);
            Complete(*s, 1);
        }
        return;
    }
    default: return;
    }
}

// Fails the sends still pending for one process, identified by pid and start time so that a later
// process with the same pid keeps its own. They are collected under the lock and completed after
// it is released.
void Router::OnPeerGone(uint32_t pid, uint64_t start) {
    ProcessState& ps = ProcessState::Get();
    std::vector<std::shared_ptr<SentMessage>> failed;
    {
        std::lock_guard<std::mutex> g(ps.pendingMu);
        for (auto it = ps.pending.begin(); it != ps.pending.end();) {
            if (it->second->targetPid == pid && it->second->targetStart == start) {
                failed.push_back(std::move(it->second));
                it = ps.pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& s : failed) {
        s->error = ERROR_INVALID_WINDOW_HANDLE;
        Complete(*s, 2);
    }
    // Asked again here, so that a process still running keeps its windows and threads in the
    // directory even though its pending sends were failed.
    if (!ProcessAlive(pid, start))
        if (Directory* dir = Directory::Get()) dir->RemoveProcess(pid, start);
}

} // namespace win32::window
