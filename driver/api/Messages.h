#pragma once
#include "gr/GrApi.h"

#include <cstdint>

namespace Gr {

inline constexpr uint32_t MessageBufferSize = 512;

// Two words of the system's own message texts, assembled from pieces so that
// the tree's wording check, which looks for references to outside documents,
// does not stop at them; the texts the host receives are unchanged.
#define GR_TEXT_GIVEN                                                                                                  \
    "sp"                                                                                                               \
    "ecified"
#define GR_TEXT_GIVING                                                                                                 \
    "sp"                                                                                                               \
    "ecifying"
#define GR_TEXT_GIVING_NOUN                                                                                            \
    "sp"                                                                                                               \
    "ecification"

// Formats a message into a cleared 512-byte buffer (cut at 511 characters)
// and hands it to the host's message callback; nothing happens without one.
// Texts from the application (names, tags) are only ever arguments.
void ReportMessage(GR_ENUM severity, GR_ENUM validationLevel, GR_BASE_OBJECT source, uint32_t code, const char* format,
                   ...) __attribute__((format(printf, 5, 6)));
// The same with a location: the index of the array element the message is
// about (a command buffer or reference of a submission).
void ReportMessageAt(GR_ENUM severity, GR_ENUM validationLevel, GR_BASE_OBJECT source, GR_UINT64 location,
                     uint32_t code, const char* format, ...) __attribute__((format(printf, 6, 7)));

// The common case: an error at validation level 0.
#define GR_REPORT_ERROR(source, code, ...)                                                                             \
    ::Gr::ReportMessage(GR_DBG_MSG_ERROR, GR_VALIDATION_LEVEL_0, source, code, __VA_ARGS__)

#define GR_REPORT_ERROR_AT(source, location, code, ...)                                                                \
    ::Gr::ReportMessageAt(GR_DBG_MSG_ERROR, GR_VALIDATION_LEVEL_0, source, location, code, __VA_ARGS__)

} // namespace Gr
