#pragma once
// The wait of WaitForSingleObject/WaitForMultipleObjects on resolved
// objects, following the protocol of Waitable.h. Returns WAIT_OBJECT_0 + i,
// WAIT_ABANDONED_0 + i, WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
#include <memory>
#include <vector>

#include "kernel/Waitable.h"
#include "win32/base.h"

namespace win32 {

DWORD WaitForObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD milliseconds);

} // namespace win32
