#pragma once
// The machine-wide window directory: one shared segment holding every window
// of the machine root (class, title, owner, visibility, rectangle, z-order),
// window properties, the message queues' liveness, registered window messages
// and global hot keys. Records have a fixed layout so 32-bit and 64-bit
// processes share them. A window handle is (generation << 16) | slot: small,
// never 0, never one of the special HWND_* values, and never reused at once.
//
// Live windows are chained in z-order (two bands: topmost, then the rest), so
// lookups and enumeration walk the live windows only. Window slots sit at the
// end of the file, which is sparse: a slot costs memory once it is first used,
// and freed slots are used again before new ones.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/SharedLock.h"
#include "core/SharedSegment.h"

namespace win32::window {

// Slot 0 is never handed out, so a machine root holds 65,535 windows.
constexpr uint32_t kMaxWindows = 65536;
constexpr uint32_t kMaxProps = 4096;
constexpr uint32_t kMaxThreads = 1024;
constexpr uint32_t kMaxAtoms = 1024;
constexpr uint32_t kMaxHotKeys = 256;
constexpr uint32_t kClassLen = 256;
constexpr uint32_t kTitleLen = 256;
constexpr uint32_t kPropNameLen = 64;
constexpr uint32_t kAtomNameLen = 256;
// Slot 0 is never handed out: its handle is the desktop window's.
constexpr uint32_t kDesktopHandle = 0x10000;
// A queue that has not looked at its messages for this long counts as hung.
constexpr uint64_t kHungMs = 5000;
// How often lookups look for windows of processes that died without a word.
constexpr uint64_t kSweepMs = 250;

enum WindowFlags : uint32_t {
    kVisible = 1u << 0,
    kMessageOnly = 1u << 1,
    kForeign = 1u << 2,
    kTopmost = 1u << 3,
    kMinimized = 1u << 4,
    kMaximized = 1u << 5,
    kChild = 1u << 6,
    // Bookkeeping: a window without them needs no search of the property or
    // hot-key tables when it goes.
    kHasProps = 1u << 7,
    kHasHotKey = 1u << 8,
};

struct WindowRecord {
    uint32_t handle; // 0: free slot
    uint32_t generation;
    uint32_t ownerPid;
    uint32_t ownerTid;
    uint64_t ownerStart;
    uint32_t flags;
    uint32_t style;
    uint32_t exStyle;
    uint32_t parent; // parent (child windows) or owner window, 0 for none
    int32_t rect[4];
    int64_t z; // larger is nearer the top
    uint32_t threadSlot;
    uint32_t classLen;
    uint32_t titleLen;
    uint32_t prev; // slots in the z-order chain of the band (0: none); next also chains free slots
    uint32_t next;
    uint32_t reserved;
    uint16_t className[kClassLen];
    uint16_t title[kTitleLen];
};
static_assert(sizeof(WindowRecord) == 88 + 2 * (kClassLen + kTitleLen), "shared layout");

struct ThreadRecord {
    uint32_t tid; // 0: free slot
    uint32_t pid;
    uint64_t start;
    std::atomic<uint64_t> lastPumpMs; // monotonic ms of the last look at the queue
    std::atomic<uint32_t> inWait; // waiting for messages: not hung
    uint32_t reserved;
};
static_assert(sizeof(ThreadRecord) == 32, "shared layout");

struct PropRecord {
    uint32_t hwnd; // 0: free slot
    uint32_t nameLen;
    uint64_t value;
    uint16_t name[kPropNameLen];
};
static_assert(sizeof(PropRecord) == 16 + 2 * kPropNameLen, "shared layout");

struct AtomRecord {
    uint32_t used;
    uint32_t nameLen;
    uint16_t name[kAtomNameLen];
};
static_assert(sizeof(AtomRecord) == 8 + 2 * kAtomNameLen, "shared layout");

struct HotKeyRecord {
    uint32_t hwnd; // 0 with tid != 0: posted to the thread
    int32_t id;
    uint32_t modifiers; // without MOD_NOREPEAT
    uint32_t vk;
    uint32_t pid; // 0: free slot
    uint32_t tid;
    uint64_t start;
};
static_assert(sizeof(HotKeyRecord) == 32, "shared layout");

struct DirectoryHeader {
    int64_t zTop;
    int64_t zBottom;
    uint32_t foreground;
    uint32_t head[2]; // z-order chains: [0] topmost band, [1] the rest
    uint32_t tail[2];
    uint32_t freeHead; // freed slots, chained through `next`
    uint32_t highWater; // slots from here on were never used
    uint32_t live;
    // Set while chains are relinked: found set by the next holder of the lock,
    // it means a process died midway, and the chains are rebuilt.
    uint32_t relinking;
    uint32_t reserved;
    std::atomic<uint64_t> nextSweepMs;
};
static_assert(sizeof(DirectoryHeader) == 64, "shared layout");

struct DirectoryLayout {
    SegmentHeader segment;
    DirectoryHeader dir;
    ThreadRecord threads[kMaxThreads];
    PropRecord props[kMaxProps];
    AtomRecord atoms[kMaxAtoms];
    HotKeyRecord hotkeys[kMaxHotKeys];
    WindowRecord windows[kMaxWindows];
};
static_assert(sizeof(DirectoryLayout) == 128 + kMaxThreads * sizeof(ThreadRecord) + kMaxProps * sizeof(PropRecord) +
                                             kMaxAtoms * sizeof(AtomRecord) + kMaxHotKeys * sizeof(HotKeyRecord) +
                                             kMaxWindows * sizeof(WindowRecord),
              "shared layout");
// The same bytes in 32-bit and 64-bit processes.
static_assert(sizeof(DirectoryLayout) == 74039424, "shared layout");
static_assert(offsetof(DirectoryLayout, threads) == 128 && offsetof(DirectoryHeader, nextSweepMs) == 56 &&
                  offsetof(WindowRecord, z) == 56 && offsetof(WindowRecord, className) == 88 &&
                  offsetof(ThreadRecord, lastPumpMs) == 16 && offsetof(HotKeyRecord, start) == 24,
              "shared layout");

// A copy of the shared facts of one window, taken under the directory lock.
struct WindowInfo {
    uint32_t handle = 0;
    uint32_t ownerPid = 0;
    uint32_t ownerTid = 0;
    uint64_t ownerStart = 0;
    uint32_t flags = 0;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uint32_t parent = 0;
    int32_t rect[4] = {0, 0, 0, 0};
    uint32_t threadSlot = 0;
    std::u16string className;
    std::u16string title;
};

struct NewWindow {
    uint32_t ownerTid;
    uint32_t threadSlot;
    uint32_t flags;
    uint32_t style;
    uint32_t exStyle;
    uint32_t parent;
    int32_t rect[4];
    std::u16string_view className;
    std::u16string_view title;
};

class Directory {
public:
    // The directory of this process's machine root; a program that cannot map
    // it ends (see SharedSegment::Require).
    static Directory* Get();

