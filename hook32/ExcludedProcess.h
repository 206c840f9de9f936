#pragma once
// Processes the hook stays out of, by their executable's full path.
#include <string_view>

namespace hook {

// Lower-cases the path; either path separator counts.
bool IsExcludedProcess(std::u16string_view executablePath);

} // namespace hook
