#pragma once
// Address space: VirtualAlloc reserves regions of the process's address
// space and commits pages inside them; VirtualFree decommits pages or
// releases a whole region. The page protections are those of win32/kernel.h.
#include "win32/base.h"
#include "win32/kernel.h"

// VirtualAlloc allocation types.
#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_TOP_DOWN 0x00100000u
// VirtualFree free types.
#define MEM_DECOMMIT 0x00004000u
#define MEM_RELEASE 0x00008000u

extern "C" {

LPVOID WINAPI VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect);
BOOL WINAPI VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);

} // extern "C"
