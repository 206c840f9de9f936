#pragma once
// UTF-16 <-> UTF-8 at the layer's edges: the API speaks WCHAR (char16_t),
// Linux speaks UTF-8 paths and names.
#include <string>
#include <string_view>

#include "win32/base.h"

namespace win32 {

// Ill-formed input becomes U+FFFD, as the code-page calls convert it.
std::u16string Widen(std::string_view utf8);
std::string Narrow(std::u16string_view utf16);
// Length of a zero-terminated WCHAR string; 0 for null.
size_t WLen(const WCHAR* s);
// View of a zero-terminated WCHAR string (empty for null).
std::u16string_view WView(const WCHAR* s);
// ASCII case folding, as the registry and window classes compare names.
std::u16string FoldCase(std::u16string_view s);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

} // namespace win32
