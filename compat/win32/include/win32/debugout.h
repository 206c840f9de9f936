#pragma once
// Debugger output. There is no debugger to attach here, so the machine keeps
// what a debugger would have shown: every string sent by any process is
// appended as one line to debug/output.log under the machine root, prefixed
// with the sender's process id ("<pid>\t<text>").
#include "win32/base.h"

extern "C" {
void WINAPI OutputDebugStringW(LPCWSTR text);
void WINAPI OutputDebugStringA(LPCSTR text);
}
