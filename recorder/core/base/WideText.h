#pragma once
// WCHAR is a 16-bit unit here; these convert at the edges where the host
// meets narrow text (log lines, file paths, printf-style formats).
#include <string>
#include <string_view>

namespace Core {

std::u16string ToWide(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);
// Length up to the first zero unit.
size_t WideLength(const char16_t* s);

} // namespace Core
