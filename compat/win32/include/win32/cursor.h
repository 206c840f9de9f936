#pragma once
// Where the mouse cursor is: it starts at 0, 0 and follows the injected mouse
// input (absolute events set it, relative ones move it).
#include "win32/base.h"

extern "C" {
BOOL WINAPI GetCursorPos(LPPOINT point);
// The calling thread's cursor display count, up by one for TRUE and down by
// one for FALSE; the cursor shows while it is 0 or more. Answers the new
// count (a mouse is installed, so a thread starts at 0).
int WINAPI ShowCursor(BOOL show);
}
