#pragma once
// Listings of compiled stages as text: the print callback the compiler's
// listing printers write through, into a buffer or only measuring. The
// compile context's listing operations use it; the code object's
// disassembly section holds their text.
#include <cstdarg>
#include <cstdint>

namespace Gr {

// Where the print callback writes: status 0 good, -1 a format failed (no
// more text is taken), -11 the text did not fit (counting goes on, so the
// length reaches the full size needed). A null buffer only measures.
struct ListingSink {
    int32_t status;
    char* buffer;
    uint64_t capacity;
    uint64_t length; // bytes produced so far, without the terminating zero
};

// In: the buffer's capacity in bytes; out: the bytes the text needs,
// its terminating zero included.
struct ListingRequest {
    uint64_t capacity;
    uint64_t needed;
};

// Appends the prefix and the formatted text to the sink (a ListingSink).
void ListingPrint(void* sink, const char* prefix, const char* format, va_list args);

} // namespace Gr
