#include "core/Wide.h"

#include "core/Utf.h"

namespace win32 {

std::u16string Widen(std::string_view utf8) {
    std::u16string out;
    utf::DecodeUtf8(utf8, &out);
    return out;
}

std::string Narrow(std::u16string_view utf16) {
    std::string out;
    utf::EncodeUtf8(utf16, &out);
    return out;
}

size_t WLen(const WCHAR* s) {
    size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

std::u16string_view WView(const WCHAR* s) { return std::u16string_view(s ? s : u"", WLen(s)); }

std::u16string FoldCase(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace win32
