#pragma once
#include "core/Result.h"
#include "gr/GrApi.h"

namespace Gr {

// The one conversion from platform results (-84 to 8) to API result codes.
// A value outside that range is a platform fault and answers
// GR_RESULT_ERROR_UNKNOWN rather than reading past the table.
GR_RESULT ConvertPlatformResult(Platform::Result result);

} // namespace Gr
