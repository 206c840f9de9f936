/*
 * Keeps the window table that processes share through one memory segment, along with thread
 * queues, properties, registered messages and hot keys. Typically a call locks through Hold,
 * resolves a handle to its record with Slot, and reads or changes that record before Hold unlocks.
 * The private link steps expect the lock to be held already. Z-order exists twice, as the z number
 * in each record and as linked chains for quick walks, so the chains can be rebuilt from the
 * records after a process dies midway. Records of dead processes leave by way of SweepIfDue,
 * ReclaimDead and RemoveProcess.
 */
#include "window/Directory.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

#include "core/Liveness.h"
#include "core/Wide.h"

namespace win32::window {
namespace {

constexpr uint32_t kLayoutVersion = 2;
// With kMaxAtoms at 1024 the numbers handed out run from 0xC000 to 0xC3FF.
constexpr uint32_t kFirstAtom = 0xC000;

// Folds only the ASCII letters a to z, so the result depends on no locale and processes agree on
// it; other letters must match exactly.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool SameNoCase(const uint16_t* stored, uint32_t len, std::u16string_view s) {
    if (len != s.size()) return false;
    for (uint32_t i = 0; i < len; ++i)
        if (Upper(static_cast<char16_t>(stored[i])) != Upper(s[i])) return false;
    return true;
}

// Cuts the text at cap and writes no terminator when the field is full, so the returned length has
// to be stored beside it. A title of 300 units in a field of 256 keeps the first 256 and returns
// 256. The rest of a shorter text's field is zeroed, leaving nothing of the previous name.
uint32_t Store(uint16_t* dst, uint32_t cap, std::u16string_view s) {
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(s.size(), cap));
    std::memcpy(dst, s.data(), n * 2);
    if (n < cap) std::memset(dst + n, 0, (cap - n) * 2);
    return n;
}

std::u16string Load(const uint16_t* src, uint32_t len, uint32_t cap) {
    // The length comes from shared memory, so it is held to the field's size before it is used.
    len = std::min(len, cap);
    return std::u16string(reinterpret_cast<const char16_t*>(src), len);
}

// The low 16 bits are the slot: 0x0003002A is slot 0x2A in generation 3.
uint32_t SlotOf(uint32_t handle) { return handle & 0xFFFFu; }

} // namespace

