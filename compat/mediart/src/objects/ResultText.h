#pragma once
// The runtime's text of a result code, for log lines.
#include "nqs/MediaResult.h"

namespace mediart {

// Static text; "NQS_UNKNOWN_ERROR" for a code the runtime does not know.
const char16_t* ResultText(MediaResultCode result);

} // namespace mediart
