#include "api/Messages.h"

#include "api/HostCallbacks.h"
#include "core/Snprintf.h"

#include <cstdarg>

namespace Gr {

void ReportMessage(GR_ENUM severity, GR_ENUM validationLevel, GR_BASE_OBJECT source, uint32_t code, const char* format,
                   ...) {
    GR_DBG_MSG_CALLBACK callback = MessageCallback();
    if (callback == nullptr) {
        return;
    }
    char text[MessageBufferSize] = {};
    va_list args;
    va_start(args, format);
    // A cut text is still sent: the reporter ignores the -1.
    Platform::Vsnprintf(text, sizeof text, format, args);
    va_end(args);
    callback(severity, validationLevel, source, 0, code, text);
}

} // namespace Gr
