#pragma once
// The few C runtime extensions the product calls that the Linux C library
// spells differently or lacks.
#include <cstdio>

#include "win32/base.h"

extern "C" {
// Case-insensitive comparisons, folding ASCII letters to lower case as the C
// locale does; other bytes (and UTF-16 units) compare by value. The sign of
// the result orders the strings as strcmp would order the folded ones.
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);
int _wcsicmp(const WCHAR* a, const WCHAR* b);

// Opens a file by a UTF-16 name. The mode is "r", "w" or "a", an optional
// "+", then any of "t" and "b" (the same here: lines end as written), "N"
// (not inherited by processes this one starts), and "x" after "w" (fail
// when the file exists). A file it creates is readable and writable by the
// user alone. Null with errno EINVAL for a null argument, an unknown mode or
// a name that is not UTF-16, else with the errno of the failed open. '\'
// separates as '/' does.
FILE* _wfopen(const WCHAR* filename, const WCHAR* mode);
}
