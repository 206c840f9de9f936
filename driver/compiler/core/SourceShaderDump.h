#pragma once
// What the driver handed the compiler, printed for diagnostics: constants,
// their availability, option words and scheduling requests of a
// ShaderInput, through the client's print function.
#include "dump/PrintCallback.h"

#include <cstdint>

namespace sc {

struct ShaderInput;

// print(context, "", format, ...).
void PrintThroughCallback(void* context, PrintCallbackFn print, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// "name = [a, b, ...]\n" for the set bits of a 256-bit set; nothing when empty.
void PrintBitSet(void* context, PrintCallbackFn print, const char* name, const uint32_t set[8]);
// Nothing when the print function or the input is null.
void DumpSourceShaderState(void* context, const ShaderInput* input, PrintCallbackFn print);

} // namespace sc
