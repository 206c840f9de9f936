#pragma once
// Change notifications across processes. A watch is a one-shot record in a
// table shared by every process of the machine root: the key (hive and id),
// whether its subtree counts, the kinds of change asked for, and the event to
// signal (by its machine-wide id, so the writing process can signal an event
// it never opened). The process that commits a write looks the table over and
// signals what matches; a synchronous caller sleeps on its record instead.
#include <atomic>
#include <cstdint>
#include <vector>

#include "registry/Hive.h"
#include "registry/KeyChange.h"
#include "win32/base.h"

namespace win32::registry {

struct WatchRecord {
    std::atomic<uint32_t> state; // WatchState
    uint32_t hive;
    alignas(8) int64_t key;
    uint32_t filter; // REG_NOTIFY_CHANGE_* bits
    uint32_t subtree;
    uint32_t eventId; // 0: a synchronous caller sleeps on `state`
    uint32_t ownerPid;
    alignas(8) uint64_t ownerStart;
    alignas(8) uint64_t serial; // the owner's key handle
};
static_assert(sizeof(WatchRecord) == 48, "shared layout");

class WatchList {
public:
    // Null (after a message on stderr) when the shared table cannot be mapped.
    static WatchList* Instance();

    // Arms a watch; with a null event waits until it fires.
    LONG Watch(HiveId hive, KeyId key, uint64_t serial, bool subtree, uint32_t filter, HANDLE event);
    void Announce(HiveId hive, const std::vector<KeyChange>& changes);
    // The handle `serial` of this process was closed: its watches end, and
    // their events are signalled.
    void EndWatches(uint64_t serial);

private:
    struct Table;
    explicit WatchList(Table* table) : table_(table) {}
    // Frees records of processes that died; returns how many.
    uint32_t SweepDead();
    // Takes a record out of the armed set; returns the event to signal.
    uint32_t Fire(WatchRecord& record);

    Table* table_;
};

// The calls the API makes; they do nothing (or fail, for Watch) when the
// table is unavailable.
LONG Watch(HiveId hive, KeyId key, uint64_t serial, bool subtree, uint32_t filter, HANDLE event);
void AnnounceChanges(HiveId hive, const std::vector<KeyChange>& changes);
void EndWatches(uint64_t serial);

} // namespace win32::registry