uint64_t Directory::NowMs() {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // The monotonic clock is common to the machine's processes, so a time written by one can be
    // compared in another. 12 s and 345678901 ns give 12345. Widening before the multiplication
    // keeps a 32-bit tv_sec from overflowing.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// The directory lock, and the repair of chains a dead holder left half linked.
class Directory::Hold {
public:
    explicit Hold(Directory& d) : d_(d) {
        d_.lock_.lock();
        if (d_.L()->dir.relinking) d_.Rebuild();
    }
    ~Hold() {
        // Runs after the method's body, still under the lock. Handles already returned stay valid,
        // since Rebuild changes links and free slots but keeps live records.
        if (d_.damaged_) d_.Rebuild();
        d_.damaged_ = false;
        d_.lock_.unlock();
    }
    // A copy would release the same lock twice.
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Directory& d_;
};

Directory::Directory(SharedSegment* seg)
    : seg_(seg), layout_(reinterpret_cast<DirectoryLayout*>(seg->Base())), lock_(&seg->Header()->lock) {}

Directory* Directory::Get() {
    // The mapping is shared with forked children, which keep using it.
    static Directory* dir = new Directory(SharedSegment::Require("windows", sizeof(DirectoryLayout), kLayoutVersion));
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    return dir;
}

// Null for an unknown or outdated handle. Once slot 0x2A is used again its record holds
// 0x0004002A, so the old 0x0003002A no longer matches. The pointer may be used only while the lock
// is held, as the slot can change hands afterwards.
WindowRecord* Directory::Slot(uint32_t handle) {
    uint32_t slot = SlotOf(handle);
    if (slot == 0 || slot >= L()->dir.highWater) return nullptr;
    WindowRecord& r = L()->windows[slot];
    return r.handle == handle ? &r : nullptr;
}

// Chains hold slot numbers written by other processes: every step checks its
// bounds, so a damaged chain ends a walk instead of leaving the segment.
// Slot numbers are read from the shared segment, which any process of the
// machine root can write: one past the table ends a walk instead of reading
// outside it.
static uint32_t InUse(const DirectoryHeader& d, uint32_t slot) {
    return slot < std::min(d.highWater, kMaxWindows) ? slot : 0;
}

uint32_t Directory::First() const {
    const DirectoryHeader& d = L()->dir;
    return InUse(d, d.head[0] ? d.head[0] : d.head[1]);
}

uint32_t Directory::After(uint32_t slot) const {
    const DirectoryHeader& d = L()->dir;
    uint32_t next = L()->windows[slot].next;
    // The last topmost window leads on to the first of the other band. The window's own flag
    // decides this, so the flag and the chain it is linked in must agree.
    if (!next && (L()->windows[slot].flags & kTopmost)) next = d.head[1];
    return InUse(d, next);
}

// A link the segment holds, as a slot of the table: one past it (a damaged
// chain) reads as the chain's end, and the lock's holder rebuilds the chains
// from the records before it lets go, so no link step leaves the table.
uint32_t Directory::Linked(uint32_t slot) {
    if (slot < std::min(L()->dir.highWater, kMaxWindows)) return slot;
    // 0 is the ordinary end of a chain and no damage.
    if (slot != 0) damaged_ = true;
    return 0;
}

// Takes the band from the current flags, which must still name the chain the slot is in. Removing
// 7 from 5, 7, 9 joins 5 and 9; where a neighbour is missing, the band's head or tail is updated
// instead.
void Directory::Unlink(uint32_t slot) {
    DirectoryHeader& d = L()->dir;
    WindowRecord& r = L()->windows[slot];
    const int band = (r.flags & kTopmost) ? 0 : 1;
    const uint32_t prev = Linked(r.prev), next = Linked(r.next);
    (prev ? L()->windows[prev].next : d.head[band]) = next;
    (next ? L()->windows[next].prev : d.tail[band]) = prev;
    r.prev = r.next = 0;
}

// Leaves z alone: the caller must already have given the record a z above the rest of its band, or
// a later rebuild would put it elsewhere.
void Directory::LinkFront(uint32_t slot) {
    DirectoryHeader& d = L()->dir;
    WindowRecord& r = L()->windows[slot];
    const int band = (r.flags & kTopmost) ? 0 : 1;
    r.prev = 0;
    r.next = Linked(d.head[band]);
    (r.next ? L()->windows[r.next].prev : d.tail[band]) = slot;
    d.head[band] = slot;
}

void Directory::LinkBack(uint32_t slot) {
    DirectoryHeader& d = L()->dir;
    WindowRecord& r = L()->windows[slot];
    const int band = (r.flags & kTopmost) ? 0 : 1;
    r.next = 0;
    r.prev = Linked(d.tail[band]);
    (r.prev ? L()->windows[r.prev].next : d.head[band]) = slot;
    d.tail[band] = slot;
}

void Directory::LinkByZ(uint32_t slot) {
    DirectoryHeader& d = L()->dir;
    WindowRecord& r = L()->windows[slot];
    const int band = (r.flags & kTopmost) ? 0 : 1;
    uint32_t before = Linked(d.head[band]);
    // Stops at the first window whose z is not larger and goes in front of it: z 6 in a band of 9,
    // 5, 2 lands between 9 and 5. The step limit ends the walk if damaged links form a ring.
    for (uint32_t steps = 0; before && steps < kMaxWindows && L()->windows[before].z > r.z; ++steps)
        before = Linked(L()->windows[before].next);
    // An empty band, or one where each window lies higher, takes the slot at its end.
    if (!before) return LinkBack(slot);
    WindowRecord& b = L()->windows[before];
    r.next = before;
    r.prev = Linked(b.prev);
    (r.prev ? L()->windows[r.prev].next : d.head[band]) = slot;
    b.prev = slot;
}

// A window that changed bands keeps its z and takes its place in the other.
void Directory::Relink(uint32_t slot, uint32_t oldFlags) {
    WindowRecord& r = L()->windows[slot];
    if ((oldFlags & kTopmost) == (r.flags & kTopmost)) return;
    L()->dir.relinking = 1;
    const uint32_t now = r.flags;
    // Unlink chooses the chain by the flags, so the old ones are put back until the slot has left
    // its former band.
    r.flags = oldFlags;
    Unlink(slot);
    r.flags = now;
    LinkByZ(slot);
    L()->dir.relinking = 0;
}

// Rare: from the records alone, which every step keeps whole.
void Directory::Rebuild() {
    DirectoryHeader& d = L()->dir;
    d.highWater = std::min(d.highWater, kMaxWindows);
    std::vector<std::pair<int64_t, uint32_t>> live;
    d.freeHead = 0;
    // Runs from highWater - 1 down to 1 and leaves out the reserved slot 0; a highWater of 0 or 1
    // gives no pass. Counting down leaves the lowest free slot at the head of the free chain.
    for (uint32_t i = d.highWater; i-- > 1;) {
        WindowRecord& r = L()->windows[i];
        // A window whose adding was cut short has no handle yet, so its slot goes back to the free
        // chain here.
        if (r.handle != 0 && SlotOf(r.handle) == i) {
            live.push_back({r.z, i});
        } else {
            r.handle = 0;
            r.next = d.freeHead;
            d.freeHead = i;
        }
    }
    std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    d.head[0] = d.head[1] = d.tail[0] = d.tail[1] = 0;
    // LinkBack in falling order of z restores the order, and the flags send each slot to its own
    // band.
    for (const auto& [z, slot] : live) LinkBack(slot);
    d.live = static_cast<uint32_t>(live.size());
    d.relinking = 0;
}

uint32_t Directory::AddWindow(const NewWindow& w) {
    const uint32_t pid = CurrentPid();
    // Gathered before the lock, so other processes do not wait for it.
    const uint64_t start = ProcessStartTime(pid);
    Hold g(*this);
    DirectoryHeader& d = L()->dir;
    uint32_t i = d.freeHead;
    if (i != 0 && (i >= d.highWater || L()->windows[i].handle != 0)) {
        // A free chain that does not hold up: rebuilt from the records.
        Rebuild();
        i = d.freeHead;
    }
    if (i == 0) {
        // In a fresh segment the count starts at 1, which keeps slot 0 from being handed out.
        if (d.highWater == 0) d.highWater = 1;
        if (d.highWater >= kMaxWindows) return 0;
        i = d.highWater;
    }
    WindowRecord& r = L()->windows[i];
    // Runs from 1 to 0x7FFF and then back to 1, as 0x7FFF % 0x7FFF is 0. Handles thus lie between
    // 0x00010001 and 0x7FFFFFFF: never 0, and with the top bit clear.
    const uint32_t gen = (r.generation % 0x7FFFu) + 1;
    // Saved now because LinkFront overwrites next, which still holds the free chain's link.
    const uint32_t nextFree = r.next;
    r.generation = gen;
    r.ownerPid = pid;
    r.ownerTid = w.ownerTid;
    r.ownerStart = start;
    // The bookkeeping bits are set only by SetProp and AddHotKey, when there is something to clean
    // up.
    r.flags = w.flags & ~(kHasProps | kHasHotKey);
    r.style = w.style;
    r.exStyle = w.exStyle;
    r.parent = w.parent;
    std::memcpy(r.rect, w.rect, sizeof r.rect);
    r.threadSlot = w.threadSlot;
    r.classLen = Store(r.className, kClassLen, w.className);
    r.titleLen = Store(r.title, kTitleLen, w.title);
    // Has to be settled before LinkFront, which picks the band by this flag.
    if (w.exStyle & 0x8u) r.flags |= kTopmost;
    r.z = ++d.zTop;
    // Set before the free chain or highWater changes. If the process dies from here on, the next
    // holder rebuilds, and a record still without a handle becomes a free slot.
    d.relinking = 1;
    if (i == d.highWater)
        ++d.highWater;
    else
        d.freeHead = nextFree;
    LinkFront(i);
    ++d.live;
    // Published last: readers take the lock anyway, but a torn record must
    // never carry a valid handle.
    r.handle = (gen << 16) | i;
    d.relinking = 0;
    return r.handle;
}

// The caller holds the lock. Properties and hot keys are found by the handle, so they go first,
// while the record still has it; the two flags spare most windows a search of those tables.
void Directory::RemoveWindowLocked(WindowRecord& r) {
    const uint32_t h = r.handle;
    const uint32_t slot = SlotOf(h);
    if (r.flags & kHasProps)
        for (auto& p : L()->props)
            if (p.hwnd == h) p.hwnd = 0;
    if (r.flags & kHasHotKey)
        for (auto& k : L()->hotkeys)
            if (k.pid != 0 && k.hwnd == h) k.pid = 0;
    DirectoryHeader& d = L()->dir;
    if (d.foreground == h) d.foreground = 0;
    d.relinking = 1;
    // Must come before next is reused for the free chain, as it needs both neighbours.
    Unlink(slot);
    r.handle = 0;
    r.next = d.freeHead;
    d.freeHead = slot;
    --d.live;
    d.relinking = 0;
}

void Directory::RemoveWindow(uint32_t handle) {
    Hold g(*this);
    // An unknown or already removed handle changes nothing.
    if (WindowRecord* r = Slot(handle)) RemoveWindowLocked(*r);
}

bool Directory::Lookup(uint32_t handle, WindowInfo* info) {
    Hold g(*this);
    WindowRecord* r = Slot(handle);
    if (!r) return false;
    // A null info makes this a plain test for existence. The strings are copied, so the caller can
    // read them without the lock.
    if (info) {
        info->handle = r->handle;
        info->ownerPid = r->ownerPid;
        info->ownerTid = r->ownerTid;
        info->ownerStart = r->ownerStart;
        info->flags = r->flags;
        info->style = r->style;
        info->exStyle = r->exStyle;
        info->parent = r->parent;
        std::memcpy(info->rect, r->rect, sizeof info->rect);
        info->threadSlot = r->threadSlot;
        info->className = Load(r->className, r->classLen, kClassLen);
        info->title = Load(r->title, r->titleLen, kTitleLen);
    }
    return true;
}

bool Directory::Exists(uint32_t handle) {
    Hold g(*this);
    return Slot(handle) != nullptr;
}

bool Directory::GetOwner(uint32_t handle, Owner* owner) {
    Hold g(*this);
    WindowRecord* r = Slot(handle);
    if (!r) return false;
    owner->pid = r->ownerPid;
    owner->tid = r->ownerTid;
    owner->start = r->ownerStart;
    owner->threadSlot = r->threadSlot;
    owner->flags = r->flags;
    return true;
}

// Reads without the lock, so the answer is an estimate. A slot out of range, a free one or one
// waiting for messages is not hung. With a last look at 10000 ms, the queue counts as hung from
// 15001 on, not yet at 15000.
bool Directory::ThreadHung(uint32_t slot) {
    if (slot >= kMaxThreads) return false;
    ThreadRecord& t = L()->threads[slot];
    if (t.tid == 0 || t.inWait.load(std::memory_order_relaxed)) return false;
    return NowMs() - t.lastPumpMs.load(std::memory_order_relaxed) > kHungMs;
}

bool Directory::Matches(const WindowRecord& r, uint32_t parent, const std::u16string* cls,
                        const std::u16string* title) const {
    if (r.handle == 0) return false;
    if (parent == kMessageParent) {
        if (!(r.flags & kMessageOnly)) return false;
    } else if (parent == 0) {
        // The top level leaves out child and message-only windows; an owned window that is no
        // child still belongs to it.
        if (r.flags & (kMessageOnly | kChild)) return false;
    } else if (!(r.flags & kChild) || r.parent != parent) {
        return false;
    }
    if (cls && !SameNoCase(r.className, r.classLen, *cls)) return false;
    if (title && !SameNoCase(r.title, r.titleLen, *title)) return false;
    return true;
}

// A snapshot in z-order: a window may be gone by the time the caller uses its handle.
std::vector<uint32_t> Directory::List(uint32_t parent) {
    Hold g(*this);
    std::vector<uint32_t> out;
    uint32_t steps = 0;
    for (uint32_t i = First(); i && steps < kMaxWindows; i = After(i), ++steps)
        if (Matches(L()->windows[i], parent, nullptr, nullptr)) out.push_back(L()->windows[i].handle);
    return out;
}

uint32_t Directory::Find(uint32_t parent, uint32_t after, const std::u16string* cls, const std::u16string* title) {
    Hold g(*this);
    uint32_t i = First();
    if (after != 0) {
        const WindowRecord* r = Slot(after);
        // The starting window must itself belong to the given parent; otherwise the search ends
        // with 0 and does not start over from the top. Class and title are not asked of it.
        if (!r || !Matches(*r, parent, nullptr, nullptr)) return 0;
        i = After(SlotOf(after));
    }
    for (uint32_t steps = 0; i && steps < kMaxWindows; i = After(i), ++steps)
        if (Matches(L()->windows[i], parent, cls, title)) return L()->windows[i].handle;
    return 0;
}

bool Directory::SetTitle(uint32_t handle, std::u16string_view title) {
    Hold g(*this);
    WindowRecord* r = Slot(handle);
    if (!r) return false;
    r->titleLen = Store(r->title, kTitleLen, title);
    return true;
}

bool Directory::UpdateFlags(uint32_t handle, uint32_t set, uint32_t clear) {
    Hold g(*this);
    WindowRecord* r = Slot(handle);
    if (!r) return false;
    const uint32_t old = r->flags;
    // Clears first and sets second, so a bit named in both ends up set.
    r->flags = (r->flags & ~clear) | set;
    Relink(SlotOf(handle), old);
    return true;
}

bool Directory::SetStyle(uint32_t handle, bool ex, uint32_t value, uint32_t* old) {
    Hold g(*this);
    WindowRecord* r = Slot(handle);
    if (!r) return false;
    uint32_t& field = ex ? r->exStyle : r->style;
    const uint32_t oldFlags = r->flags;
    if (old) *old = field;
    field = value;
    // The flags mirror one bit of each style word, so enumeration and band order follow a style
    // change. Relink then moves the window if its topmost flag changed.
    if (ex)
        r->flags = (value & 0x8u) ? (r->flags | kTopmost) : (r->flags & ~kTopmost);
    else
        r->flags = (value & 0x10000000u) ? (r->flags | kVisible) : (r->flags & ~kVisible);
    Relink(SlotOf(handle), oldFlags);
    return true;
}

bool Directory::SetRect(uint32_t handle, const int32_t* rect) {
    Hold g(*this);
    WindowRecord* r = Slot(handle);
    if (!r) return false;
    std::memcpy(r->rect, rect, sizeof r->rect);
    return true;
}

bool Directory::Raise(uint32_t handle, bool top) {
    Hold g(*this);
    WindowRecord* r = Slot(handle);
    if (!r) return false;
    // zTop only rises and zBottom only falls, so the new value lies beyond those given out before.
    // With zTop 12 and zBottom -3, raising gives 13 and lowering gives -4. It is written before
    // the links, so a rebuild midway arrives at the same place.
    r->z = top ? ++L()->dir.zTop : --L()->dir.zBottom;
    L()->dir.relinking = 1;
    Unlink(SlotOf(handle));
    top ? LinkFront(SlotOf(handle)) : LinkBack(SlotOf(handle));
    L()->dir.relinking = 0;
    return true;
}

uint32_t Directory::SetForeground(uint32_t handle) {
    Hold g(*this);
    // A recorded handle whose window has gone since is reported as 0.
    const uint32_t previous = Slot(L()->dir.foreground) ? L()->dir.foreground : 0;
    // Stored even if no such window exists; Foreground then reads it as 0.
    L()->dir.foreground = handle;
    if (WindowRecord* r = Slot(handle)) {
        r->z = ++L()->dir.zTop;
        L()->dir.relinking = 1;
        Unlink(SlotOf(handle));
        // The front of its own band only: topmost windows stay above an ordinary foreground
        // window.
        LinkFront(SlotOf(handle));
        L()->dir.relinking = 0;
    }
    return previous;
}

uint32_t Directory::Foreground() {
    Hold g(*this);
    uint32_t h = L()->dir.foreground;
    return Slot(h) ? h : 0;
}

bool Directory::SetProp(uint32_t handle, std::u16string_view name, uint64_t value) {
    if (name.empty() || name.size() > kPropNameLen) return false;
    Hold g(*this);
    WindowRecord* r = Slot(handle);
    if (!r) return false;
    PropRecord* freeSlot = nullptr;
    for (auto& p : L()->props) {
        if (p.hwnd == handle && SameNoCase(p.name, p.nameLen, name)) {
            p.value = value;
            return true;
        }
        // The first free entry is only remembered, as the same name may still follow further on
        // and must be updated there.
        if (p.hwnd == 0 && !freeSlot) freeSlot = &p;
    }
    if (!freeSlot) return false;
    freeSlot->value = value;
    freeSlot->nameLen = Store(freeSlot->name, kPropNameLen, name);
    // Written last, because a nonzero hwnd marks the entry as used; until then it still counts as
    // free.
    freeSlot->hwnd = handle;
    r->flags |= kHasProps;
    return true;
}

bool Directory::GetProp(uint32_t handle, std::u16string_view name, uint64_t* value) {
    Hold g(*this);
    if (!Slot(handle)) return false;
    for (auto& p : L()->props)
        if (p.hwnd == handle && SameNoCase(p.name, p.nameLen, name)) {
            *value = p.value;
            return true;
        }
    return false;
}

bool Directory::RemoveProp(uint32_t handle, std::u16string_view name, uint64_t* value) {
    Hold g(*this);
    if (!Slot(handle)) return false;
    for (auto& p : L()->props)
        if (p.hwnd == handle && SameNoCase(p.name, p.nameLen, name)) {
            *value = p.value;
            // kHasProps stays set on the window, which costs no more than a search of the table
            // when it is removed.
            p.hwnd = 0;
            return true;
        }
    return false;
}

uint32_t Directory::AddThread(uint32_t tid) {
    const uint32_t pid = CurrentPid();
    const uint64_t start = ProcessStartTime(pid);
    Hold g(*this);
    for (uint32_t i = 0; i < kMaxThreads; ++i) {
        ThreadRecord& t = L()->threads[i];
        // A slot of a reused thread id is taken over: that thread is gone.
        if (t.tid != 0 && t.tid != tid) continue;
        t.pid = pid;
        t.start = start;
        // Starting from the present time keeps a new queue from looking hung because of the slot's
        // former user.
        t.lastPumpMs.store(NowMs(), std::memory_order_relaxed);
        t.inWait.store(0, std::memory_order_relaxed);
        // Written after the other fields, since a nonzero tid marks the slot as taken.
        t.tid = tid;
        return i;
    }
    return kNoSlot;
}

void Directory::RemoveThread(uint32_t slot) {
    // Also covers kNoSlot, so a thread that got no slot can still make this call.
    if (slot >= kMaxThreads) return;
    Hold g(*this);
    L()->threads[slot].tid = 0;
}

// Points into the shared segment and takes no lock; the two atomic fields can be used through it
// directly.
ThreadRecord* Directory::Thread(uint32_t slot) { return slot < kMaxThreads ? &L()->threads[slot] : nullptr; }

uint32_t Directory::FindThread(uint32_t tid, uint32_t* pid) {
    Hold g(*this);
    for (uint32_t i = 0; i < kMaxThreads; ++i)
        if (L()->threads[i].tid == tid) {
            if (pid) *pid = L()->threads[i].pid;
            return i;
        }
    return kNoSlot;
}

// Gives one name the same number in each process that shares the segment. Entries fill from the
// front and are not released, so the first unused one proves that the name is new and takes it.
uint32_t Directory::RegisterMessage(std::u16string_view name) {
    if (name.empty() || name.size() > kAtomNameLen) return 0;
    Hold g(*this);
    for (uint32_t i = 0; i < kMaxAtoms; ++i) {
        AtomRecord& a = L()->atoms[i];
        if (!a.used) {
            a.nameLen = Store(a.name, kAtomNameLen, name);
            a.used = 1;
            return kFirstAtom + i;
        }
        if (SameNoCase(a.name, a.nameLen, name)) return kFirstAtom + i;
    }
    return 0;
}

uint32_t Directory::AddHotKey(const HotKeyRecord& rec) {
    Hold g(*this);
    HotKeyRecord* freeSlot = nullptr;
    for (auto& k : L()->hotkeys) {
        if (k.pid == 0) {
            // The search goes on past a free entry, as a conflict may lie behind it.
            if (!freeSlot) freeSlot = &k;
            continue;
        }
        if (k.modifiers == rec.modifiers && k.vk == rec.vk) return 1409; // ERROR_HOTKEY_ALREADY_REGISTERED
        // An id is unique per window, or per thread when there is no window; the thread is
        // therefore compared only if hwnd is 0.
        if (k.hwnd == rec.hwnd && k.id == rec.id && k.pid == rec.pid && (rec.hwnd != 0 || k.tid == rec.tid))
            return 1409;
    }
    if (!freeSlot) return 8; // ERROR_NOT_ENOUGH_MEMORY
    *freeSlot = rec;
    // Tells RemoveWindowLocked to search the hot-key table when this window goes.
    if (WindowRecord* r = rec.hwnd ? Slot(rec.hwnd) : nullptr) r->flags |= kHasHotKey;
    return 0;
}

bool Directory::RemoveHotKey(uint32_t hwnd, uint32_t pid, uint32_t tid, int32_t id) {
    Hold g(*this);
    for (auto& k : L()->hotkeys)
        if (k.pid == pid && k.hwnd == hwnd && k.id == id && (hwnd != 0 || k.tid == tid)) {
            k.pid = 0;
            return true;
        }
    return false;
}

// Modifiers must match exactly, so the caller leaves out MOD_NOREPEAT, as the stored records do.
// On failure out is untouched.
bool Directory::FindHotKey(uint32_t modifiers, uint32_t vk, HotKeyRecord* out) {
    Hold g(*this);
    for (auto& k : L()->hotkeys)
        if (k.pid != 0 && k.modifiers == modifiers && k.vk == vk) {
            *out = k;
            return true;
        }
    return false;
}

// The start time tells the process from a later one that was given the same pid.
void Directory::RemoveProcess(uint32_t pid, uint64_t start) {
    Hold g(*this);
    uint32_t steps = 0;
    for (uint32_t i = First(); i && steps < kMaxWindows; ++steps) {
        WindowRecord& r = L()->windows[i];
        // Moves on before the removal, which turns the record's next into a link of the free
        // chain; read afterwards, it would lead the walk among free slots.
        i = After(i);
        if (r.ownerPid == pid && r.ownerStart == start) RemoveWindowLocked(r);
    }
    for (auto& t : L()->threads)
        if (t.tid != 0 && t.pid == pid && t.start == start) t.tid = 0;
    for (auto& k : L()->hotkeys)
        if (k.pid == pid && k.start == start) k.pid = 0;
}

void Directory::ReclaimDead() {
    // Liveness is read from /proc outside the lock; each owner once.
    std::vector<std::pair<uint32_t, uint64_t>> owners;
    const uint32_t self = CurrentPid();
    {
        Hold g(*this);
        auto note = [&](uint32_t pid, uint64_t start) {
            // This process is plainly running, so it needs no check.
            if (pid == 0 || pid == self) return;
            for (auto& o : owners)
                if (o.first == pid && o.second == start) return;
            owners.push_back({pid, start});
        };
        uint32_t steps = 0;
        for (uint32_t i = First(); i && steps < kMaxWindows; i = After(i), ++steps)
            note(L()->windows[i].ownerPid, L()->windows[i].ownerStart);
        for (auto& t : L()->threads)
            if (t.tid) note(t.pid, t.start);
    }
    for (auto& o : owners)
        if (!ProcessAlive(o.first, o.second)) RemoveProcess(o.first, o.second);
}

void Directory::SweepIfDue() {
    const uint64_t now = NowMs();
    std::atomic<uint64_t>& due = L()->dir.nextSweepMs;
    uint64_t seen = due.load(std::memory_order_relaxed);
    if (swept_ && now < seen) return;
    // One process of the machine root sweeps for all; a process new to the
    // directory sweeps once for itself, as it may be the successor of one
    // that was killed a moment ago.
    const bool mine = due.compare_exchange_strong(seen, now + kSweepMs);
    if (!mine && swept_) return;
    // Set before the work, so threads that come in meanwhile do not take it for the first sweep
    // again.
    swept_ = true;
    ReclaimDead();
}

} // namespace win32::window
