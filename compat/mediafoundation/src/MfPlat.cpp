// mfplat.dll: the attribute store.
#include "AttributeStore.h"

extern "C" __attribute__((visibility("default"))) HRESULT WINAPI MFCreateAttributes(IMFAttributes** attributes,
                                                                                    UINT32 /*initialSize*/) {
    if (!attributes) return E_POINTER;
    *attributes = mediafoundation::NewAttributes();
    return *attributes ? S_OK : E_OUTOFMEMORY;
}
