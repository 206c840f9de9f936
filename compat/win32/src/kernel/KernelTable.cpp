#include "kernel/KernelTable.h"

#include <algorithm>
#include <cstring>
#include <pthread.h>
#include <unistd.h>
#include <map>
#include <utility>

#include "core/Futex.h"
#include "core/Liveness.h"
#include "core/SharedLock.h"
#include "machine/MachineRoot.h"
#include "win32/base.h"
#include "win32/errors.h"

namespace win32 {
namespace {

constexpr uint32_t kLayoutVersion = 2;

// This process as holder records name it. Cached (the pid is published
// after the start time), and forgotten in a forked child, which is another
// process.
std::atomic<uint32_t> g_selfPid{0};
std::atomic<uint64_t> g_selfStart{0};
std::atomic<uint32_t> g_forkEpoch{1};
void ForgetSelfAfterFork() {
    g_selfPid.store(0);
    g_forkEpoch.fetch_add(1);
}
[[maybe_unused]] const int g_atfork = ::pthread_atfork(nullptr, nullptr, ForgetSelfAfterFork);

struct Self {
    uint32_t pid;
    uint64_t start;
};

Self Me() {
    uint32_t pid = g_selfPid.load(std::memory_order_acquire);
    if (pid == 0) {
        pid = CurrentPid();
        g_selfStart.store(ProcessStartTime(pid), std::memory_order_relaxed);
        g_selfPid.store(pid, std::memory_order_release);
    }
    return Self{pid, g_selfStart.load(std::memory_order_relaxed)};
}

uint32_t HashName(std::u16string_view name) {
    uint32_t h = 2166136261u;
    for (char16_t c : name) h = (h ^ c) * 16777619u;
    return h;
}

// The calling thread's waiter block; released when the thread ends.
struct ThreadBlock {
    WaiterBlock* block = nullptr;
    uint32_t epoch = 0;
    ~ThreadBlock() {
        if (block && epoch == g_forkEpoch.load())
            if (KernelTable* table = KernelTable::Get()) table->FreeWaiter(block);
    }
};
thread_local ThreadBlock t_block;

// Futex wake-ups asked for while this thread holds the table's lock. A
// thread woken while the signaller still holds the lock would find it taken
// at its first look and sleep again until the unlock: two scheduler wake-ups
// for one signal. The waiter's word is bumped at once, under the lock; only
// the system call waits for the unlock.
struct PendingWakes {
    static constexpr uint32_t kCapacity = 64;
    uint32_t lockDepth = 0;
    uint32_t count = 0;
    WaiterBlock* blocks[kCapacity];

