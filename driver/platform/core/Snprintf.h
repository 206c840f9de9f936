#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace Platform {

// Formats into a caller's buffer, cutting what does not fit. With a buffer:
// at most size - 1 characters and a terminating zero are written; the result
// is the number written when the whole text fit, -1 when it was cut or the
// format failed. Without a buffer nothing is written and the result is the
// length of the whole text. "%p" writes 16 upper-case hexadecimal digits.
int Vsnprintf(char* buffer, uint64_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
int Snprintf(char* buffer, uint64_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

} // namespace Platform
