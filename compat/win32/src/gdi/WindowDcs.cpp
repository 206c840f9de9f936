#include "gdi/WindowDcs.h"

namespace win32::gdi {

namespace {

constexpr uintptr_t kWindowDcBase = 0x5F000000;
constexpr uintptr_t kRange = 0x00FFFFFF;
// A fresh context stretches as BLACKONWHITE does.
constexpr int kDefaultStretchMode = 1;

} // namespace

WindowDcs& WindowDcs::Instance() {
    // Never destroyed: a module may release its contexts from an exit handler.
    static auto* dcs = new WindowDcs;
    return *dcs;
}

HDC WindowDcs::Get(HWND window) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto key = reinterpret_cast<uintptr_t>(window);
    auto known = byWindow_.find(key);
    if (known != byWindow_.end()) {
        ++contexts_[known->second].uses;
        return reinterpret_cast<HDC>(known->second);
    }
    uintptr_t h = 0;
    do h = kWindowDcBase + (next_++ % kRange);
    while (contexts_.count(h));
    contexts_[h] = Context{window, 1, kDefaultStretchMode};
    byWindow_[key] = h;
    return reinterpret_cast<HDC>(h);
}

bool WindowDcs::Release(HWND window, HDC dc) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = contexts_.find(reinterpret_cast<uintptr_t>(dc));
    if (it == contexts_.end() || it->second.window != window) return false;
    if (--it->second.uses == 0) {
        byWindow_.erase(reinterpret_cast<uintptr_t>(window));
        contexts_.erase(it);
    }
    return true;
}

bool WindowDcs::WindowOf(HDC dc, HWND* window) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = contexts_.find(reinterpret_cast<uintptr_t>(dc));
    if (it == contexts_.end()) return false;
    *window = it->second.window;
    return true;
}

bool WindowDcs::SwapStretchMode(HDC dc, int mode, int* previous) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = contexts_.find(reinterpret_cast<uintptr_t>(dc));
    if (it == contexts_.end()) return false;
    *previous = it->second.stretchMode;
    it->second.stretchMode = mode;
    return true;
}

} // namespace win32::gdi
