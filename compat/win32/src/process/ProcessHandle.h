#pragma once
// Process objects behind the handles of CreateProcessW, OpenProcess and
// ShellExecuteExW: waitable, signalled when the process ends.
#include <cstdint>

#include "win32/base.h"

namespace win32 {

HANDLE MakeProcessHandle(uint32_t pid, uint64_t startTime, DWORD access);

} // namespace win32
