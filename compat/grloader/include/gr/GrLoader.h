#pragma once
// The loader's own controls, beside the API it exports: loading the driver,
// tearing it down, and reading the messages the driver reported.
#include "gr/GrApi.h"

extern "C" {

// One message of the driver's debug callback, as the loader recorded it.
struct GR_LOADER_MESSAGE {
    GR_ENUM severity;
    GR_ENUM validationLevel;
    GR_BASE_OBJECT srcObject;
    GR_UINT64 location;
    GR_ENUM msgCode;
    GR_CHAR text[512];
};

// Loads the driver ("qvxbrovel64.dll") and calls its IcdInit with the
// application record and the host callbacks; the loader puts its own message
// recorder in front of the host's message callback. pGpus holds
// GR_MAX_PHYSICAL_GPUS entries. Returns the driver's answer, or
// GR_RESULT_ERROR_UNAVAILABLE when the library or an export is missing.
GR_RESULT grLoaderInit(const GR_APPLICATION_INFO* pAppInfo, const GR_HOST_CALLBACKS* pCallbacks, GR_UINT32* pGpuCount,
                       GR_PHYSICAL_GPU* pGpus);

// The same with another driver library, named as the Windows layer names it.
GR_RESULT grLoaderInitDriver(const char* libraryName, const GR_APPLICATION_INFO* pAppInfo,
                             const GR_HOST_CALLBACKS* pCallbacks, GR_UINT32* pGpuCount, GR_PHYSICAL_GPU* pGpus);

// The interface version that the driver's IcdInit reported (0 before).
GR_UINT32 grLoaderInterfaceVersion(void);

// Process detach: the driver's DllMain tears it down and the library is
// released. When the loader leaves the process at its end, the driver is
// told the process is ending instead and tears nothing down.
void grLoaderShutdown(void);

// Hands the presentation path's callbacks and present records to the driver.
GR_RESULT grLoaderSetCallbackProcs(void* pHandleWord, const void* pProcs);
GR_RESULT grLoaderPresentBuffers(const void* pPresentRecord);

// The messages recorded since the last clear, oldest first.
GR_UINT32 grLoaderMessageCount(void);
GR_BOOL grLoaderGetMessage(GR_UINT32 index, GR_LOADER_MESSAGE* pMessage);
void grLoaderClearMessages(void);

} // extern "C"
