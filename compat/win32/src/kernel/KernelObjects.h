#pragma once
// The steps every Create*/Open* function of a shared kernel object shares:
// name check, slot creation or lookup, the Object holding the slot, the
// handle. T is a SharedWaitable subclass with kType and a (table, index)
// constructor, or FileMapping.
#include <memory>

#include "kernel/HandleTable.h"
#include "kernel/KernelTable.h"
#include "kernel/ObjectName.h"
#include "win32/errors.h"

namespace win32 {

// Turns GENERIC_* and MAXIMUM_ALLOWED into the object type's own rights.
uint32_t MapGenericAccess(ObjectType type, uint32_t access);

// The object behind `handle` if it is a T and its handle has all of `rights`;
// otherwise null with ERROR_INVALID_HANDLE or ERROR_ACCESS_DENIED set.
template <class T> std::shared_ptr<T> LookupObject(HANDLE handle, uint32_t rights) {
    uint32_t access = 0;
    std::shared_ptr<T> object = HandleTable::Instance().Get<T>(handle, &access);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if ((access & rights) != rights) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return object;
}

// `init(ObjectSlot&)` fills a new slot (lock held). On success the last
// error is ERROR_ALREADY_EXISTS if the name was taken, else ERROR_SUCCESS.
template <class T, class Init> HANDLE CreateKernelObject(LPCWSTR name, uint32_t access, Init init) {
    std::u16string_view n;
    if (!ParseObjectName(name, &n)) return nullptr;
    KernelTable* table = KernelTable::Get();
    if (!table) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bool existed = false;
    std::shared_ptr<T> object;
    {
        KernelLockGuard guard(table);
        int32_t index = table->Create(T::kType, n, &existed);
        if (index < 0) return nullptr;
        if (!existed) init(table->Slot(static_cast<uint32_t>(index)));
        object = std::make_shared<T>(table, static_cast<uint32_t>(index));
    }
    HANDLE handle = HandleTable::Instance().Insert(std::move(object), MapGenericAccess(T::kType, access));
    if (handle) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

template <class T> HANDLE OpenKernelObject(LPCWSTR name, uint32_t access) {
    std::u16string_view n;
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!ParseObjectName(name, &n)) return nullptr;
    if (n.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    KernelTable* table = KernelTable::Get();
    if (!table) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::shared_ptr<T> object;
    {
        KernelLockGuard guard(table);
        int32_t index = table->Open(T::kType, n);
        if (index < 0) return nullptr;
        object = std::make_shared<T>(table, static_cast<uint32_t>(index));
    }
    return HandleTable::Instance().Insert(std::move(object), MapGenericAccess(T::kType, access));
}

} // namespace win32
