#pragma once
// Conversions between the platform's UTF-16 text (WCHAR), the C library's
// wide text (wchar_t, used by the printf-style log formats) and UTF-8.
#include <string>
#include <string_view>

namespace Utilities {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);
std::u16string WideToUtf16(std::wstring_view text);

} // namespace Utilities