    // Returns the new handle, or 0 when the table is full.
    uint32_t AddWindow(const NewWindow& w);
    // Removes the window and its properties and hot keys.
    void RemoveWindow(uint32_t handle);
    bool Lookup(uint32_t handle, WindowInfo* info);
    bool Exists(uint32_t handle);
    struct Owner {
        uint32_t pid = 0;
        uint32_t tid = 0;
        uint64_t start = 0;
        uint32_t threadSlot = 0;
        uint32_t flags = 0;
    };
    // Owner of a live window record.
    bool GetOwner(uint32_t handle, Owner* owner);
    // Whether the queue in a thread slot looks hung.
    bool ThreadHung(uint32_t slot);

    // Windows in z-order (topmost first). parent: 0 for top-level windows,
    // kMessageParent for message-only ones, else children of that window.
    static constexpr uint32_t kMessageParent = 0xFFFFFFFDu;
    std::vector<uint32_t> List(uint32_t parent);
    // First window after `after` (0: from the top) whose class and title match
    // (null: any), compared without regard to case.
    uint32_t Find(uint32_t parent, uint32_t after, const std::u16string* cls, const std::u16string* title);

    bool SetTitle(uint32_t handle, std::u16string_view title);
    bool UpdateFlags(uint32_t handle, uint32_t set, uint32_t clear);
    bool SetStyle(uint32_t handle, bool ex, uint32_t value, uint32_t* old);
    bool SetRect(uint32_t handle, const int32_t* rect);
    // Moves the window to the top (or the bottom) of its band.
    bool Raise(uint32_t handle, bool top);
    // Returns the window that was the foreground before (0: none).
    uint32_t SetForeground(uint32_t handle);
    uint32_t Foreground();

    // Properties. Names are compared without regard to case.
    bool SetProp(uint32_t handle, std::u16string_view name, uint64_t value); // false: table full or bad window
    bool GetProp(uint32_t handle, std::u16string_view name, uint64_t* value);
    bool RemoveProp(uint32_t handle, std::u16string_view name, uint64_t* value);

    // Message queues. Returns the slot or kNoSlot.
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    uint32_t AddThread(uint32_t tid);
    void RemoveThread(uint32_t slot);
    ThreadRecord* Thread(uint32_t slot);
    // The live queue of a thread of any process: slot, or kNoSlot.
    uint32_t FindThread(uint32_t tid, uint32_t* pid);

    // Registered messages: 0xC000 + index, or 0 when full.
    uint32_t RegisterMessage(std::u16string_view name);

    // Hot keys: 0 on success, else an error code.
    uint32_t AddHotKey(const HotKeyRecord& r);
    bool RemoveHotKey(uint32_t hwnd, uint32_t pid, uint32_t tid, int32_t id);
    bool FindHotKey(uint32_t modifiers, uint32_t vk, HotKeyRecord* out);

    // Drops every record of processes that no longer run.
    void ReclaimDead();
    // The same, for lookups: at the first in this process, then at most once
    // per kSweepMs on the machine root. Processes that end say so themselves.
    void SweepIfDue();
    // Drops every record of one process (at exit, or when it was seen dead).
    void RemoveProcess(uint32_t pid, uint64_t start);

    static uint64_t NowMs();

private:
    class Hold;
    explicit Directory(SharedSegment* seg);
    WindowRecord* Slot(uint32_t handle);
    DirectoryLayout* L() const { return layout_; }
    bool Matches(const WindowRecord& r, uint32_t parent, const std::u16string* cls, const std::u16string* title) const;
    // The slot after `slot` in z-order across both bands (0: none).
    uint32_t After(uint32_t slot) const;
    uint32_t First() const;
    uint32_t Linked(uint32_t slot);
    void Unlink(uint32_t slot);
    void LinkFront(uint32_t slot);
    void LinkBack(uint32_t slot);
    void LinkByZ(uint32_t slot);
    void Relink(uint32_t slot, uint32_t oldFlags);
    void Rebuild();
    void RemoveWindowLocked(WindowRecord& r);

    SharedSegment* seg_;
    DirectoryLayout* layout_;
    SharedLock lock_;
    std::atomic<bool> swept_{false};
    // A link step met a slot past the table (written only under lock_).
    bool damaged_ = false;
};

} // namespace win32::window
