#pragma once
// What this process keeps of its own windows and classes beyond the shared
// directory: window procedures, extra bytes, user data, the owning queue.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win32/window.h"

namespace win32::window {

class ThreadQueue;
struct ForeignWindow;

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    // Registered through the narrow calls: the procedure of every window of
    // the class gets the text of its messages narrow (UTF-8).
    bool ansi = false;
    std::atomic<int> windows{0};
};

struct LocalWindow {
    uint32_t handle = 0;
    uint32_t ownerTid = 0;
    std::shared_ptr<ThreadQueue> queue;
    std::shared_ptr<WindowClass> cls;
    std::atomic<WNDPROC> proc{nullptr};
    std::atomic<LONG_PTR> userData{0};
    std::atomic<LONG_PTR> id{0};
    HINSTANCE instance = nullptr;
    std::mutex extraMu;
    std::vector<uint8_t> extra;
    std::shared_ptr<ForeignWindow> foreign;
    // What WM_SETICON gave the window.
    std::atomic<HICON> iconSmall{nullptr};
    std::atomic<HICON> iconBig{nullptr};
    // Gone: no message reaches it any more.
    std::atomic<bool> destroying{false};
    // DestroyWindow has begun (owner thread only): WM_DESTROY may still send.
    bool inDestroy = false;
};

} // namespace win32::window
