#pragma once
// The game record the host sends to the settings application with window-
// message data is the running-game record of the shared block: one layout
// of 1,072 bytes. Ids are -1 when unknown (the process id as 0xFFFFFFFF);
// desktopRect holds the desktop's width, height, left and top, in that
// order; inGame is the controller's and is never touched by the identity.
#include "core/DVRSharedMemory.h"

namespace Core {

using GameInfo = RunningGameRecord;

} // namespace Core
