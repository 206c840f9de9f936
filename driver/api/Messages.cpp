/*
 * Formats driver messages and passes them to the host's callback. Both variadic entries collect
 * their arguments and hand them to one shared routine, which formats into a buffer on its own
 * stack, so the text lasts only as long as the callback runs.
 */
#include "api/Messages.h"

#include "api/HostCallbacks.h"
#include "core/Snprintf.h"

#include <cstdarg>

namespace Gr {

namespace {

void Report(GR_ENUM severity, GR_ENUM validationLevel, GR_BASE_OBJECT source, GR_UINT64 location, uint32_t code,
            const char* format, va_list args) {
    GR_DBG_MSG_CALLBACK callback = MessageCallback();
    // Tested before formatting, so a message costs next to nothing when no callback is set.
    if (callback == nullptr) {
        return;
    }
    char text[MessageBufferSize] = {};
    // A cut text is still sent: the reporter ignores the -1.
    Platform::Vsnprintf(text, sizeof text, format, args);
    callback(severity, validationLevel, source, location, code, text);
}

} // namespace

void ReportMessage(GR_ENUM severity, GR_ENUM validationLevel, GR_BASE_OBJECT source, uint32_t code, const char* format,
                   ...) {
    va_list args;
    va_start(args, format);
    // Messages about no particular array element carry location 0.
    Report(severity, validationLevel, source, 0, code, format, args);
    va_end(args);
}

void ReportMessageAt(GR_ENUM severity, GR_ENUM validationLevel, GR_BASE_OBJECT source, GR_UINT64 location,
                     uint32_t code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(severity, validationLevel, source, location, code, format, args);
    va_end(args);
}

} // namespace Gr
