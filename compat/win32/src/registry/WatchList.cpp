/*
 * Keeps change watches in a table of fixed size in shared memory, guarded by a lock that lives in
 * the table's header. Watch fills a free record; Announce and EndWatches look for armed ones and
 * hand them to Fire, which either frees the record and gives back an event id or wakes the
 * sleeping caller. Ids are collected under the lock and signalled after it is released. The armed
 * counter must change with every move into or out of the free state, since writers trust it to
 * skip the table.
 */
#include "registry/WatchList.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "core/Futex.h"
#include "core/Liveness.h"
#include "core/SharedLock.h"
#include "core/SharedSegment.h"
#include "kernel/EventSignal.h"
#include "win32/errors.h"

namespace win32::registry {

namespace {

// A record with an event goes from armed straight to free; one with a sleeping caller passes
// through fired, so it is not reused before that caller has seen it.
enum WatchState : uint32_t { kFree = 0, kArmed = 1, kFired = 2 };

constexpr uint32_t kCapacity = 1024;
constexpr uint32_t kLayoutVersion = 1;

// The last entry of the chain is the changed key itself, and a subtree watch also matches on the
// earlier ones. A deletion reaches only watches on the deleted key, whatever their filter.
bool Matches(const WatchRecord& watch, const KeyChange& change) {
    if (change.chain.empty()) return false;
    if (change.kind == ChangeKind::Deleted) return change.chain.back() == watch.key;
    if (!(watch.filter & static_cast<uint32_t>(change.kind))) return false;
    if (change.chain.back() == watch.key) return true;
    return watch.subtree && std::find(change.chain.begin(), change.chain.end(), watch.key) != change.chain.end();
}

} // namespace

struct WatchList::Table {
    SegmentHeader header;
    std::atomic<uint32_t> armed; // records not free, so writers skip an idle table without locking
    // Fills the counter's 4 bytes up to 64, as the size check in Instance expects.
    uint32_t reserved[15];
    WatchRecord records[kCapacity];
};

WatchList* WatchList::Instance() {
    static_assert(sizeof(Table) == 64 + 64 + 48 * kCapacity, "shared layout");
    static SharedSegment* segment = SharedSegment::Require("registry-watches", sizeof(Table), kLayoutVersion);
    // Never destroyed: a handle closed from an exit handler still cancels its watch.
    static WatchList* list = new WatchList(reinterpret_cast<Table*>(segment->Base()));
    return list;
}

// Call with the table's lock held and an armed record. The id is read first, because a freed
// record may be taken over once the lock is released.
uint32_t WatchList::Fire(WatchRecord& record) {
    const uint32_t event = record.eventId;
    if (event) {
        record.state.store(kFree);
        table_->armed.fetch_sub(1);
    } else {
        // The synchronous caller frees its record when it wakes.
        record.state.store(kFired);
        FutexWakeAll(&record.state);
    }
    return event;
}

// The lock must be held. The start time is checked along with the pid, so a new process that was
// given an old pid does not keep a dead owner's record alive.
uint32_t WatchList::SweepDead() {
    uint32_t freed = 0;
    for (WatchRecord& record : table_->records) {
        if (record.state.load() == kFree || ProcessAlive(record.ownerPid, record.ownerStart)) continue;
        record.state.store(kFree);
        table_->armed.fetch_sub(1);
        ++freed;
    }
    return freed;
}

LONG WatchList::Watch(HiveId hive, KeyId key, uint64_t serial, bool subtree, uint32_t filter, HANDLE event) {
    uint32_t eventId = 0;
    if (event) {
        // Resolved before the lock is taken, so a bad handle fails without touching the table.
        eventId = GlobalEventId(event);
        if (!eventId) return ERROR_INVALID_HANDLE;
    }
    WatchRecord* armed = nullptr;
    {
        SharedLock lock(&table_->header.lock);
        std::lock_guard<SharedLock> guard(lock);
        const uint32_t pid = CurrentPid();
        // Arming again what is still armed (a caller that re-arms on a timer
        // rather than after each signal) adds nothing: both would fire together.
        if (eventId)
            for (WatchRecord& record : table_->records)
                if (record.state.load() == kArmed && record.eventId == eventId && record.ownerPid == pid &&
                    record.serial == serial && record.hive == static_cast<uint32_t>(hive) && record.key == key &&
                    record.filter == filter && record.subtree == (subtree ? 1u : 0u))
                    return ERROR_SUCCESS;
        // The first pass only looks for a free record. Checking every owner for life is left to
        // the second, which runs when the table is full and gives up if the sweep freed nothing.
        for (int pass = 0; pass < 2 && !armed; ++pass) {
            if (pass == 1 && SweepDead() == 0) break;
            for (WatchRecord& record : table_->records)
                if (record.state.load() == kFree) {
                    armed = &record;
                    break;
                }
        }
        if (!armed) return ERROR_NOT_ENOUGH_MEMORY;
        armed->hive = static_cast<uint32_t>(hive);
        armed->key = key;
        armed->filter = filter;
        armed->subtree = subtree ? 1 : 0;
        armed->eventId = eventId;
        armed->ownerPid = pid;
        armed->ownerStart = ProcessStartTime(pid);
        armed->serial = serial;
        // Stored after the other fields, so a record seen as armed is complete.
        armed->state.store(kArmed);
        table_->armed.fetch_add(1);
    }
    // A synchronous caller goes on without the lock, which Announce needs in order to fire the
    // record. The loop looks at the state again after each wake, so a wake without a firing just
    // sleeps on.
    if (eventId) return ERROR_SUCCESS;

    while (armed->state.load() == kArmed) FutexWait(&armed->state, kArmed, -1);
    SharedLock lock(&table_->header.lock);
    std::lock_guard<SharedLock> guard(lock);
    if (armed->state.load() == kFired) {
        armed->state.store(kFree);
        table_->armed.fetch_sub(1);
    }
    return ERROR_SUCCESS;
}

// Called with the changes of one hive; each armed record fires at most once, however many of them
// match.
void WatchList::Announce(HiveId hive, const std::vector<KeyChange>& changes) {
    if (table_->armed.load() == 0) return;
    std::vector<uint32_t> events;
    {
        SharedLock lock(&table_->header.lock);
        std::lock_guard<SharedLock> guard(lock);
        for (WatchRecord& record : table_->records) {
            if (record.state.load() != kArmed || record.hive != static_cast<uint32_t>(hive)) continue;
            for (const KeyChange& change : changes)
                if (Matches(record, change)) {
                    if (uint32_t event = Fire(record)) events.push_back(event);
                    // The record is spent after one match, and going on could fire it twice.
                    break;
                }
        }
    }
    // Outside the table's lock: signalling takes the kernel objects' own.
    // An event whose owner died meanwhile is simply gone.
    for (uint32_t event : events) SignalEventById(event);
}

// Fires rather than just frees, so a thread asleep in Watch on this handle wakes up too. The pid
// is compared because serials are told apart only together with their process.
void WatchList::EndWatches(uint64_t serial) {
    if (table_->armed.load() == 0) return;
    const uint32_t pid = CurrentPid();
    std::vector<uint32_t> events;
    {
        SharedLock lock(&table_->header.lock);
        std::lock_guard<SharedLock> guard(lock);
        for (WatchRecord& record : table_->records)
            if (record.state.load() == kArmed && record.ownerPid == pid && record.serial == serial)
                if (uint32_t event = Fire(record)) events.push_back(event);
    }
    for (uint32_t event : events) SignalEventById(event);
}

LONG Watch(HiveId hive, KeyId key, uint64_t serial, bool subtree, uint32_t filter, HANDLE event) {
    WatchList* list = WatchList::Instance();
    if (!list) return ERROR_NOT_SUPPORTED;
    return list->Watch(hive, key, serial, subtree, filter, event);
}

void AnnounceChanges(HiveId hive, const std::vector<KeyChange>& changes) {
    if (WatchList* list = WatchList::Instance()) list->Announce(hive, changes);
}

// Serial 0 ends nothing, so the shared table is not even opened for it.
void EndWatches(uint64_t serial) {
    if (serial == 0) return;
    if (WatchList* list = WatchList::Instance()) list->EndWatches(serial);
}

} // namespace win32::registry
