#include "kernel/Mutex.h"

#include "core/Liveness.h"
#include "win32/base.h"
#include "win32/errors.h"

namespace win32 {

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
  return abandoned;
}

int64_t Mutex::RecheckMs() { return Slot().ownerTid != 0 ? kOwnerCheckMs : -1; }

void Mutex::TakeNew(ObjectSlot& slot) {
  slot.ownerTid = CurrentTid();
  slot.ownerPid = KernelTable::SelfPid();
  slot.ownerStart = KernelTable::SelfStart();
  slot.state = 1;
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
    Table()->WakeWaiters(Index());
  }
  return true;
}

}  // namespace win32
