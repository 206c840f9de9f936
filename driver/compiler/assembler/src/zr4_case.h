// Case-insensitive comparison of names, written here so that the assembler
// needs no platform header (strcasecmp is POSIX, _stricmp the CRT's).
#pragma once

namespace sc {

// Compares as strcasecmp does in the C locale: ASCII letters fold to lower
// case, every other byte compares as itself. Zero when the names are equal.
inline int zr4_compare_ignoring_case(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int x = static_cast<unsigned char>(*a);
        int y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y || x == 0) return x - y;
    }
}

} // namespace sc
