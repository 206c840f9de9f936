#pragma once
// The machine-wide table of kernel objects: one SharedSegment ("kernel")
// mapped by every process of the machine root, 32-bit and 64-bit alike.
//
// Every event, mutex, semaphore, waitable timer and file mapping, named or
// not, has a slot holding its whole state, so any process can signal or wait
// on it. A slot lives while any process holds it: holder records count the
// Objects (opened instances) per process (pid + start time); when a process
// dies its records are dropped by the next process that notices (on create
// and open, and when the holder table fills up).
//
// Waiting threads own a WaiterBlock (a futex word in the segment); a slot
// lists the blocks of the threads sleeping on it, and whoever changes the
// slot bumps and wakes them, from whatever process. All slot state is read
// and changed under the segment's lock (Lock()/Unlock(), a SharedLock that
// survives a holder that died); the wait protocol of Waitable.h runs under
// the same lock.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/SharedSegment.h"
#include "kernel/Object.h"

namespace win32 {

constexpr uint32_t kMaxKernelObjects = 4096;
constexpr uint32_t kMaxObjectNameUnits = 259; // MAX_PATH less the terminator
constexpr uint32_t kSlotWaiters = 28;
constexpr uint32_t kMaxHolders = 8192;
constexpr uint32_t kMaxWaiterBlocks = 4096;

// Slot flags.
constexpr uint32_t kSlotManualReset = 1; // events and timers
constexpr uint32_t kSlotAbandoned = 2; // mutex whose owner ended without releasing it
constexpr uint32_t kSlotReadOnly = 4; // mapping created PAGE_READONLY

struct ObjectSlot {
    uint32_t type; // ObjectType, 0 for a free slot
    uint32_t generation; // bumped when the slot is freed, so stale ids miss
    uint32_t flags;
    uint32_t holders; // Objects of all processes that hold the slot
    uint32_t state; // event/timer: signalled 0/1; semaphore: count; mutex: recursion
    uint32_t maximum; // semaphore maximum
    uint32_t ownerTid; // mutex owner, 0 if free
    uint32_t ownerPid;
    uint64_t ownerStart;
    uint64_t dueNs; // timer: CLOCK_MONOTONIC time of the next expiry, 0 if not armed
    uint64_t size; // mapping size in bytes
    uint32_t periodMs; // timer period, 0 for one-shot
    uint32_t nameHash;
    uint32_t nameUnits; // 0: unnamed
    uint32_t waiterOverflow; // sleepers that found waiters[] full
    uint16_t waiters[kSlotWaiters]; // WaiterBlock index + 1, 0 if empty
};
static_assert(sizeof(ObjectSlot) == 128, "shared layout");
static_assert(kMaxWaiterBlocks < 0xFFFF, "waiter references are 16-bit");
static_assert(offsetof(ObjectSlot, ownerStart) == 32 && offsetof(ObjectSlot, dueNs) == 40 &&
                  offsetof(ObjectSlot, size) == 48 && offsetof(ObjectSlot, waiters) == 72,
              "shared layout");

struct HolderRecord {
    uint32_t slot; // slot index + 1, 0 if free
    uint32_t pid;
    uint64_t start; // ProcessStartTime(pid)
    uint32_t count;
    uint32_t reserved;
};
static_assert(sizeof(HolderRecord) == 24 && offsetof(HolderRecord, start) == 8, "shared layout");

struct WaiterBlock {
    std::atomic<uint32_t> word; // bumped and futex-woken to wake the thread
    uint32_t tid; // 0 if free
    uint32_t pid;
    uint32_t reserved;
    uint64_t start;
};
static_assert(sizeof(WaiterBlock) == 24 && offsetof(WaiterBlock, start) == 16, "shared layout");

struct KernelLayout {
    SegmentHeader header;
    ObjectSlot slots[kMaxKernelObjects];
    HolderRecord holders[kMaxHolders];
    WaiterBlock waiters[kMaxWaiterBlocks];
    char16_t names[kMaxKernelObjects][kMaxObjectNameUnits + 1];
};
static_assert(offsetof(KernelLayout, slots) == 64, "shared layout");
static_assert(offsetof(KernelLayout, holders) == 64 + 128 * kMaxKernelObjects, "shared layout");
static_assert(offsetof(KernelLayout, waiters) == 64 + 128 * kMaxKernelObjects + 24 * kMaxHolders, "shared layout");
static_assert(sizeof(KernelLayout) ==
                  64 + 128 * kMaxKernelObjects + 24 * kMaxHolders + 24 * kMaxWaiterBlocks + 520 * kMaxKernelObjects,
              "shared layout");

// Machine-wide, never-zero id of a slot in its current life: generation in
// the high 16 bits, index + 1 in the low 16.
inline uint32_t SlotId(uint32_t index, uint32_t generation) { return (generation << 16) | (index + 1); }

class KernelTable {
public:
    // The table of this process's machine root; a program that cannot map it
    // ends (see SharedSegment::Require).
    static KernelTable* Get();

