// A library for the loading tests, loaded as "valtortestplain.dll": it links
// the layer (which has exports by ordinal) but has none of its own.
#include <windows.h>

extern "C" __attribute__((visibility("default"))) BOOL ValtorTestPlainIsWindow(HWND hwnd) { return IsWindow(hwnd); }
