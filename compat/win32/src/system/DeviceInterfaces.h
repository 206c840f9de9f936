#pragma once
// Device-interface sets of the setup interface.
#include <string>

#include "win32/system.h"

namespace win32::system {

// A set of the interfaces of one class (all classes with DIGCF_ALLCLASSES),
// for SetupDiGetClassDevs with DIGCF_DEVICEINTERFACE; INVALID_HANDLE_VALUE
// with ERROR_INVALID_PARAMETER when no class is named.
HDEVINFO OpenInterfaceSet(const GUID* interfaceClass, const std::string& enumerator, DWORD flags);

} // namespace win32::system
