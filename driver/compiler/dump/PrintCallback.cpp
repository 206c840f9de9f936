#include "PrintCallback.h"

namespace sc {

void InvokePrintCallback(void* handle, PrintCallbackFn* slot, const char* prefix, const char* format, ...) {
    // An empty slot is the client's way of asking for no text; a slot that
    // holds no function is treated the same rather than called.
    if (slot == nullptr || *slot == nullptr) return;
    va_list args;
    va_start(args, format);
    (*slot)(handle, prefix, format, args);
    va_end(args);
}

} // namespace sc
