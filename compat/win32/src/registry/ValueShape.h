#pragma once
// What RegGetValueW does to a stored value before handing it out: checks it
// against the caller's type filter, expands REG_EXPAND_SZ (unless told not
// to) and makes sure strings end with their terminators.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win32/base.h"

namespace win32::registry {

// Rejects flag combinations the platform rejects (ERROR_INVALID_PARAMETER).
LONG CheckGetValueFlags(DWORD flags);

// Reshapes `data` of `type` in place; `type` becomes the type reported to the
// caller (REG_SZ for an expanded REG_EXPAND_SZ). ERROR_UNSUPPORTED_TYPE when
// the filter excludes the type, ERROR_DATATYPE_MISMATCH when a DWORD or QWORD
// has the wrong size.
LONG ShapeValue(DWORD flags, DWORD* type, std::vector<uint8_t>* data);

// %NAME% references replaced by the environment's values; names compare
// without case, unknown names stay as written.

} // namespace win32::registry
