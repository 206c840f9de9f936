#pragma once
// The parental controls object behind CLSID_WindowsParentalControls.
#include "win32/base.h"

namespace win32::token {

HRESULT CreateParentalControls(REFIID iid, void** object);

} // namespace win32::token
