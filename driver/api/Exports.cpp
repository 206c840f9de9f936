// The exports of qvxbrovel64, under the names the loader resolves.
#include "api/Entry.h"

// C linkage keeps the names unmangled, so a lookup by plain name finds them, and default
// visibility exports them even in a build that hides symbols.
#define GR_EXPORT extern "C" __attribute__((visibility("default")))

GR_EXPORT GR_RESULT IcdInit(const GR_APPLICATION_INFO* pAppInfo, const GR_HOST_CALLBACKS* pCallbacks,
                            GR_UINT32* pInterfaceVersion, const void* const** ppInstanceTable, GR_UINT32* pGpuCount,
                            GR_PHYSICAL_GPU* pGpus) {
    // The Gr:: qualifier is needed here: an unqualified call would name this export itself and
    // recurse without end.
    return Gr::IcdInit(pAppInfo, pCallbacks, pInterfaceVersion, ppInstanceTable, pGpuCount, pGpus);
}

GR_EXPORT GR_RESULT IcdSetCallbackProcs(void* pHandleWord, void* pReserved, const void* pProcs) {
    return Gr::IcdSetCallbackProcs(pHandleWord, pReserved, pProcs);
}

GR_EXPORT GR_RESULT IcdPresentBuffers(const void* pPresentRecord) { return Gr::IcdPresentBuffers(pPresentRecord); }

GR_EXPORT int DllMain(void* instance, uint32_t reason, void* reserved) {
    return Gr::DllMain(instance, reason, reserved);
}
