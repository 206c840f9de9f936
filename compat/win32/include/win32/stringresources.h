#pragma once
// The string-table file a resource library is on this platform. A program
// loads it with LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE...)
// and reads its texts with LoadStringW; no code is run.
//
// Layout (little-endian): "VSTR", uint32 entry count, then per entry uint32
// string id, uint32 length in UTF-16 units, and that many UTF-16 units.
//
//   UINT ids[] = {101, 102};
//   LPCWSTR texts[] = {u"Recording started", u"Recording stopped"};
//   ValtorWriteStringTable(u"/folder/kinrecres_en_US.dll", ids, texts, 2);
#include "win32/base.h"

extern "C" {
// Writes the file atomically; FALSE with the system error when it cannot.
BOOL WINAPI ValtorWriteStringTable(LPCWSTR path, const UINT* ids, const LPCWSTR* texts, UINT count);
}
