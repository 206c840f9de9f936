#pragma once
// Syntax check of a security descriptor string: "O:" owner, "G:" group,
// "D:" and "S:" lists of (type;flags;rights;object;inherit;sid) entries.
#include <string_view>

namespace win32 {

struct SddlSummary {
    bool hasDacl = false;
    bool daclProtected = false;
    bool hasSacl = false;
};

// False if the string is not well formed.
bool ParseSddl(std::u16string_view sddl, SddlSummary* summary);

} // namespace win32
