#include "kernel/Mutex.h"

#include <algorithm>
#include <vector>

#include "core/Liveness.h"
#include "win32/base.h"
#include "win32/errors.h"

namespace win32 {
namespace {

// Mutexes the calling thread owns, by slot id, so the thread's end
// abandons them at once (waiters elsewhere would otherwise notice only at
// their next owner check).
struct OwnedMutexes {
    std::vector<uint32_t> ids;
    ~OwnedMutexes() {
        if (ids.empty()) return;
        KernelTable* table = KernelTable::Get();
        if (!table) return;
        const uint32_t tid = CurrentTid();
        KernelLockGuard guard(table);
        for (uint32_t id : ids) {
            int32_t index = table->FromId(id, ObjectType::Mutex);
            if (index < 0) continue;
            ObjectSlot& s = table->Slot(static_cast<uint32_t>(index));
            if (s.ownerTid != tid || s.ownerPid != KernelTable::SelfPid()) continue;
            s.ownerTid = 0;
            s.ownerPid = 0;
            s.ownerStart = 0;
            s.state = 0;
            s.flags |= kSlotAbandoned;
            table->WakeWaiters(static_cast<uint32_t>(index));
        }
    }
};
thread_local OwnedMutexes t_owned;

void Remember(uint32_t id) {
    if (std::find(t_owned.ids.begin(), t_owned.ids.end(), id) == t_owned.ids.end()) t_owned.ids.push_back(id);
}

void Forget(uint32_t id) {
    auto it = std::find(t_owned.ids.begin(), t_owned.ids.end(), id);
    if (it != t_owned.ids.end()) t_owned.ids.erase(it);
}

} // namespace

bool Mutex::OwnedByMe(uint32_t tid) const {
    const ObjectSlot& s = Slot();
    return s.ownerTid == tid && s.ownerPid == KernelTable::SelfPid();
}

bool Mutex::OwnerGone() const {
    const ObjectSlot& s = Slot();
    if (s.ownerPid != KernelTable::SelfPid() && !ProcessAlive(s.ownerPid, s.ownerStart)) return true;
    return !ThreadAlive(s.ownerTid);
}

bool Mutex::IsSignaled(uint32_t tid) {
    const ObjectSlot& s = Slot();
    return s.ownerTid == 0 || OwnedByMe(tid) || OwnerGone();
}

bool Mutex::Acquire(uint32_t tid) {
    ObjectSlot& s = Slot();
    if (s.ownerTid != 0 && OwnedByMe(tid)) {
        ++s.state;
        return false;
    }
    bool abandoned = s.ownerTid != 0 || (s.flags & kSlotAbandoned);
    s.flags &= ~kSlotAbandoned;
    s.ownerTid = tid;
    s.ownerPid = KernelTable::SelfPid();
    s.ownerStart = KernelTable::SelfStart();
    s.state = 1;
    Remember(Id());
    return abandoned;
}

int64_t Mutex::RecheckMs() { return Slot().ownerTid != 0 ? kOwnerCheckMs : -1; }

void Mutex::TakeNew(ObjectSlot& slot) {
    slot.ownerTid = CurrentTid();
    slot.ownerPid = KernelTable::SelfPid();
    slot.ownerStart = KernelTable::SelfStart();
    slot.state = 1;
    KernelTable* table = KernelTable::Get();
    Remember(SlotId(static_cast<uint32_t>(&slot - &table->Slot(0)), slot.generation & 0xFFFF));
}

bool Mutex::Release() {
    KernelLockGuard guard(Table());
    ObjectSlot& s = Slot();
    if (s.ownerTid == 0 || !OwnedByMe(CurrentTid())) {
        SetLastError(ERROR_NOT_OWNER);
        return false;
    }
    if (--s.state == 0) {
        s.ownerTid = 0;
        s.ownerPid = 0;
        s.ownerStart = 0;
        Forget(Id());
        Table()->WakeWaiters(Index());
    }
    return true;
}

} // namespace win32
