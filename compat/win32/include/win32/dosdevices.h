#pragma once
// Drive letters and the volume devices behind them. Names here are the
// host's paths, so the machine has no drive letters unless machine.json gives
// some, each with its device:
//   "volumes": {"C:": "\\Device\\HarddiskVolume1"}
// Processes have no device-form image paths either: QueryFullProcessImageNameW
// gives the same path for PROCESS_NAME_NATIVE as for 0.
#include "win32/base.h"
#include "win32/errors.h"

#define PROCESS_NAME_NATIVE 0x00000001u

extern "C" {
// The drive roots ("C:\", each ending in a zero, then one more zero) in
// letter order: the characters written without the last zero, or the size
// needed (with it) when the buffer is too small.
DWORD WINAPI GetLogicalDriveStringsW(DWORD nBufferLength, LPWSTR lpBuffer);
// The device behind a drive ("C:"), or every drive's name when the name is
// null; each string ends in a zero, then one more zero. The characters
// written, or 0: ERROR_FILE_NOT_FOUND for an unknown drive,
// ERROR_INSUFFICIENT_BUFFER when it does not fit.
DWORD WINAPI QueryDosDeviceW(LPCWSTR lpDeviceName, LPWSTR lpTargetPath, DWORD ucchMax);
}
