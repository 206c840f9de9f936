#pragma once
// One text the toolbar and the cards draw: the characters and the brush of
// their colour.
#include <algorithm>
#include <string>

#include "gfx/gdiplus.h"

struct ButtonText {
    static constexpr size_t kCapacity = 1024;

    char16_t text[kCapacity] = {};
    Gdiplus::SolidBrush brush{Gdiplus::Color(255, 255, 255, 255)};

    // Keeps at most kCapacity - 1 characters, terminated.
    void Set(const std::u16string& value);
};

inline void ButtonText::Set(const std::u16string& value) {
    const size_t n = std::min(value.size(), kCapacity - 1);
    std::copy(value.begin(), value.begin() + ptrdiff_t(n), text);
    text[n] = 0;
}
