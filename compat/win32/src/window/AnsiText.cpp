#include "window/AnsiText.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Wide.h"

namespace win32::window {

int CopyNarrow(const std::string& text, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    // Back off to the start of a character.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

namespace {

std::string NarrowOrEmpty(LPCWSTR s) { return s ? Narrow(WView(s)) : std::string(); }

// A string or an atom, as class names may be.
struct NarrowName {
    std::string text;
    LPCSTR pointer;
    explicit NarrowName(LPCWSTR s)
        : text(s && !IS_INTRESOURCE(s) ? Narrow(WView(s)) : std::string()),
          pointer(IS_INTRESOURCE(s) ? reinterpret_cast<LPCSTR>(s) : text.c_str()) {}
};

} // namespace

LRESULT CallNarrowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETTEXT: {
        if (!lParam) break;
        const std::string text = NarrowOrEmpty(reinterpret_cast<LPCWSTR>(lParam));
        return proc(hwnd, msg, wParam, reinterpret_cast<LPARAM>(text.c_str()));
    }
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        if (!out || wParam == 0) break;
        // A UTF-16 unit takes at most three bytes.
        const size_t room = std::min<size_t>(wParam, 0x10000) * 3 + 1;
        std::vector<char> narrow(room, 0);
        const LRESULT got = proc(hwnd, msg, static_cast<WPARAM>(room), reinterpret_cast<LPARAM>(narrow.data()));
        const size_t bytes = std::min<size_t>(got > 0 ? static_cast<size_t>(got) : 0, room - 1);
        const std::u16string wide = Widen(std::string_view(narrow.data(), bytes));
        const size_t n = std::min(wide.size(), static_cast<size_t>(wParam - 1));
        std::memcpy(out, wide.data(), n * sizeof(WCHAR));
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_NCCREATE:
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (!cs) break;
        const NarrowName className(cs->lpszClass);
        const std::string windowName = NarrowOrEmpty(cs->lpszName);
        CREATESTRUCTA narrow{cs->lpCreateParams,
                             cs->hInstance,
                             cs->hMenu,
                             cs->hwndParent,
                             cs->cy,
                             cs->cx,
                             cs->y,
                             cs->x,
                             cs->style,
                             cs->lpszName ? windowName.c_str() : nullptr,
                             className.pointer,
                             cs->dwExStyle};
        return proc(hwnd, msg, wParam, reinterpret_cast<LPARAM>(&narrow));
    }
    default: break;
    }
    return proc(hwnd, msg, wParam, lParam);
}

} // namespace win32::window
