#pragma once
// Detour transactions. A transaction gathers attach and detach operations
// and applies all of them at commit, or none: an operation that fails makes
// the commit fail with its error and leave every function as it was.
//
//   PVOID real = DetourFindFunction("user32.dll", "GetRawInputData");
//   DetourTransactionBegin();
//   DetourUpdateThread(GetCurrentThread());
//   DetourAttach(&real, MyGetRawInputData);   // real becomes the way to the original
//   if (DetourTransactionCommit() != NO_ERROR) { ... nothing attached ... }
//
// Only functions with a patchable entry can be detoured: 5 spare bytes before
// the function and 2 at its start (patchable_function_entry(7, 5)). Attaching
// writes a jump to the replacement into the spare bytes and then, in one
// atomic store, a short jump to it at the entry, so a thread running the
// function meets either the old or the new code, never half of each.
#include "win32/base.h"
#include "win32/errors.h"

#ifndef ERROR_INVALID_BLOCK
#define ERROR_INVALID_BLOCK 9L
#endif
#ifndef ERROR_INVALID_OPERATION
#define ERROR_INVALID_OPERATION 4317L
#endif

extern "C" {
LONG WINAPI DetourTransactionBegin(void);
LONG WINAPI DetourTransactionAbort(void);
LONG WINAPI DetourTransactionCommit(void);
LONG WINAPI DetourUpdateThread(HANDLE hThread);
LONG WINAPI DetourAttach(PVOID* ppPointer, PVOID pDetour);
LONG WINAPI DetourDetach(PVOID* ppPointer, PVOID pDetour);
PVOID WINAPI DetourFindFunction(LPCSTR pszModule, LPCSTR pszFunction);
}
