// A library for the loading tests, loaded as "valtortestmod.dll".
extern "C" __attribute__((visibility("default"))) int ValtorTestModuleAnswer() { return 42; }

#include <windows.h>

namespace {
int WINAPI OrdinalSeven() { return 7; }
} // namespace

extern "C" __attribute__((visibility("default"))) const ValtorOrdinalExport ValtorOrdinalExports_valtortestmod[] = {
    {7, reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&OrdinalSeven))},
    {0, nullptr},
};
