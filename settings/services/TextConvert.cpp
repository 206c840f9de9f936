/*
 * Converts text between UTF-8, UTF-16 and wide strings of whole code points. The two Win32
 * conversions do the UTF-8 work, and the wide variants go through UTF-16, joining or splitting
 * surrogate pairs themselves.
 */
#include "TextConvert.h"

#include <windows.h>

namespace Utilities {

std::string Utf16ToUtf8(std::u16string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    // The first call only measures. As the length is passed explicitly, no terminating zero is
    // counted or written, and embedded zeros are converted like other characters. A failed
    // measurement gives 0 and so an empty result.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), n);
    return out;
}

// wchar_t holds whole code points on this platform; UTF-16 is the way
// between it and UTF-8.
std::u16string WideToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        const auto c = static_cast<char32_t>(w);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give 0xD83D and its low ten bits
            // 0x200 give 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            // Values above 0x10FFFF are no code points and become the replacement character.
            out += c < 0x10000 ? static_cast<char16_t>(c) : u'\uFFFD';
        }
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text) { return Utf16ToUtf8(WideToUtf16(text)); }

std::wstring Utf8ToWide(std::string_view text) {
    const std::u16string units = Utf8ToUtf16(text);
    std::wstring out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // The decoder pairs every surrogate it writes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) {
            // The reverse step: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // increment consumes the low half so that the loop does not emit it again.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        out += static_cast<wchar_t>(c);
    }
    return out;
}

} // namespace Utilities
