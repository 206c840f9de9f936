#pragma once
// Media Foundation as the settings application and the recording host use
// it: an attribute store, media types and the stride helper ("mfplat.dll"),
// the enumeration of video capture sources ("mf.dll") and the source reader
// over one of them ("mfreadwrite.dll"), all loaded by name at run time. The
// sources are the cameras of machine.json:
//
//   "cameras": [{"name": "Valtor Cam", "symbolicLink": "\\\\?\\usb#vid_1",
//                "formats": ["YUY2", "RGB32"], "width": 640, "height": 480,
//                "fps": 30}]
//
// none when the member is missing; the formats default to RGB32 alone, the
// size to 640 x 480 at 30 frames a second. A camera's frames show a moving
// pattern: a pink field crossed by a white vertical bar that steps 8 pixels
// to the right each frame (MJPG frames are opaque bytes).
#include "win32/base.h"
#include "win32/errors.h"
#include "win32/process.h"

#ifndef E_NOT_SUFFICIENT_BUFFER
#define E_NOT_SUFFICIENT_BUFFER ((HRESULT)0x8007007A)
#endif
#define MF_E_ATTRIBUTENOTFOUND ((HRESULT)0xC00D36E6)
#define MF_E_INVALIDTYPE ((HRESULT)0xC00D36B4)
#define MF_E_NOT_AVAILABLE ((HRESULT)0xC00D36C3)
#define MF_E_NO_MORE_TYPES ((HRESULT)0xC00D36B9)
#define MF_E_INVALIDMEDIATYPE ((HRESULT)0xC00D36B4)
#define MF_E_INVALIDSTREAMNUMBER ((HRESULT)0xC00D36B3)
#define MF_E_SHUTDOWN ((HRESULT)0xC00D3E85)
#define MF_E_NOTACCEPTING ((HRESULT)0xC00D36B5)

#define MF_VERSION 0x20070
#define MFSTARTUP_FULL 0
#define MF_SOURCE_READER_FIRST_VIDEO_STREAM 0xFFFFFFFC
#define MF_SOURCE_READERF_ENDOFSTREAM 0x2

extern "C" {
extern const GUID MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE;
extern const GUID MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID;
extern const GUID MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME;
extern const GUID MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK;
extern const IID IID_IMFAttributes;
extern const IID IID_IMFActivate;
extern const IID IID_IMFMediaSource;
extern const IID IID_IMFMediaType;
extern const IID IID_IMFSample;
extern const IID IID_IMFSourceReaderCallback;
extern const IID IID_IMF2DBuffer;
// The reader's settings: the callback that makes reads asynchronous, and
// whether the reader may convert formats (here it never does).
extern const GUID MF_SOURCE_READER_ASYNC_CALLBACK;
extern const GUID MF_READWRITE_DISABLE_CONVERTERS;
// A media type's values: major type and subtype (GUIDs), frame size (width
// in the high 32 bits, height in the low), default stride (signed, stored as
// 32 bits), frame rate (numerator high, denominator low).
extern const GUID MF_MT_MAJOR_TYPE;
extern const GUID MF_MT_SUBTYPE;
extern const GUID MF_MT_FRAME_SIZE;
extern const GUID MF_MT_DEFAULT_STRIDE;
extern const GUID MF_MT_FRAME_RATE;
extern const GUID MFMediaType_Video;
// Video subtypes: the first 32 bits are the Direct3D 9 format code for the
// RGB ones and the four-character code for the rest.
extern const GUID MFVideoFormat_RGB32;
extern const GUID MFVideoFormat_RGB24;
extern const GUID MFVideoFormat_AYUV;
extern const GUID MFVideoFormat_YUY2;
extern const GUID MFVideoFormat_UYVY;
extern const GUID MFVideoFormat_NV12;
extern const GUID MFVideoFormat_MJPG;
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
    virtual HRESULT WINAPI GetUINT32(REFGUID key, UINT32* value) = 0;
    virtual HRESULT WINAPI SetUINT32(REFGUID key, UINT32 value) = 0;
    virtual HRESULT WINAPI GetUINT64(REFGUID key, UINT64* value) = 0;
    virtual HRESULT WINAPI SetUINT64(REFGUID key, UINT64 value) = 0;
    // An object value, handed out with a reference added and asked for `riid`.
    virtual HRESULT WINAPI GetUnknown(REFGUID key, REFIID riid, void** object) = 0;
    virtual HRESULT WINAPI SetUnknown(REFGUID key, IUnknown* object) = 0;
    // Copies every value into `destination`.
    virtual HRESULT WINAPI CopyAllItems(IMFAttributes* destination) = 0;
};

