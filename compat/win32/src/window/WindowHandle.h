#pragma once
// Conversions between HWND and the 32-bit values the directory keeps.
#include <cstdint>

#include "win32/window.h"

namespace win32::window {

inline uint32_t H(HWND hwnd) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)); }
inline HWND W(uint32_t handle) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle)); }

} // namespace win32::window
