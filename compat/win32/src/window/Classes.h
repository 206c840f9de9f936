#pragma once
// The window classes of this process.
#include <memory>

#include "window/LocalWindow.h"

namespace win32::window {

// The class a name (or class atom) refers to in this process.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name);
// RegisterClassExW, for a class of the wide or of the narrow calls.
ATOM RegisterWindowClass(const WNDCLASSEXW* wc, bool ansi);

} // namespace win32::window
