#include "kernel/HandleTable.h"

#include "win32/errors.h"

namespace win32 {
namespace {
// Handle values stay well below the pseudo-handle range and fit 32 bits, so a
// 32-bit process and a 64-bit one print them alike.
constexpr size_t kMaxHandles = 1u << 24;
} // namespace

HandleTable& HandleTable::Instance() {
    // Never destroyed: handles may be closed from static destructors of other
    // modules after this one's would have run.
    static HandleTable* table = new HandleTable;
    return *table;
}

bool HandleTable::IndexOf(HANDLE handle, size_t* index) {
    auto value = reinterpret_cast<uintptr_t>(handle);
    if (value == 0 || (value & 3) != 0 || value / 4 > kMaxHandles) return false;
    *index = value / 4 - 1;
    return true;
}

HANDLE HandleTable::Insert(std::shared_ptr<Object> object, uint32_t access) {
    if (!object) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    size_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        if (entries_.size() >= kMaxHandles) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        index = entries_.size();
        entries_.emplace_back();
    }
    entries_[index].object = std::move(object);
    entries_[index].access = access;
    ++count_;
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>((index + 1) * 4));
}

std::shared_ptr<Object> HandleTable::GetObject(HANDLE handle, uint32_t* access) {
    size_t index;
    if (!IndexOf(handle, &index)) return nullptr;
    std::lock_guard<std::mutex> guard(mutex_);
    if (index >= entries_.size() || !entries_[index].object) return nullptr;
    if (access) *access = entries_[index].access;
    return entries_[index].object;
}

bool HandleTable::Close(HANDLE handle) {
    size_t index;
    if (!IndexOf(handle, &index)) return false;
    std::shared_ptr<Object> dropped; // released outside the lock: its destructor may take locks
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (index >= entries_.size() || !entries_[index].object) return false;
        dropped = std::move(entries_[index].object);
        entries_[index].access = 0;
        free_.push_back(index);
        --count_;
    }
    return true;
}

size_t HandleTable::Count() {
    std::lock_guard<std::mutex> guard(mutex_);
    return count_;
}

} // namespace win32
