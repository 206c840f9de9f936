#pragma once
// The few C runtime extensions the product calls that the Linux C library
// spells differently or lacks.
#include "win32/base.h"

extern "C" {
// Case-insensitive comparisons, folding ASCII letters to lower case as the C
// locale does; other bytes (and UTF-16 units) compare by value. The sign of
// the result orders the strings as strcmp would order the folded ones.
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);
int _wcsicmp(const WCHAR* a, const WCHAR* b);
}
