#include "kernel/MappedViews.h"

namespace win32 {

MappedViews& MappedViews::Instance() {
    static MappedViews* views = new MappedViews;
    return *views;
}

void MappedViews::Add(void* base, uint64_t size, std::shared_ptr<FileMapping> mapping) {
    std::lock_guard<std::mutex> guard(mutex_);
    views_[reinterpret_cast<uintptr_t>(base)] = View{size, std::move(mapping)};
}

bool MappedViews::Remove(const void* base, uint64_t* size) {
    std::shared_ptr<FileMapping> dropped; // released outside the lock
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = views_.find(reinterpret_cast<uintptr_t>(base));
    if (it == views_.end()) return false;
    *size = it->second.size;
    dropped = std::move(it->second.mapping);
    views_.erase(it);
    return true;
}

bool MappedViews::Find(const void* address, void** base, uint64_t* size) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto a = reinterpret_cast<uintptr_t>(address);
    auto it = views_.upper_bound(a);
    if (it == views_.begin()) return false;
    --it;
    if (a >= it->first + it->second.size) return false;
    *base = reinterpret_cast<void*>(it->first);
    *size = it->second.size;
    return true;
}

} // namespace win32