    bool Defer(WaiterBlock* block) {
        if (lockDepth == 0) return false;
        for (uint32_t i = 0; i < count; ++i)
            if (blocks[i] == block) return true;
        if (count == kCapacity) return false;
        blocks[count++] = block;
        return true;
    }
    void Flush() {
        const uint32_t n = count;
        count = 0;
        for (uint32_t i = 0; i < n; ++i) FutexWake(&blocks[i]->word, 1);
    }
};
thread_local PendingWakes t_pendingWakes;

} // namespace

KernelTable* KernelTable::Get() {
    static KernelTable* table = new KernelTable(SharedSegment::Require("kernel", sizeof(KernelLayout), kLayoutVersion));
    return table;
}

KernelTable::KernelTable(SharedSegment* segment)
    : segment_(segment), layout_(reinterpret_cast<KernelLayout*>(segment->Base())) {}

void KernelTable::Lock() {
    SharedLock(&layout_->header.lock).lock();
    ++t_pendingWakes.lockDepth;
}

void KernelTable::Unlock() {
    PendingWakes& pending = t_pendingWakes;
    --pending.lockDepth;
    SharedLock(&layout_->header.lock).unlock();
    if (pending.lockDepth == 0) pending.Flush();
}

uint32_t KernelTable::SelfPid() { return Me().pid; }
uint64_t KernelTable::SelfStart() { return Me().start; }

std::u16string_view KernelTable::Name(uint32_t index) {
    // The length is read from the segment, which any process of the root can
    // write: never past the slot's own name.
    return std::u16string_view(layout_->names[index], std::min(layout_->slots[index].nameUnits, kMaxObjectNameUnits));
}

WaiterBlock* KernelTable::WaiterOf(uint16_t ref) {
    return ref != 0 && ref <= kMaxWaiterBlocks ? &layout_->waiters[ref - 1] : nullptr;
}

std::string KernelTable::MappingPath(uint32_t index, uint32_t generation) {
    return (valtor::machine::Folder("kobj") / ("map-" + std::to_string(index) + "-" + std::to_string(generation)))
        .string();
}

int32_t KernelTable::Find(std::u16string_view name, uint32_t hash) {
    for (uint32_t i = 0; i < kMaxKernelObjects; ++i) {
        const ObjectSlot& s = layout_->slots[i];
        if (s.type != 0 && s.nameUnits == name.size() && s.nameHash == hash && Name(i) == name)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t KernelTable::FindFree() {
    for (uint32_t i = 0; i < kMaxKernelObjects; ++i)
        if (layout_->slots[i].type == 0) return static_cast<int32_t>(i);
    return -1;
}

bool KernelTable::HoldersAlive(uint32_t index) {
    bool dead = false;
    for (HolderRecord& h : layout_->holders)
        if (h.slot == index + 1 && !ProcessAlive(h.pid, h.start)) {
            dead = true;
            break;
        }
    if (dead) ReclaimDead();
    return layout_->slots[index].type != 0;
}

int32_t KernelTable::Create(ObjectType type, std::u16string_view name, bool* existed) {
    *existed = false;
    uint32_t hash = HashName(name);
    if (!name.empty()) {
        int32_t found = Find(name, hash);
        if (found >= 0 && HoldersAlive(static_cast<uint32_t>(found))) {
            if (layout_->slots[found].type != static_cast<uint32_t>(type)) {
                SetLastError(ERROR_INVALID_HANDLE);
                return -1;
            }
            if (!AddHold(static_cast<uint32_t>(found))) return -1;
            *existed = true;
            return found;
        }
    }
    int32_t index = FindFree();
    if (index < 0) {
        ReclaimDead();
        index = FindFree();
    }
    if (index < 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
    ObjectSlot& s = layout_->slots[index];
    uint32_t generation = s.generation;
    std::memset(&s, 0, sizeof s);
    s.generation = generation;
    s.type = static_cast<uint32_t>(type);
    s.nameHash = hash;
    s.nameUnits = static_cast<uint32_t>(name.size());
    std::memcpy(layout_->names[index], name.data(), name.size() * sizeof(char16_t));
    layout_->names[index][name.size()] = 0;
    if (!AddHold(static_cast<uint32_t>(index))) {
        Free(static_cast<uint32_t>(index));
        return -1;
    }
    return index;
}

int32_t KernelTable::Open(ObjectType type, std::u16string_view name) {
    int32_t found = Find(name, HashName(name));
    if (found < 0 || !HoldersAlive(static_cast<uint32_t>(found))) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return -1;
    }
    if (layout_->slots[found].type != static_cast<uint32_t>(type)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (!AddHold(static_cast<uint32_t>(found))) return -1;
    return found;
}

int32_t KernelTable::FromId(uint32_t id, ObjectType type) {
    uint32_t index = (id & 0xFFFF);
    if (index == 0 || index > kMaxKernelObjects) return -1;
    --index;
    const ObjectSlot& s = layout_->slots[index];
    if (s.type != static_cast<uint32_t>(type) || (s.generation & 0xFFFF) != (id >> 16)) return -1;
    return static_cast<int32_t>(index);
}

bool KernelTable::AddHold(uint32_t index) {
    const Self me = Me();
    HolderRecord* empty = nullptr;
    for (HolderRecord& h : layout_->holders) {
        if (h.slot == index + 1 && h.pid == me.pid && h.start == me.start) {
            ++h.count;
            ++layout_->slots[index].holders;
            return true;
        }
        if (!empty && h.slot == 0) empty = &h;
    }
    if (!empty) {
        ReclaimDead();
        for (HolderRecord& h : layout_->holders)
            if (h.slot == 0) {
                empty = &h;
                break;
            }
    }
    if (!empty) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    empty->pid = me.pid;
    empty->start = me.start;
    empty->count = 1;
    empty->slot = index + 1;
    ++layout_->slots[index].holders;
    return true;
}

void KernelTable::DropHold(uint32_t index) {
    const Self me = Me();
    for (HolderRecord& h : layout_->holders) {
        if (h.slot == index + 1 && h.pid == me.pid && h.start == me.start) {
            if (--h.count == 0) h = HolderRecord{};
            if (--layout_->slots[index].holders == 0) Free(index);
            return;
        }
    }
}

void KernelTable::Free(uint32_t index) {
    ObjectSlot& s = layout_->slots[index];
    if (s.type == static_cast<uint32_t>(ObjectType::FileMapping)) ::unlink(MappingPath(index, s.generation).c_str());
    // Sleepers of a freed slot wake and find their objects gone from no list.
    WakeWaiters(index);
    uint32_t generation = s.generation + 1;
    std::memset(&s, 0, sizeof s);
    s.generation = generation;
}

void KernelTable::DropHoldersOf(uint32_t pid, uint64_t start) {
    for (HolderRecord& h : layout_->holders) {
        if (h.slot == 0 || h.pid != pid || h.start != start) continue;
        // A record naming no slot of the table holds nothing: it only goes.
        const uint32_t index = h.slot - 1;
        const uint32_t count = h.count;
        h = HolderRecord{};
        if (index >= kMaxKernelObjects) continue;
        ObjectSlot& s = layout_->slots[index];
        s.holders = s.holders > count ? s.holders - count : 0;
        if (s.holders == 0 && s.type != 0) Free(index);
    }
    for (WaiterBlock& w : layout_->waiters)
        if (w.tid != 0 && w.pid == pid && w.start == start) {
            w.tid = 0;
            w.pid = 0;
            w.start = 0;
        }
}

void KernelTable::ReclaimDead() {
    std::map<std::pair<uint32_t, uint64_t>, bool> alive; // each process is asked once
    auto check = [&](uint32_t pid, uint64_t start) {
        auto key = std::make_pair(pid, start);
        auto it = alive.find(key);
        if (it == alive.end()) it = alive.emplace(key, ProcessAlive(pid, start)).first;
        return it->second;
    };
    const Self me = Me();
    for (HolderRecord& h : layout_->holders) {
        if (h.slot == 0 || (h.pid == me.pid && h.start == me.start)) continue;
        if (!check(h.pid, h.start)) DropHoldersOf(h.pid, h.start);
    }
    for (WaiterBlock& w : layout_->waiters) {
        if (w.tid == 0 || (w.pid == me.pid && w.start == me.start)) continue;
        if (!check(w.pid, w.start)) {
            w.tid = 0;
            w.pid = 0;
            w.start = 0;
        }
    }
}

void KernelTable::AddWaiter(uint32_t index, WaiterBlock* waiter) {
    ObjectSlot& s = layout_->slots[index];
    auto ref = static_cast<uint16_t>(waiter - layout_->waiters + 1);
    for (uint16_t& w : s.waiters)
        if (w == 0) {
            w = ref;
            return;
        }
    // Entries of blocks freed since (threads of a process that died in a wait)
    // are stale: make room from them first.
    for (uint16_t& w : s.waiters) {
        const WaiterBlock* block = WaiterOf(w);
        if (!block || block->tid == 0) {
            w = ref;
            return;
        }
    }
    ++s.waiterOverflow;
}

void KernelTable::RemoveWaiter(uint32_t index, WaiterBlock* waiter) {
    ObjectSlot& s = layout_->slots[index];
    auto ref = static_cast<uint16_t>(waiter - layout_->waiters + 1);
    for (uint16_t& w : s.waiters)
        if (w == ref) {
            w = 0;
            return;
        }
    if (s.waiterOverflow > 0) --s.waiterOverflow;
}

void KernelTable::Wake(WaiterBlock* waiter) {
    waiter->word.fetch_add(1, std::memory_order_seq_cst);
    if (!t_pendingWakes.Defer(waiter)) FutexWake(&waiter->word, 1);
}

void KernelTable::WakeWaiters(uint32_t index) {
    ObjectSlot& s = layout_->slots[index];
    for (uint16_t w : s.waiters)
        if (WaiterBlock* block = WaiterOf(w)) Wake(block);
    if (s.waiterOverflow > 0)
        for (WaiterBlock& w : layout_->waiters)
            if (w.tid != 0) Wake(&w);
}

WaiterBlock* KernelTable::ThreadWaiter() {
    uint32_t epoch = g_forkEpoch.load();
    if (t_block.block && t_block.epoch == epoch) return t_block.block;
    const Self me = Me();
    KernelLockGuard guard(this);
    for (int pass = 0; pass < 2; ++pass) {
        for (WaiterBlock& w : layout_->waiters)
            if (w.tid == 0) {
                w.tid = CurrentTid();
                w.pid = me.pid;
                w.start = me.start;
                t_block.block = &w;
                t_block.epoch = epoch;
                return &w;
            }
        ReclaimDead();
    }
    return nullptr;
}

void KernelTable::FreeWaiter(WaiterBlock* waiter) {
    KernelLockGuard guard(this);
    if (waiter->pid == Me().pid) {
        waiter->tid = 0;
        waiter->pid = 0;
        waiter->start = 0;
    }
}

} // namespace win32