    void Lock();
    void Unlock();

    ObjectSlot& Slot(uint32_t index) { return layout_->slots[index]; }
    std::u16string_view Name(uint32_t index);

    // The functions below need the lock held. Each returns a slot index, or
    // -1 with the thread's last error set.
    //
    // A new slot of `type` held once by this process, or, if `name` is taken
    // by a slot of the same type, that slot (*existed set). A name taken by
    // another type fails with ERROR_INVALID_HANDLE.
    int32_t Create(ObjectType type, std::u16string_view name, bool* existed);
    // ERROR_FILE_NOT_FOUND if no live slot has the name, ERROR_INVALID_HANDLE
    // if its type differs.
    int32_t Open(ObjectType type, std::u16string_view name);
    // The slot of `id` if it still is of `type`, without taking a hold.
    int32_t FromId(uint32_t id, ObjectType type);
    // False (ERROR_NOT_ENOUGH_MEMORY set) if the holder table is full.
    bool AddHold(uint32_t index);
    // Drops one hold of this process; frees the slot with its last hold.
    void DropHold(uint32_t index);

    // Waiter registration (lock held) and wake-up (lock held or not; with the
    // lock held, the futex call itself runs once the lock is released).
    void AddWaiter(uint32_t index, WaiterBlock* waiter);
    void RemoveWaiter(uint32_t index, WaiterBlock* waiter);
    void WakeWaiters(uint32_t index);
    static void Wake(WaiterBlock* waiter);

    // The calling thread's block (allocated on first use, freed when the
    // thread ends); null if the table of blocks is full. Takes the lock.
    WaiterBlock* ThreadWaiter();
    void FreeWaiter(WaiterBlock* waiter);

    // Drops the holds and waiter blocks of processes that ended. Lock held.
    void ReclaimDead();

    // This process as holder and owner records name it (cached per process).
    static uint32_t SelfPid();
    static uint64_t SelfStart();

    // Path of the file behind a mapping slot.
    static std::string MappingPath(uint32_t index, uint32_t generation);

private:
    explicit KernelTable(SharedSegment* segment);
    int32_t Find(std::u16string_view name, uint32_t hash);
    int32_t FindFree();
    void Free(uint32_t index);
    // The block a slot's waiter list names, null for an empty entry or one
    // past the table (the list lives in the segment, see Name()).
    WaiterBlock* WaiterOf(uint16_t ref);
    bool HoldersAlive(uint32_t index);
    void DropHoldersOf(uint32_t pid, uint64_t start);

    SharedSegment* segment_;
    KernelLayout* layout_;
    uint32_t pid_;
    uint64_t start_;
};

// RAII for KernelTable::Lock.
class KernelLockGuard {
public:
    explicit KernelLockGuard(KernelTable* table) : table_(table) { table_->Lock(); }
    ~KernelLockGuard() { table_->Unlock(); }
    KernelLockGuard(const KernelLockGuard&) = delete;
    KernelLockGuard& operator=(const KernelLockGuard&) = delete;

private:
    KernelTable* table_;
};

} // namespace win32
