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

constexpr uint32_t kLayoutVersion = 1;
constexpr uint32_t kFirstAtom = 0xC000;

char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool SameNoCase(const uint16_t* stored, uint32_t len, std::u16string_view s) {
    if (len != s.size()) return false;
    for (uint32_t i = 0; i < len; ++i)
        if (Upper(static_cast<char16_t>(stored[i])) != Upper(s[i])) return false;
    return true;
}

uint32_t Store(uint16_t* dst, uint32_t cap, std::u16string_view s) {
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(s.size(), cap));
    std::memcpy(dst, s.data(), n * 2);
    if (n < cap) std::memset(dst + n, 0, (cap - n) * 2);
    return n;
}

std::u16string Load(const uint16_t* src, uint32_t len, uint32_t cap) {
    len = std::min(len, cap);
    return std::u16string(reinterpret_cast<const char16_t*>(src), len);
}

uint32_t SlotOf(uint32_t handle) { return handle & 0xFFFFu; }

} // namespace

uint64_t Directory::NowMs() {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

Directory::Directory(SharedSegment* seg)
    : seg_(seg), layout_(reinterpret_cast<DirectoryLayout*>(seg->Base())), lock_(&seg->Header()->lock) {}

Directory* Directory::Get() {
    // The mapping is shared with forked children, which keep using it.
    static Directory* dir = []() -> Directory* {
        SharedSegment* seg = SharedSegment::Open("windows", sizeof(DirectoryLayout), kLayoutVersion);
        return seg ? new Directory(seg) : nullptr;
    }();
    return dir;
}

WindowRecord* Directory::Slot(uint32_t handle) {
    uint32_t slot = SlotOf(handle);
    if (slot == 0 || slot >= kMaxWindows) return nullptr;
    WindowRecord& r = L()->windows[slot];
    return r.handle == handle ? &r : nullptr;
}

uint32_t Directory::AddWindow(const NewWindow& w) {
    const uint32_t pid = CurrentPid();
    const uint64_t start = ProcessStartTime(pid);
    std::lock_guard<SharedLock> g(lock_);
    for (uint32_t i = 1; i < kMaxWindows; ++i) {
        WindowRecord& r = L()->windows[i];
        if (r.handle != 0) continue;
        uint32_t gen = (r.generation % 0x7FFFu) + 1;
        r.generation = gen;
        r.ownerPid = pid;
        r.ownerTid = w.ownerTid;
        r.ownerStart = start;
        r.flags = w.flags;
        r.style = w.style;
        r.exStyle = w.exStyle;
        r.parent = w.parent;
        std::memcpy(r.rect, w.rect, sizeof r.rect);
        r.threadSlot = w.threadSlot;
        r.classLen = Store(r.className, kClassLen, w.className);
        r.titleLen = Store(r.title, kTitleLen, w.title);
        if (w.exStyle & 0x8u) r.flags |= kTopmost;
        r.z = ++L()->dir.zTop;
        // Published last: readers take the lock anyway, but a torn record must
        // never carry a valid handle.
        r.handle = (gen << 16) | i;
        return r.handle;
    }
    return 0;
}

void Directory::RemoveWindowLocked(WindowRecord& r) {
    const uint32_t h = r.handle;
    for (auto& p : L()->props)
        if (p.hwnd == h) p.hwnd = 0;
    for (auto& k : L()->hotkeys)
        if (k.pid != 0 && k.hwnd == h) k.pid = 0;
    if (L()->dir.foreground == h) L()->dir.foreground = 0;
    r.handle = 0;
}

void Directory::RemoveWindow(uint32_t handle) {
    std::lock_guard<SharedLock> g(lock_);
    if (WindowRecord* r = Slot(handle)) RemoveWindowLocked(*r);
}

bool Directory::Lookup(uint32_t handle, WindowInfo* info) {
    std::lock_guard<SharedLock> g(lock_);
    WindowRecord* r = Slot(handle);
    if (!r) return false;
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
    std::lock_guard<SharedLock> g(lock_);
    return Slot(handle) != nullptr;
}

bool Directory::GetOwner(uint32_t handle, Owner* owner) {
    std::lock_guard<SharedLock> g(lock_);
    WindowRecord* r = Slot(handle);
    if (!r) return false;
    owner->pid = r->ownerPid;
    owner->tid = r->ownerTid;
    owner->start = r->ownerStart;
    owner->threadSlot = r->threadSlot;
    owner->flags = r->flags;
    return true;
}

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
        if (r.flags & (kMessageOnly | kChild)) return false;
    } else if (!(r.flags & kChild) || r.parent != parent) {
        return false;
    }
    if (cls && !SameNoCase(r.className, r.classLen, *cls)) return false;
    if (title && !SameNoCase(r.title, r.titleLen, *title)) return false;
    return true;
}

