/*
 * Converts between UTF-8 and UTF-16 with two calls each, one to size the result and one to fill
 * it.
 */
#include "WideText.h"

#include <windows.h>

namespace Core {

std::u16string ToWide(std::string_view s) {
    if (s.empty()) return {};
    const int length = static_cast<int>(s.size());
    // A null output buffer only asks for the size; since the input length is explicit, no
    // terminator is counted, so "abc" gives 3.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), length, nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), length, out.data(), n);
    return out;
}

std::string ToUtf8(std::u16string_view s) {
    if (s.empty()) return {};
    const int length = static_cast<int>(s.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.data(), length, out.data(), n, nullptr, nullptr);
    return out;
}

size_t WideLength(const char16_t* s) {
    if (!s) return 0;
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

} // namespace Core
