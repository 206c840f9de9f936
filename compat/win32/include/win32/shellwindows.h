#pragma once
// Windows found by place rather than by name: the shell's desktop window and
// the window under a point.
#include "win32/window.h"

extern "C" {
// The shell's desktop window: the topmost window of the class "Progman",
// null while no shell runs.
HWND WINAPI GetShellWindow(void);
// The topmost visible top-level window whose rectangle holds the point
// (left and top edges inside, right and bottom outside); the desktop window
// when none does.
HWND WINAPI WindowFromPoint(POINT point);
}
