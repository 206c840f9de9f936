/*
 * Formats text through the C library's vsnprintf after rewriting any bare "%p", and folds cut text
 * and failure into one result, -1.
 */
#include "core/Snprintf.h"

#include <cstdio>
#include <string>

namespace Platform {

namespace {

// The C library writes "%p" in its own style; the driver's texts want the
// pointer as 16 upper-case digits, so a bare "%p" becomes "%016lX".
bool RewritePointers(const char* format, std::string* out) {
    bool changed = false;
    for (const char* p = format; *p != '\0'; ++p) {
        // Taking "%%" as a pair keeps its second percent from starting a conversion: "%%p" stays a
        // literal percent and a p.
        if (p[0] == '%' && p[1] == '%') {
            out->append("%%");
            ++p;
        } else if (p[0] == '%' && p[1] == 'p') {
            out->append("%016lX");
            ++p;
            changed = true;
        } else {
            out->push_back(*p);
        }
    }
    return changed;
}

} // namespace

int Vsnprintf(char* buffer, uint64_t size, const char* format, va_list args) {
    if (format == nullptr) {
        return -1;
    }
    std::string rewritten;
    const char* used = format;
    if (RewritePointers(format, &rewritten)) {
        used = rewritten.c_str();
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (buffer == nullptr) {
        // This consumes args, so a caller that measures first needs a va_copy for the writing
        // call.
        const int n = std::vsnprintf(nullptr, 0, used, args);
        return n < 0 ? -1 : n;
    }
    if (size == 0) {
        return -1;
    }
    const int n = std::vsnprintf(buffer, size, used, args);
#pragma GCC diagnostic pop
    if (n < 0) {
        buffer[0] = '\0';
        return -1;
    }
    // n is the full length without the terminator: with size 8, 7 characters fit and return 7,
    // while 8 are cut to 7 and return -1.
    return static_cast<uint64_t>(n) >= size ? -1 : n;
}

int Snprintf(char* buffer, uint64_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = Vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

} // namespace Platform
