#pragma once
// The per-process handle table. Every kernel object of the layer (events,
// mutexes, semaphores, timers, mappings, and the thread and process handles
// of the process area) is reached through it; window and registry handles are
// not (they are machine-wide values of their own).
//
// HANDLE values are small multiples of 4 (4, 8, 12, ...), never 0 and never
// INVALID_HANDLE_VALUE or the pseudo-handles -1/-2; closed values are reused.
//
// Use:
//   HANDLE h = HandleTable::Instance().Insert(std::make_shared<MyThing>(...), access);
//   uint32_t access = 0;
//   if (auto thing = HandleTable::Instance().Get<MyThing>(h, &access)) ... ;
//   else { SetLastError(ERROR_INVALID_HANDLE); ... }
//   HandleTable::Instance().Close(h);   // what CloseHandle does
// Get<T> returns null both for an unknown handle and for a handle of another
// kind, so "wrong type" and "closed" both read as ERROR_INVALID_HANDLE, as the
// platform reports them. Access rights are stored per handle as given (the
// caller maps GENERIC_* rights before inserting); checking them is the API
// function's business.
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/Object.h"
#include "win32/base.h"

namespace win32 {

class HandleTable {
public:
    static HandleTable& Instance();

    // Returns null (ERROR_NOT_ENOUGH_MEMORY set) only when the table is full.
    HANDLE Insert(std::shared_ptr<Object> object, uint32_t access);

    std::shared_ptr<Object> GetObject(HANDLE handle, uint32_t* access = nullptr);

    template <class T> std::shared_ptr<T> Get(HANDLE handle, uint32_t* access = nullptr) {
        return std::dynamic_pointer_cast<T>(GetObject(handle, access));
    }

    // False if the handle is not open. The Object itself lives on while other
    // handles, waits or views still hold it.
    bool Close(HANDLE handle);

    // Number of open handles (for tests of handle leaks).
    size_t Count();

private:
    HandleTable() = default;
    struct Entry {
        std::shared_ptr<Object> object;
        uint32_t access = 0;
    };
    static bool IndexOf(HANDLE handle, size_t* index);

    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<size_t> free_;
    size_t count_ = 0;
};

} // namespace win32
