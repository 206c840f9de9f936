#pragma once
// Windows of other toolkits registered with the layer (see
// win32/foreignwindow.h): their messages and requests run on one thread of
// the layer per process.
#include <cstdint>
#include <mutex>

#include "win32/foreignwindow.h"

namespace win32::window {

// Posted to a foreign window to hand a show, restore, foreground or close
// request to its toolkit; wParam is the ValtorForeignRequest.
constexpr UINT kForeignRequestMessage = 0x03F0;

struct ForeignWindow {
    ValtorForeignRequestProc onRequest = nullptr;
    ValtorForeignMessageProc onMessage = nullptr;
    void* context = nullptr;
    // Held while a callback runs; unregistering waits for it.
    std::recursive_mutex callbackMu;
    bool closed = false;
};

// Asks a foreign window (of any process) to carry out a request.
void RequestForeign(uint32_t hwnd, int request);
// Makes a window the foreground and tells the foreign windows on both sides
// (see win32/foreignwindow.h); `request` also asks a foreign new foreground
// to come forward.
void MoveForeground(uint32_t hwnd, bool request);
// Ends the process's foreign-window thread (at exit).
void StopForeignThread();

} // namespace win32::window
