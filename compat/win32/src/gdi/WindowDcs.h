#pragma once
// The device contexts of windows (GetDC of a window). Each window has one
// context while any GetDC of it is unreleased, as a class of its own
// context would, so a pixel format or stretch mode set on it holds until the
// last ReleaseDC. The handles are a range of their own, apart from the
// screen, display and memory contexts.
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "win32/base.h"

namespace win32::gdi {

class WindowDcs {
public:
    static WindowDcs& Instance();

    // The window's context, made at its first unreleased GetDC.
    HDC Get(HWND window);
    // False when the context is not the window's.
    bool Release(HWND window, HDC dc);
    // The window a context draws into; false for any other handle.
    bool WindowOf(HDC dc, HWND* window);
    // The context's stretch mode, replaced by mode; false for another handle.
    bool SwapStretchMode(HDC dc, int mode, int* previous);

private:
    struct Context {
        HWND window;
        uint32_t uses;
        int stretchMode;
    };
    std::mutex lock_;
    std::unordered_map<uintptr_t, Context> contexts_;
    std::unordered_map<uintptr_t, uintptr_t> byWindow_;
    uintptr_t next_ = 0;
};

} // namespace win32::gdi
