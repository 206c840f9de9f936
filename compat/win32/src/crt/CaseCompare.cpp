#include "win32/crt.h"

#include <cstdint>
#include <type_traits>

namespace {

// Only A-Z fold: the C locale knows no other letters, and a byte of a UTF-8
// sequence must never compare equal to another one.
template <typename Unit> unsigned Fold(Unit c) {
    unsigned u = static_cast<std::make_unsigned_t<Unit>>(c);
    return u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
}

template <typename Unit> int Compare(const Unit* a, const Unit* b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        unsigned x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

} // namespace

extern "C" int _stricmp(const char* a, const char* b) { return Compare(a, b, SIZE_MAX); }
extern "C" int _strnicmp(const char* a, const char* b, size_t count) { return Compare(a, b, count); }
extern "C" int _wcsicmp(const WCHAR* a, const WCHAR* b) { return Compare(a, b, SIZE_MAX); }
