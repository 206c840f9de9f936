#pragma once
// Media Foundation as the settings application uses it: an attribute store
// (MFCreateAttributes, from "mfplat.dll") and the enumeration of video
// capture sources (MFEnumDeviceSources, from "mf.dll"), both loaded by name
// at run time. The sources are the cameras of machine.json:
//
//   "cameras": [{"name": "Valtor Cam", "symbolicLink": "\\\\?\\usb#vid_1"}]
//
// none when the member is missing. A source's friendly name and symbolic
// link are its attributes; activating one is not supported here.
#include "win32/base.h"
#include "win32/errors.h"
#include "win32/process.h"

#ifndef E_NOT_SUFFICIENT_BUFFER
#define E_NOT_SUFFICIENT_BUFFER ((HRESULT)0x8007007A)
#endif
#define MF_E_ATTRIBUTENOTFOUND ((HRESULT)0xC00D36E6)
#define MF_E_INVALIDTYPE ((HRESULT)0xC00D36B4)
#define MF_E_NOT_AVAILABLE ((HRESULT)0xC00D36C3)

extern "C" {
extern const GUID MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE;
extern const GUID MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID;
extern const GUID MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME;
extern const GUID MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK;
extern const IID IID_IMFAttributes;
extern const IID IID_IMFActivate;
}

// A store of GUID-keyed values; GUID and text values are what it holds.
struct IMFAttributes : IUnknown {
    virtual HRESULT WINAPI GetGUID(REFGUID key, GUID* value) = 0;
    virtual HRESULT WINAPI SetGUID(REFGUID key, REFGUID value) = 0;
    // The text's length in characters, without its terminator.
    virtual HRESULT WINAPI GetStringLength(REFGUID key, UINT32* length) = 0;
    // Into a buffer of `size` characters with the terminator;
    // E_NOT_SUFFICIENT_BUFFER when it does not fit.
    virtual HRESULT WINAPI GetString(REFGUID key, LPWSTR value, UINT32 size, UINT32* length) = 0;
    // A CoTaskMemAlloc copy the caller frees.
    virtual HRESULT WINAPI GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) = 0;
    virtual HRESULT WINAPI SetString(REFGUID key, LPCWSTR value) = 0;
    virtual HRESULT WINAPI GetCount(UINT32* count) = 0;
};

struct IMFActivate : IMFAttributes {
    virtual HRESULT WINAPI ActivateObject(REFIID riid, void** object) = 0;
    virtual HRESULT WINAPI ShutdownObject() = 0;
    virtual HRESULT WINAPI DetachObject() = 0;
};

typedef HRESULT(WINAPI* PFN_MFCreateAttributes)(IMFAttributes** attributes, UINT32 initialSize);
// The sources in a CoTaskMemAlloc array the caller frees after releasing
// each; `attributes` must name the video capture type.
typedef HRESULT(WINAPI* PFN_MFEnumDeviceSources)(IMFAttributes* attributes, IMFActivate*** sources, UINT32* count);
