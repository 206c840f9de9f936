#pragma once
// Media Foundation, bound at run time: the three libraries are loaded by
// name on first use and the outcome is kept, so a system without them lists
// no camera and every camera operation answers E_FAIL.
#include "mediafoundation/mfapi.h"

namespace Devices {

struct MediaFoundationApi {
    PFN_MFStartup startup = nullptr;
    PFN_MFShutdown shutdown = nullptr;
    PFN_MFCreateAttributes createAttributes = nullptr;
    PFN_MFGetStrideForBitmapInfoHeader strideForBitmap = nullptr;
    PFN_MFEnumDeviceSources enumDeviceSources = nullptr;
    PFN_MFCreateSourceReaderFromMediaSource createSourceReader = nullptr;
};

// The bound functions, or null when a library or a function is missing.
const MediaFoundationApi* LoadMediaFoundation();

} // namespace Devices
