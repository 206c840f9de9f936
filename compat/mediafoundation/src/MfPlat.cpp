// mfplat.dll: the attribute store.
#include "AttributeStore.h"
#include "FramePattern.h"

// The size hint is ignored.
extern "C" __attribute__((visibility("default"))) HRESULT WINAPI MFCreateAttributes(IMFAttributes** attributes,
                                                                                    UINT32 /*initialSize*/) {
    if (!attributes) return E_POINTER;
    *attributes = mediafoundation::NewAttributes();
    return *attributes ? S_OK : E_OUTOFMEMORY;
}

extern "C" __attribute__((visibility("default"))) HRESULT WINAPI MFCreateMediaType(IMFMediaType** type) {
    if (!type) return E_POINTER;
    *type = mediafoundation::NewMediaType();
    return *type ? S_OK : E_OUTOFMEMORY;
}

// Nothing to start: the platform keeps no state between its objects.
extern "C" __attribute__((visibility("default"))) HRESULT WINAPI MFStartup(ULONG version, DWORD /*flags*/) {
    // The version must match exactly; a newer or older one is refused.
    return version == MF_VERSION ? S_OK : MF_E_NOT_AVAILABLE;
}

// Succeeds even without a matching MFStartup, since nothing is counted.
extern "C" __attribute__((visibility("default"))) HRESULT WINAPI MFShutdown() { return S_OK; }

extern "C" __attribute__((visibility("default"))) HRESULT WINAPI MFGetStrideForBitmapInfoHeader(DWORD format,
                                                                                                DWORD width,
                                                                                                LONG* stride) {
    if (!stride) return E_POINTER;
    const int64_t bytes = mediafoundation::RowBytes(format, width);
    // Compressed or unknown formats and a zero width give 0 bytes and are refused. The upper bound
    // keeps the cast to LONG in range: RGB32 at width 536870912 would need 2147483648 bytes. On
    // failure the caller's stride is left untouched.
    if (bytes <= 0 || bytes > 0x7fffffff) return MF_E_INVALIDMEDIATYPE;
    *stride = static_cast<LONG>(bytes);
    return S_OK;
}
