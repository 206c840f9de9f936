#pragma once
// The narrow (ANSI, here UTF-8) side of windows: text copied into narrow
// buffers, and the text messages of a narrow window procedure.
#include <string>

#include "win32/window.h"

namespace win32::window {

// Copies as much of `text` as fits in `size` bytes with a terminator,
// never a part of a character; the bytes copied, terminator excluded.
int CopyNarrow(const std::string& text, LPSTR buffer, int size);

// Calls a narrow procedure with a message in its wide form: the text of
// WM_SETTEXT, WM_GETTEXT, WM_NCCREATE and WM_CREATE is handed over narrow
// and read back wide; other messages pass as they are.
LRESULT CallNarrowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace win32::window
