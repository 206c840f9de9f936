#pragma once
#include "gr/GrApi.h"

#include <cstdint>

namespace Gr {

// The driver's exports; the shared library exports them under their own names.
GR_RESULT IcdInit(const GR_APPLICATION_INFO* pAppInfo, const GR_HOST_CALLBACKS* pCallbacks,
                  GR_UINT32* pInterfaceVersion, const void* const** ppInstanceTable, GR_UINT32* pGpuCount,
                  GR_PHYSICAL_GPU* pGpus);
GR_RESULT IcdSetCallbackProcs(void* pHandleWord, void* pReserved, const void* pProcs);
GR_RESULT IcdPresentBuffers(const void* pPresentRecord);
int DllMain(void* instance, uint32_t reason, void* reserved);

// Registers the layers this driver holds with the platform library; runs once
// before the first platform is made.
void RegisterLayers();

// The instance table.
const void* const* InstanceTable();

} // namespace Gr
