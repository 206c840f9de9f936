#pragma once
// New GUIDs and their registry-format text.
#include "win32/base.h"

extern "C" {

// A random (version 4) GUID; E_INVALIDARG without a record.
HRESULT WINAPI CoCreateGuid(GUID* pguid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case with its terminator;
// answers the characters written, terminator included (39), or 0 when the
// buffer holds fewer.
int WINAPI StringFromGUID2(REFGUID rguid, LPWSTR lpsz, int cchMax);

} // extern "C"
