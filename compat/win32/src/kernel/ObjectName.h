#pragma once
// Names of kernel objects as the API takes them. One session exists, so the
// "Global\" and "Local\" namespaces are the same one; any other backslash
// names a directory that does not exist. Names are case-sensitive.
#include <string_view>

#include "win32/base.h"

namespace win32 {

// Sets *out to the name within the namespace (empty: unnamed object).
// Returns false with the last error set for a name that is too long
// (ERROR_FILENAME_EXCED_RANGE) or has a path (ERROR_PATH_NOT_FOUND).
bool ParseObjectName(LPCWSTR name, std::u16string_view* out);

} // namespace win32
