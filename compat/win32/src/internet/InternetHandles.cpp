#include "internet/InternetHandles.h"

#include <unordered_map>

#include "win32/errors.h"

namespace win32::internet {
namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<InternetObject>> objects;
    // Handles are never reused, so a stale one cannot reach a newer object.
    uintptr_t next = 0xCC0004;
};

Table& TheTable() {
    static Table* table = new Table; // requests may be closed from exit handlers
    return *table;
}

} // namespace

HINTERNET InternetHandles::Add(std::shared_ptr<InternetObject> object) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    const uintptr_t handle = table.next;
    table.next += 4;
    table.objects.emplace(handle, std::move(object));
    return reinterpret_cast<HINTERNET>(handle);
}

std::shared_ptr<InternetObject> InternetHandles::Find(HINTERNET handle) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

void InternetHandles::WrongType() { SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE); }

bool InternetHandles::Remove(HINTERNET handle, Api api) {
    Table& table = TheTable();
    std::shared_ptr<InternetObject> gone; // released outside the lock
    std::lock_guard<std::mutex> guard(table.lock);
    const auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end() || it->second->api != api) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    gone = std::move(it->second);
    table.objects.erase(it);
    gone->OnClose();
    return true;
}

} // namespace win32::internet
