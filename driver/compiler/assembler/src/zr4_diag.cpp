/*
 * Writes zr4's errors and warnings to stderr and builds listing text in a growing buffer held by
 * the context. Reports take their location from the live source position or from a recorded one;
 * zr4_error then throws, while zr4_warning counts and returns. Text functions reserve space,
 * append at text_length and keep column in step, until zr4_detach_text passes the buffer to the
 * caller.
 */
#include "zr4/zr4_diag.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zr4/zr4_names.h"

namespace sc {

namespace {

void write_report(zr4_context* ctx, const char* kind, const char* code, const char* format, va_list args) {
    // Pushes out pending standard output first, so earlier text appears before the report when
    // both streams share a destination.
    fflush(stdout);
    if (ctx->report_prefix) fputs(ctx->report_prefix, stderr);
    if (ctx->reading_source) {
        // ctx->line counts from zero, so 9 is shown as 10. Recorded positions already include the
        // added one and are printed unchanged below.
        fprintf(stderr, "*%s,%s (%s:%d): ", kind, code, ctx->file_name, ctx->line + 1);
    } else if (ctx->cited_position < 0 || static_cast<uint32_t>(ctx->cited_position) >= ctx->position_count) {
        fprintf(stderr, "*%s,%s: ", kind, code);
    } else {
        const zr4_position& p = ctx->positions[ctx->cited_position];
        fprintf(stderr, "*%s,%s (%s:%d): ", kind, code, p.file, p.line);
    }
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
}

} // namespace

void zr4_error(zr4_context* ctx, const char* code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_report(ctx, "E", code, format, args);
    va_end(args);
    throw zr4_abort{};
}

void zr4_warning(zr4_context* ctx, const char* code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_report(ctx, "W", code, format, args);
    va_end(args);
    ctx->warning_count++;
}

// Returns an index into positions that can later serve as cited_position, or -1 when no source is
// being read.
int record_position(zr4_context* ctx) {
    zr4_name* file = zr4_name_lookup(&ctx->file_names, ctx->file_name, 0, 1);
    if (!ctx->reading_source) return -1;
    int line = ctx->line + 1;
    if (ctx->position_count > 0) {
        const zr4_position& last = ctx->positions[ctx->position_count - 1];
        // File names are compared by pointer, which relies on the lookup giving the same stored
        // name for equal text. Only the latest entry is checked, so going back to an earlier line
        // adds a new one.
        if (last.file == file->name && last.line == line) return static_cast<int>(ctx->position_count - 1);
    }
    // Capacity grows 256, 512, 1024 and so on. Growth may move the array, so positions are handed
    // out as indices and not as pointers.
    if (ctx->position_count == ctx->position_capacity) {
        uint32_t cap = ctx->position_capacity ? ctx->position_capacity * 2 : 256;
        ctx->positions = static_cast<zr4_position*>(realloc(ctx->positions, cap * sizeof(zr4_position)));
        ctx->position_capacity = cap;
    }
    ctx->positions[ctx->position_count] = {file->name, line};
    return static_cast<int>(ctx->position_count++);
}

void check_warnings_as_errors(zr4_context* ctx) {
    // Does nothing when no warning was counted; otherwise it throws through zr4_error.
    if (ctx->warnings_as_errors && ctx->warning_count)
        zr4_error(ctx, "WERROR", "%d warning%s encountered - treating warnings as errors.\n",
                  static_cast<int>(ctx->warning_count), ctx->warning_count == 1 ? "" : "s");
}

// Makes room for n bytes after text_length, and callers must count the terminator in n. With 4090
// bytes used and n at 10, 4100 exceeds 4096 and the capacity doubles to 8192.
void zr4_reserve_text(zr4_context* ctx, size_t n) {
    if (ctx->text == nullptr) {
        ctx->text_capacity = 4096;
        ctx->text = static_cast<char*>(malloc(ctx->text_capacity));
        ctx->text[0] = '\0';
        ctx->text_length = 0;
        ctx->column = 0;
    }
    size_t cap = ctx->text_capacity;
    while (cap < ctx->text_length + n) cap *= 2;
    if (cap != ctx->text_capacity) {
        ctx->text = static_cast<char*>(realloc(ctx->text, cap));
        ctx->text_capacity = cap;
    }
}

int zr4_print(zr4_context* ctx, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return 0;
    }
    zr4_reserve_text(ctx, static_cast<size_t>(n) + 1);
    char* at = ctx->text + ctx->text_length;
    vsnprintf(at, static_cast<size_t>(n) + 1, format, again);
    va_end(again);
    ctx->text_length += static_cast<size_t>(n);
    // Column counts characters since the last newline: printing "ab\ncd" leaves it at 2.
    for (int i = 0; i < n; ++i) ctx->column = at[i] == '\n' ? 0 : ctx->column + 1;
    return n;
}

void zr4_pad_to_column(zr4_context* ctx, size_t column) {
    // Text already at or past the column still gets one space, so neighbouring fields stay
    // separated.
    size_t n = column > ctx->column ? column - ctx->column : 1;
    zr4_reserve_text(ctx, n + 1);
    memset(ctx->text + ctx->text_length, ' ', n);
    ctx->text_length += n;
    ctx->text[ctx->text_length] = '\0';
    ctx->column += n;
}

// Writes text as a comment, repeating prefix after each newline inside it, and ends the line. With
// prefix "  // ", the text "a\nb" becomes two comment lines.
void zr4_append_comment(zr4_context* ctx, const char* text, const char* prefix) {
    size_t newlines = 0;
    for (const char* p = text; *p; ++p) newlines += *p == '\n';
    const size_t prefix_len = strlen(prefix);
    zr4_reserve_text(ctx, 6 + strlen(text) + newlines * (prefix_len + 1) + prefix_len);
    char* out = ctx->text + ctx->text_length;
    memcpy(out, "  // ", 5);
    out += 5;
    for (const char* p = text; *p; ++p) {
        *out++ = *p;
        if (*p == '\n') {
            memcpy(out, prefix, prefix_len);
            out += prefix_len;
        }
    }
    *out++ = '\n';
    *out = '\0';
    ctx->text_length = static_cast<size_t>(out - ctx->text);
    ctx->column = 0;
}

char* zr4_detach_text(zr4_context* ctx) {
    // Forces an allocation when nothing was printed, so the caller gets an empty string to free.
    zr4_reserve_text(ctx, 1);
    char* text = ctx->text;
    // Clearing the pointer makes the next reserve start a new buffer, leaving the caller's text
    // untouched.
    ctx->text = nullptr;
    ctx->text_length = ctx->text_capacity = ctx->column = 0;
    return text;
}

} // namespace sc
