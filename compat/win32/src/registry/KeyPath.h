#pragma once
// Subkey paths as callers write them: names separated by backslashes.
#include <string>
#include <string_view>
#include <vector>

#include "win32/base.h"

namespace win32::registry {

constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxKeyDepth = 512;

// Splits `path` into key names. An empty path names the key itself; a
// trailing backslash is tolerated. A leading backslash or an empty name in
// the middle is ERROR_BAD_PATHNAME, an over-long name ERROR_INVALID_PARAMETER.
LONG SplitKeyPath(std::u16string_view path, std::vector<std::u16string>* names);

} // namespace win32::registry
