#pragma once
// How the host answers its hotkey manager's questions about the rest of the
// host.
#include "core/HotKeyManager.h"

namespace Core {

HotKeyConditions HostHotKeyConditions();

} // namespace Core
