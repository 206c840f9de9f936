/*
 * Registers, removes and wakes waiters on this object's slot, each under the table's lock, which
 * the guard holds until the method returns.
 */
#include "kernel/SharedWaitable.h"

namespace win32 {

void SharedWaitable::AddWaiter(WaiterBlock* waiter) {
    KernelLockGuard guard(Table());
    Table()->AddWaiter(Index(), waiter);
}

void SharedWaitable::RemoveWaiter(WaiterBlock* waiter) {
    KernelLockGuard guard(Table());
    Table()->RemoveWaiter(Index(), waiter);
}

void SharedWaitable::NotifyStateChanged() {
    KernelLockGuard guard(Table());
    Table()->WakeWaiters(Index());
}

} // namespace win32
