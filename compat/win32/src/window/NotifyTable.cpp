/*
 * Keeps notification registrations in a shared segment, as a fixed array guarded by the segment's
 * lock. An entry is free when its id is 0, and its other fields may then be stale, so scans must
 * look at the id as well. Adding and listing also free entries whose window the directory no
 * longer knows; the removals match on kind plus id or window.
 */
#include "window/NotifyTable.h"

#include <mutex>

#include "core/SharedLock.h"
#include "core/SharedSegment.h"
#include "window/Directory.h"

namespace win32::window {
namespace {

constexpr uint32_t kMaxEntries = 1024;

struct NotifyLayout {
    SegmentHeader segment;
    uint32_t nextId;
    uint32_t reserved[15];
    NotifyEntry entries[kMaxEntries];
};
// Processes share this layout, so it must not drift: 128 bytes before the entries, then 1024 * 32
// = 32768, which makes 32896 in all.
static_assert(sizeof(NotifyLayout) == 128 + kMaxEntries * sizeof(NotifyEntry), "shared layout");

NotifyLayout* Table() {
    static SharedSegment* seg = SharedSegment::Require("notify", sizeof(NotifyLayout), 1);
    return reinterpret_cast<NotifyLayout*>(seg->Base());
}

} // namespace

uint32_t NotifyTable::Add(NotifyKind kind, uint32_t hwnd, uint32_t flags, const GUID& guid) {
    NotifyLayout* t = Table();
    if (!t) return 0;
    Directory* dir = Directory::Get();
    SharedLock lock(&t->segment.lock);
    std::lock_guard<SharedLock> g(lock);
    NotifyEntry* free = nullptr;
    for (NotifyEntry& e : t->entries) {
        // A slot of a window that is gone is as good as a free one.
        if (e.id && dir && !dir->Exists(e.hwnd)) e.id = 0;
        if (!e.id && !free) free = &e;
    }
    if (!free) return 0;
    // Ids skip 0, which marks a free slot: after 0xFFFFFFFF comes 1.
    if (++t->nextId == 0) t->nextId = 1;
    *free = NotifyEntry{t->nextId, static_cast<uint32_t>(kind), hwnd, flags, guid};
    return free->id;
}

bool NotifyTable::Remove(NotifyKind kind, uint32_t id) {
    NotifyLayout* t = Table();
    // Without the test for 0, a free slot with a matching stale kind would count as a removal.
    if (!t || !id) return false;
    SharedLock lock(&t->segment.lock);
    std::lock_guard<SharedLock> g(lock);
    for (NotifyEntry& e : t->entries)
        if (e.id == id && e.kind == static_cast<uint32_t>(kind)) {
            e.id = 0;
            return true;
        }
    return false;
}

bool NotifyTable::RemoveWindow(NotifyKind kind, uint32_t hwnd) {
    NotifyLayout* t = Table();
    if (!t) return false;
    SharedLock lock(&t->segment.lock);
    std::lock_guard<SharedLock> g(lock);
    bool any = false;
    for (NotifyEntry& e : t->entries)
        if (e.id && e.hwnd == hwnd && e.kind == static_cast<uint32_t>(kind)) {
            e.id = 0;
            any = true;
        }
    return any;
}

std::vector<NotifyEntry> NotifyTable::Live(NotifyKind kind) {
    std::vector<NotifyEntry> out;
    NotifyLayout* t = Table();
    Directory* dir = Directory::Get();
    if (!t || !dir) return out;
    // Runs before the table's lock is taken, so that windows of dead processes already fail the
    // Exists test below.
    dir->ReclaimDead();
    SharedLock lock(&t->segment.lock);
    std::lock_guard<SharedLock> g(lock);
    for (NotifyEntry& e : t->entries) {
        if (!e.id) continue;
        if (!dir->Exists(e.hwnd)) {
            e.id = 0;
            continue;
        }
        if (e.kind == static_cast<uint32_t>(kind)) out.push_back(e);
    }
    return out;
}

} // namespace win32::window
