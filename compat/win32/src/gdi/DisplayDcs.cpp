#include "gdi/DisplayDcs.h"

namespace win32::gdi {

namespace {

constexpr uintptr_t kDisplayDcBase = 0x5E000000;
constexpr uintptr_t kRange = 0x00FFFFFF;

} // namespace

DisplayDcs& DisplayDcs::Instance() {
    // Never destroyed: a module may delete its contexts from an exit handler.
    static auto* dcs = new DisplayDcs;
    return *dcs;
}

HDC DisplayDcs::Add(const std::string& gdiName) {
    std::lock_guard<std::mutex> guard(lock_);
    uintptr_t h = 0;
    do h = kDisplayDcBase + (next_++ % kRange);
    while (contexts_.count(h));
    contexts_[h] = gdiName;
    return reinterpret_cast<HDC>(h);
}

bool DisplayDcs::Delete(HDC dc) {
    std::lock_guard<std::mutex> guard(lock_);
    return contexts_.erase(reinterpret_cast<uintptr_t>(dc)) == 1;
}

bool DisplayDcs::NameOf(HDC dc, std::string* gdiName) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = contexts_.find(reinterpret_cast<uintptr_t>(dc));
    if (it == contexts_.end()) return false;
    *gdiName = it->second;
    return true;
}

} // namespace win32::gdi
