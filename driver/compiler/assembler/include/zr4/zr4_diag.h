// zr4's reports and its text output buffer.
#pragma once

#include <cstddef>

#include "zr4/zr4_context.h"

namespace sc {

// Thrown by zr4_error after the report is written; the outermost zr4 call
// catches it, so the failed operation goes no further.
struct zr4_abort {};

[[noreturn]] void zr4_error(zr4_context* ctx, const char* code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void zr4_warning(zr4_context* ctx, const char* code, const char* format, ...) __attribute__((format(printf, 3, 4)));
int record_position(zr4_context* ctx);
void check_warnings_as_errors(zr4_context* ctx);

void zr4_reserve_text(zr4_context* ctx, size_t n);
int zr4_print(zr4_context* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
void zr4_pad_to_column(zr4_context* ctx, size_t column);
void zr4_append_comment(zr4_context* ctx, const char* text, const char* prefix);
// Hands the buffer to the caller (never null) and leaves the context without one.
char* zr4_detach_text(zr4_context* ctx);

} // namespace sc