std::vector<uint32_t> Directory::OrderLocked(uint32_t parent) {
    std::vector<std::pair<std::pair<int, int64_t>, uint32_t>> order;
    for (uint32_t i = 1; i < kMaxWindows; ++i) {
        const WindowRecord& r = L()->windows[i];
        if (!Matches(r, parent, nullptr, nullptr)) continue;
        order.push_back({{(r.flags & kTopmost) ? 1 : 0, r.z}, r.handle});
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<uint32_t> out;
    out.reserve(order.size());
    for (auto& o : order) out.push_back(o.second);
    return out;
}

std::vector<uint32_t> Directory::List(uint32_t parent) {
    std::lock_guard<SharedLock> g(lock_);
    return OrderLocked(parent);
}

uint32_t Directory::Find(uint32_t parent, uint32_t after, const std::u16string* cls, const std::u16string* title) {
    std::lock_guard<SharedLock> g(lock_);
    std::vector<uint32_t> order = OrderLocked(parent);
    size_t i = 0;
    if (after != 0) {
        auto it = std::find(order.begin(), order.end(), after);
        if (it == order.end()) return 0;
        i = static_cast<size_t>(it - order.begin()) + 1;
    }
    for (; i < order.size(); ++i) {
        WindowRecord* r = Slot(order[i]);
        if (r && Matches(*r, parent, cls, title)) return r->handle;
    }
    return 0;
}

bool Directory::SetTitle(uint32_t handle, std::u16string_view title) {
    std::lock_guard<SharedLock> g(lock_);
    WindowRecord* r = Slot(handle);
    if (!r) return false;
    r->titleLen = Store(r->title, kTitleLen, title);
    return true;
}

bool Directory::UpdateFlags(uint32_t handle, uint32_t set, uint32_t clear) {
    std::lock_guard<SharedLock> g(lock_);
    WindowRecord* r = Slot(handle);
    if (!r) return false;
    r->flags = (r->flags & ~clear) | set;
    return true;
}

bool Directory::SetStyle(uint32_t handle, bool ex, uint32_t value, uint32_t* old) {
    std::lock_guard<SharedLock> g(lock_);
    WindowRecord* r = Slot(handle);
    if (!r) return false;
    uint32_t& field = ex ? r->exStyle : r->style;
    if (old) *old = field;
    field = value;
    if (ex)
        r->flags = (value & 0x8u) ? (r->flags | kTopmost) : (r->flags & ~kTopmost);
    else
        r->flags = (value & 0x10000000u) ? (r->flags | kVisible) : (r->flags & ~kVisible);
    return true;
}

bool Directory::SetRect(uint32_t handle, const int32_t* rect) {
    std::lock_guard<SharedLock> g(lock_);
    WindowRecord* r = Slot(handle);
    if (!r) return false;
    std::memcpy(r->rect, rect, sizeof r->rect);
    return true;
}

bool Directory::Raise(uint32_t handle, bool top) {
    std::lock_guard<SharedLock> g(lock_);
    WindowRecord* r = Slot(handle);
    if (!r) return false;
    r->z = top ? ++L()->dir.zTop : --L()->dir.zBottom;
    return true;
}

void Directory::SetForeground(uint32_t handle) {
    std::lock_guard<SharedLock> g(lock_);
    L()->dir.foreground = handle;
    if (WindowRecord* r = Slot(handle)) r->z = ++L()->dir.zTop;
}

uint32_t Directory::Foreground() {
    std::lock_guard<SharedLock> g(lock_);
    uint32_t h = L()->dir.foreground;
    return Slot(h) ? h : 0;
}

bool Directory::SetProp(uint32_t handle, std::u16string_view name, uint64_t value) {
    if (name.empty() || name.size() > kPropNameLen) return false;
    std::lock_guard<SharedLock> g(lock_);
    if (!Slot(handle)) return false;
    PropRecord* freeSlot = nullptr;
    for (auto& p : L()->props) {
        if (p.hwnd == handle && SameNoCase(p.name, p.nameLen, name)) {
            p.value = value;
            return true;
        }
        if (p.hwnd == 0 && !freeSlot) freeSlot = &p;
    }
    if (!freeSlot) return false;
    freeSlot->value = value;
    freeSlot->nameLen = Store(freeSlot->name, kPropNameLen, name);
    freeSlot->hwnd = handle;
    return true;
}

bool Directory::GetProp(uint32_t handle, std::u16string_view name, uint64_t* value) {
    std::lock_guard<SharedLock> g(lock_);
    if (!Slot(handle)) return false;
    for (auto& p : L()->props)
        if (p.hwnd == handle && SameNoCase(p.name, p.nameLen, name)) {
            *value = p.value;
            return true;
        }
    return false;
}

bool Directory::RemoveProp(uint32_t handle, std::u16string_view name, uint64_t* value) {
    std::lock_guard<SharedLock> g(lock_);
    if (!Slot(handle)) return false;
    for (auto& p : L()->props)
        if (p.hwnd == handle && SameNoCase(p.name, p.nameLen, name)) {
            *value = p.value;
            p.hwnd = 0;
            return true;
        }
    return false;
}

uint32_t Directory::AddThread(uint32_t tid) {
    const uint32_t pid = CurrentPid();
    const uint64_t start = ProcessStartTime(pid);
    std::lock_guard<SharedLock> g(lock_);
    for (uint32_t i = 0; i < kMaxThreads; ++i) {
        ThreadRecord& t = L()->threads[i];
        // A slot of a reused thread id is taken over: that thread is gone.
        if (t.tid != 0 && t.tid != tid) continue;
        t.pid = pid;
        t.start = start;
        t.lastPumpMs.store(NowMs(), std::memory_order_relaxed);
        t.inWait.store(0, std::memory_order_relaxed);
        t.tid = tid;
        return i;
    }
    return kNoSlot;
}

void Directory::RemoveThread(uint32_t slot) {
    if (slot >= kMaxThreads) return;
    std::lock_guard<SharedLock> g(lock_);
    L()->threads[slot].tid = 0;
}

ThreadRecord* Directory::Thread(uint32_t slot) { return slot < kMaxThreads ? &L()->threads[slot] : nullptr; }

uint32_t Directory::FindThread(uint32_t tid, uint32_t* pid) {
    std::lock_guard<SharedLock> g(lock_);
    for (uint32_t i = 0; i < kMaxThreads; ++i)
        if (L()->threads[i].tid == tid) {
            if (pid) *pid = L()->threads[i].pid;
            return i;
        }
    return kNoSlot;
}

uint32_t Directory::RegisterMessage(std::u16string_view name) {
    if (name.empty() || name.size() > kAtomNameLen) return 0;
    std::lock_guard<SharedLock> g(lock_);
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
    std::lock_guard<SharedLock> g(lock_);
    HotKeyRecord* freeSlot = nullptr;
    for (auto& k : L()->hotkeys) {
        if (k.pid == 0) {
            if (!freeSlot) freeSlot = &k;
            continue;
        }
        if (k.modifiers == rec.modifiers && k.vk == rec.vk) return 1409; // ERROR_HOTKEY_ALREADY_REGISTERED
        if (k.hwnd == rec.hwnd && k.id == rec.id && k.pid == rec.pid && (rec.hwnd != 0 || k.tid == rec.tid))
            return 1409;
    }
    if (!freeSlot) return 8; // ERROR_NOT_ENOUGH_MEMORY
    *freeSlot = rec;
    return 0;
}

bool Directory::RemoveHotKey(uint32_t hwnd, uint32_t pid, uint32_t tid, int32_t id) {
    std::lock_guard<SharedLock> g(lock_);
    for (auto& k : L()->hotkeys)
        if (k.pid == pid && k.hwnd == hwnd && k.id == id && (hwnd != 0 || k.tid == tid)) {
            k.pid = 0;
            return true;
        }
    return false;
}

bool Directory::FindHotKey(uint32_t modifiers, uint32_t vk, HotKeyRecord* out) {
    std::lock_guard<SharedLock> g(lock_);
    for (auto& k : L()->hotkeys)
        if (k.pid != 0 && k.modifiers == modifiers && k.vk == vk) {
            *out = k;
            return true;
        }
    return false;
}

void Directory::RemoveProcess(uint32_t pid, uint64_t start) {
    std::lock_guard<SharedLock> g(lock_);
    for (uint32_t i = 1; i < kMaxWindows; ++i) {
        WindowRecord& r = L()->windows[i];
        if (r.handle != 0 && r.ownerPid == pid && r.ownerStart == start) RemoveWindowLocked(r);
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
        std::lock_guard<SharedLock> g(lock_);
        auto note = [&](uint32_t pid, uint64_t start) {
            if (pid == 0 || pid == self) return;
            for (auto& o : owners)
                if (o.first == pid && o.second == start) return;
            owners.push_back({pid, start});
        };
        for (uint32_t i = 1; i < kMaxWindows; ++i)
            if (L()->windows[i].handle) note(L()->windows[i].ownerPid, L()->windows[i].ownerStart);
        for (auto& t : L()->threads)
            if (t.tid) note(t.pid, t.start);
    }
    for (auto& o : owners)
        if (!ProcessAlive(o.first, o.second)) RemoveProcess(o.first, o.second);
}

} // namespace win32::window
