#pragma once
// The registry handles (HKEY) of this process. A handle names one key of one
// hive by id with the rights it was opened with; the predefined keys resolve
// to their hive's root with every right and are never closed.
#include <cstdint>
#include <mutex>
#include <vector>

#include "registry/Hive.h"
#include "win32/base.h"

namespace win32::registry {

struct OpenKey {
    HiveId hive = HiveId::CurrentUser;
    KeyId id = 0;
    uint32_t access = 0;
    // Unique within the process and never reused: names the handle in the
    // machine-wide watch list even after its HKEY value is handed out again.
    uint64_t serial = 0;
};

class KeyTable {
public:
    static KeyTable& Instance();

    // Null when the table is full.
    HKEY Insert(OpenKey key);
    // ERROR_INVALID_HANDLE for anything that is neither open nor predefined.
    LONG Resolve(HKEY handle, OpenKey* out);
    bool Remove(HKEY handle, OpenKey* removed);
    static bool IsPredefined(HKEY handle);

private:
    KeyTable() = default;
    struct Slot {
        OpenKey key;
        bool used = false;
    };

    std::mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    uint64_t nextSerial_ = 1;
};

// Maps generic and "maximum" rights onto key rights and drops the view flags.
uint32_t KeyAccess(uint32_t samDesired);

} // namespace win32::registry
