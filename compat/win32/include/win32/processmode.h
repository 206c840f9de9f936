#pragma once
// Process-wide modes: which faults show a dialog box (the error mode) and
// the scheduling class of a process.
#include "win32/base.h"
#include "win32/process.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004
#define SEM_NOOPENFILEERRORBOX 0x8000

// Sets the process's error mode and answers the one before. No dialog box is
// ever shown here, but callers read the mode back.
UINT WINAPI SetErrorMode(UINT uMode);
UINT WINAPI GetErrorMode(void);

// The other classes are creation flags too (win32/process.h).
#define REALTIME_PRIORITY_CLASS 0x00000100u

// The classes map onto the process's nice value. Raising a process above
// normal needs a right ordinary users lack here; as on Windows, where a
// realtime request without the privilege is quietly lowered, the class asked
// for is kept and reported while the scheduler keeps what it allows.
// Only the calling process and processes opened with OpenProcess are known;
// anything else fails with ERROR_INVALID_HANDLE.
BOOL WINAPI SetPriorityClass(HANDLE hProcess, DWORD dwPriorityClass);
DWORD WINAPI GetPriorityClass(HANDLE hProcess);

// Both sizes (SIZE_T)-1 ask for the working set to be trimmed: the heap
// hands its free pages back to the system. Other sizes are kept as limits
// that nothing enforces; a minimum above the maximum is refused.
BOOL WINAPI SetProcessWorkingSetSize(HANDLE hProcess, SIZE_T dwMinimumWorkingSetSize, SIZE_T dwMaximumWorkingSetSize);

#ifdef __cplusplus
}
#endif
