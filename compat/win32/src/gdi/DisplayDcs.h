#pragma once
// The display device contexts of the process (CreateDCA for a desktop's GDI
// name). Each remembers the desktop it was made for, so the kernel-mode
// graphics layer can open that desktop's adapter from it and GetDeviceCaps
// can describe it; the handles are a range of their own, apart from memory
// contexts and the screen context.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "win32/base.h"

namespace win32::gdi {

class DisplayDcs {
public:
    static DisplayDcs& Instance();

    HDC Add(const std::string& gdiName);
    bool Delete(HDC dc);
    // False when the handle is no open display context.
    bool NameOf(HDC dc, std::string* gdiName);

private:
    std::mutex lock_;
    std::unordered_map<uintptr_t, std::string> contexts_;
    uintptr_t next_ = 0;
};

} // namespace win32::gdi
