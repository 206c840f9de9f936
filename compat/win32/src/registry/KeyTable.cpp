/*
 * Turns open keys into handle values and back. Insert puts a key in a slot and derives the handle
 * from the slot's index; Resolve and Remove reverse that arithmetic and refuse a slot not in use.
 * One mutex guards the slots, the free list and the serial counter. Predefined handles take no
 * slot, so Resolve answers them before it looks at the table.
 */
#include "registry/KeyTable.h"

#include "win32/errors.h"
#include "win32/registry.h"

namespace win32::registry {

namespace {

// Apart from the kernel's small handle values, so a mix-up shows.
constexpr uintptr_t kHandleBase = 0x40000;
constexpr uint32_t kMaxHandles = 1u << 20;

const std::vector<std::u16string>& ClassesPath() {
    static const std::vector<std::u16string> path = {u"SOFTWARE", u"Classes"};
    return path;
}

} // namespace

KeyTable& KeyTable::Instance() {
    static KeyTable* table = new KeyTable(); // outlives every exit handler
    return *table;
}

// A plain range test, so it also accepts values in the range for which Resolve has no hive and
// returns ERROR_INVALID_HANDLE.
bool KeyTable::IsPredefined(HKEY handle) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    return value >= reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT) &&
           value <= reinterpret_cast<uintptr_t>(HKEY_CURRENT_CONFIG);
}

HKEY KeyTable::Insert(OpenKey key) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        if (slots_.size() >= kMaxHandles) return nullptr;
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    // Taken under the lock, so a reused slot gives the same HKEY but a new serial. Counting starts
    // at 1; predefined keys carry 0.
    key.serial = nextSerial_++;
    slots_[index] = {key, true};
    return reinterpret_cast<HKEY>(kHandleBase + 4 * static_cast<uintptr_t>(index));
}

LONG KeyTable::Resolve(HKEY handle, OpenKey* out) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    if (IsPredefined(handle)) {
        out->access = KEY_ALL_ACCESS;
        out->serial = 0;
        out->id = kRootKey;
        if (handle == HKEY_CURRENT_USER) {
            out->hive = HiveId::CurrentUser;
        } else if (handle == HKEY_LOCAL_MACHINE) {
            out->hive = HiveId::LocalMachine;
        } else if (handle == HKEY_USERS) {
            out->hive = HiveId::Users;
        } else if (handle == HKEY_CLASSES_ROOT) {
            // The machine's classes; the per-user overlay is not kept apart.
            out->hive = HiveId::LocalMachine;
            std::vector<KeyChange> changes;
            bool created = false;
            // `id` comes from Create here, replacing the root set above, so resolving this handle
            // can fail with a hive error.
            return Hive::Get(HiveId::LocalMachine).Create(kRootKey, ClassesPath(), u"", &out->id, &created, &changes);
        } else {
            return ERROR_INVALID_HANDLE;
        }
        return ERROR_SUCCESS;
    }
    // Handles step by 4 from the base: 0x40008 is index 2, while 0x40006 is refused.
    if (value < kHandleBase || (value - kHandleBase) % 4 != 0) return ERROR_INVALID_HANDLE;
    const uintptr_t index = (value - kHandleBase) / 4;
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= slots_.size() || !slots_[index].used) return ERROR_INVALID_HANDLE;
    *out = slots_[index].key;
    return ERROR_SUCCESS;
}

bool KeyTable::Remove(HKEY handle, OpenKey* removed) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    if (value < kHandleBase || (value - kHandleBase) % 4 != 0) return false;
    const uintptr_t index = (value - kHandleBase) / 4;
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= slots_.size() || !slots_[index].used) return false;
    *removed = slots_[index].key;
    // Clearing `used` makes a second Remove fail, so an index enters the free list once per
    // Insert.
    slots_[index].used = false;
    free_.push_back(static_cast<uint32_t>(index));
    return true;
}

uint32_t KeyAccess(uint32_t sam) {
    // Generic bits are stripped first, then each one asked for adds its key rights to the specific
    // bits that remain.
    uint32_t access =
        sam & ~(KEY_WOW64_RES | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
    if (sam & GENERIC_READ) access |= KEY_READ;
    if (sam & GENERIC_WRITE) access |= KEY_WRITE;
    if (sam & GENERIC_EXECUTE) access |= KEY_EXECUTE;
    if (sam & (GENERIC_ALL | MAXIMUM_ALLOWED)) access |= KEY_ALL_ACCESS;
    return access;
}

} // namespace win32::registry
