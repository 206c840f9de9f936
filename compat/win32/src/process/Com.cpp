// COM initialisation bookkeeping per thread: the concurrency model chosen by
// the first call sticks until the matching last uninitialise.
#include <cstdlib>

#include "win32/process.h"

namespace {
thread_local int t_initCount = 0;
thread_local DWORD t_model = 0;
constexpr DWORD kModelMask = COINIT_APARTMENTTHREADED;
}  // namespace

extern "C" {

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD coInit) {
  DWORD model = coInit & kModelMask;
  if (t_initCount > 0) {
    if (model != t_model) return RPC_E_CHANGED_MODE;
    ++t_initCount;
    return S_FALSE;
  }
  t_model = model;
  t_initCount = 1;
  return S_OK;
}

HRESULT WINAPI CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void WINAPI CoUninitialize(void) {
  if (t_initCount > 0) --t_initCount;
}

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }
void WINAPI CoTaskMemFree(LPVOID pv) { std::free(pv); }

}  // extern "C"
