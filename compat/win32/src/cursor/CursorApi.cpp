// The cursor position from the machine-wide injected mouse input, and the
// threads' cursor display counts.
#include "win32/cursor.h"
#include "win32/errors.h"
#include "win32/inject.h"

// Folds the mouse events into one position, starting from a read cursor of 0 on each call:
// absolute (100, 50) followed by relative (5, -3) gives (105, 47).
extern "C" BOOL WINAPI GetCursorPos(LPPOINT point) {
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LONG x = 0, y = 0;
    ULONGLONG cursor = 0;
    ValtorInputEvent e;
    while (ValtorReadInjectedInput(&cursor, &e, 0)) {
        if (e.kind != VALTOR_INPUT_MOUSE) continue;
        if (e.flags & VALTOR_MOUSE_ABSOLUTE) {
            x = e.x;
            y = e.y;
        } else {
            x += e.x;
            y += e.y;
        }
    }
    point->x = x;
    point->y = y;
    return TRUE;
}

// The count belongs to the calling thread and the value after the change is returned, so a
// thread's first hide yields -1.
extern "C" int WINAPI ShowCursor(BOOL show) {
    thread_local int count = 0;
    count += show ? 1 : -1;
    return count;
}