struct IMFMediaType : IMFAttributes {};

struct IMFActivate : IMFAttributes {
    virtual HRESULT WINAPI ActivateObject(REFIID riid, void** object) = 0;
    virtual HRESULT WINAPI ShutdownObject() = 0;
    virtual HRESULT WINAPI DetachObject() = 0;
};

// A camera's media source: its attributes carry the camera's name, link and
// offered formats, which the source reader reads.
struct IMFMediaSource : IMFAttributes {
    virtual HRESULT WINAPI Shutdown() = 0;
};

struct IMFMediaBuffer : IUnknown {
    virtual HRESULT WINAPI Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) = 0;
    virtual HRESULT WINAPI Unlock() = 0;
    virtual HRESULT WINAPI GetCurrentLength(DWORD* length) = 0;
    virtual HRESULT WINAPI SetCurrentLength(DWORD length) = 0;
    virtual HRESULT WINAPI GetMaxLength(DWORD* length) = 0;
};

struct IMF2DBuffer : IUnknown {
    virtual HRESULT WINAPI Lock2D(BYTE** scanline0, LONG* pitch) = 0;
    virtual HRESULT WINAPI Unlock2D() = 0;
};

struct IMFSample : IMFAttributes {
    virtual HRESULT WINAPI GetSampleTime(LONGLONG* time) = 0;
    virtual HRESULT WINAPI GetBufferCount(DWORD* count) = 0;
    virtual HRESULT WINAPI GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) = 0;
};

struct IMFMediaEvent;

struct IMFSourceReaderCallback : IUnknown {
    virtual HRESULT WINAPI OnReadSample(HRESULT status, DWORD streamIndex, DWORD streamFlags, LONGLONG timestamp,
                                        IMFSample* sample) = 0;
    virtual HRESULT WINAPI OnFlush(DWORD streamIndex) = 0;
    virtual HRESULT WINAPI OnEvent(DWORD streamIndex, IMFMediaEvent* event) = 0;
};

// Reads the one video stream (index 0 or MF_SOURCE_READER_FIRST_VIDEO_STREAM)
// of a camera. With an asynchronous callback, ReadSample answers at once and
// the sample comes to OnReadSample on the reader's own thread, paced to the
// camera's frame rate; releasing the reader stops it, and once the last
// reference is gone no callback is made any more (unless the release came
// from within the callback itself).
struct IMFSourceReader : IUnknown {
    virtual HRESULT WINAPI GetNativeMediaType(DWORD streamIndex, DWORD typeIndex, IMFMediaType** type) = 0;
    virtual HRESULT WINAPI GetCurrentMediaType(DWORD streamIndex, IMFMediaType** type) = 0;
    // Accepts a type whose subtype and frame size (when given) the camera offers.
    virtual HRESULT WINAPI SetCurrentMediaType(DWORD streamIndex, DWORD* reserved, IMFMediaType* type) = 0;
    // Synchronous without a callback (all out pointers required); else all null.
    virtual HRESULT WINAPI ReadSample(DWORD streamIndex, DWORD controlFlags, DWORD* actualStreamIndex,
                                      DWORD* streamFlags, LONGLONG* timestamp, IMFSample** sample) = 0;
};

typedef HRESULT(WINAPI* PFN_MFStartup)(ULONG version, DWORD flags);
typedef HRESULT(WINAPI* PFN_MFShutdown)();
typedef HRESULT(WINAPI* PFN_MFCreateMediaType)(IMFMediaType** type);
// Bytes per row of an image of `format` (a subtype's first 32 bits).
typedef HRESULT(WINAPI* PFN_MFGetStrideForBitmapInfoHeader)(DWORD format, DWORD width, LONG* stride);
typedef HRESULT(WINAPI* PFN_MFCreateSourceReaderFromMediaSource)(IMFMediaSource* source, IMFAttributes* attributes,
                                                                 IMFSourceReader** reader);
typedef HRESULT(WINAPI* PFN_MFCreateAttributes)(IMFAttributes** attributes, UINT32 initialSize);
// The sources in a CoTaskMemAlloc array the caller frees after releasing
// each; `attributes` must name the video capture type.
typedef HRESULT(WINAPI* PFN_MFEnumDeviceSources)(IMFAttributes* attributes, IMFActivate*** sources, UINT32* count);
