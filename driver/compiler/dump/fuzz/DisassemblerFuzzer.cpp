// Machine-code words through the listing printer and so through every
// generation's disassembler. The first byte picks the compiler's chip family
// (and with it one of the five back-ends), the second the shader type (as a
// signed byte, -1 meaning none), the rest are the code bytes as the driver
// hands them over. Any word stream must list or be refused, never crash or
// read outside the code.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Kel40Disassembler.h"

namespace {

size_t g_printed = 0;

void Count(void*, const char*, const char* format, va_list args) {
    char line[256];
    const int n = std::vsnprintf(line, sizeof(line), format, args);
    if (n > 0) g_printed += static_cast<size_t>(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t family = data[0] % 10;
    const int shaderType = static_cast<int8_t>(data[1]);
    // Exactly sized, so that the address sanitizer sees any read past the end.
    const size_t length = size - 2;
    auto* code = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    if (length) std::memcpy(code, data + 2, length);
    sc::PrintCallbackFn callback = Count;
    sc::Kel40Disassembler listing(&callback, nullptr, family, shaderType);
    g_printed = 0;
    const bool listed = listing.DisassembleToListing(code, static_cast<uint32_t>(length), "fuzz");
    std::free(code);
    if (listed && g_printed == 0) {
        std::fprintf(stderr, "a listing was reported but nothing printed\n");
        std::abort();
    }
    return 0;
}
