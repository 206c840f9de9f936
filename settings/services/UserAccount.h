#pragma once
// Facts of the user the process runs as, from its token and the system's
// parental controls.
#include <optional>

#include <windows.h>

namespace Core::UserAccount {

// Whether the process token lists the built-in Administrators group, in any
// state (also for deny only, as a non-elevated administrator has it); false
// when the token or its groups cannot be read.
bool HasAdministratorsGroup();

// The restriction flags (WPCFLAG_*) of the current user's parental controls;
// nothing when the controls or the user's settings cannot be had.
std::optional<DWORD> ParentalRestrictions();

} // namespace Core::UserAccount
