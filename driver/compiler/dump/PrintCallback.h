// The compiler client's print callback and the forwarder every printer uses.
#pragma once

#include <cstdarg>

namespace sc {

// (handle, prefix, format, arguments); its result is never used.
using PrintCallbackFn = void (*)(void* handle, const char* prefix, const char* format, va_list args);

// Calls the function held in the slot with the formatted message; nothing
// when the slot or the function in it is null.
void InvokePrintCallback(void* handle, PrintCallbackFn* slot, const char* prefix, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

} // namespace sc
