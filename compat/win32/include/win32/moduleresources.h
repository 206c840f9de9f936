#pragma once
// Resources of a module by type and name. A module's resources are the
// files "<type>-<name>.<type>" (the type lower-cased; a numeric name or
// type as its number) in the folder "<module file>.rsrc" beside it: the
// program's, a loaded library's or a library loaded as a data file. What
// FindResourceW finds stays readable until a data file is freed, and for the
// process's life otherwise; resources larger than 64 MiB are not resources.
//
//   HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(155), u"PNG");
//   const void* bytes = LockResource(LoadResource(module, found));
//   DWORD size = SizeofResource(module, found);
#include "win32/base.h"

extern "C" {

VALTOR_DECLARE_HANDLE(HRSRC);
typedef HANDLE HGLOBAL;

// Null with ERROR_RESOURCE_TYPE_NOT_FOUND when the module has no resource of
// the type, ERROR_RESOURCE_NAME_NOT_FOUND when it has none of the name.
HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
// Resources need no freeing: FALSE, as on the platform.
BOOL WINAPI FreeResource(HGLOBAL data);
}
