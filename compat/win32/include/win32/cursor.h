#pragma once
// Where the mouse cursor is: it starts at 0, 0 and follows the injected mouse
// input (absolute events set it, relative ones move it).
#include "win32/base.h"

extern "C" {
BOOL WINAPI GetCursorPos(LPPOINT point);
}
