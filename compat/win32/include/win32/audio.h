#pragma once
// Audio endpoints in shared mode: the endpoint enumerator (a COM class), the
// endpoints with their friendly names, the audio client opened on an
// endpoint's mix format (capture, or loopback of a render endpoint) and its
// capture client. The endpoints are those of machine.json:
//
//   "audioEndpoints": [{"id": "render-0", "name": "Speakers", "flow": "render",
//                       "state": "active", "default": true, "sampleRate": 48000,
//                       "channels": 2, "bits": 32, "format": "float",
//                       "extensible": true, "channelMask": 3, "toneHz": 440}]
//
// "flow" is "render" or "capture"; "state" "active", "disabled", "notpresent"
// or "unplugged"; "format" "float" or "pcm"; "bits" 8, 16, 24 or 32. Without
// the key the machine has one render endpoint "Speakers (Valtor Audio)"
// (48 kHz stereo float, 440 Hz) and one capture endpoint "Microphone (Valtor
// Audio)" (48 kHz mono float, 880 Hz), both active and default.
//
// A started stream delivers a sine tone of the endpoint's "toneHz" (amplitude
// 0.25 of full scale) in real time: packets of one device period (10 ms),
// as many as the time since the start allows, with the performance-counter
// time of their first frame. A render endpoint's loopback hears that tone as
// if it were playing.
#include "win32/base.h"
#include "win32/process.h"

#define WAVE_FORMAT_PCM 0x0001
#define WAVE_FORMAT_IEEE_FLOAT 0x0003
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE

#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    union {
        WORD wValidBitsPerSample;
        WORD wSamplesPerBlock;
        WORD wReserved;
    } Samples;
    DWORD dwChannelMask;
    GUID SubFormat;
};
#pragma pack(pop)

extern "C" const GUID KSDATAFORMAT_SUBTYPE_PCM;
extern "C" const GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;

#define SPEAKER_FRONT_LEFT 0x1u
#define SPEAKER_FRONT_RIGHT 0x2u
#define SPEAKER_FRONT_CENTER 0x4u

enum EDataFlow { eRender = 0, eCapture = 1, eAll = 2 };
enum ERole { eConsole = 0, eMultimedia = 1, eCommunications = 2 };

#define DEVICE_STATE_ACTIVE 0x1u
#define DEVICE_STATE_DISABLED 0x2u
#define DEVICE_STATE_NOTPRESENT 0x4u
#define DEVICE_STATE_UNPLUGGED 0x8u
#define DEVICE_STATEMASK_ALL 0xFu

#define STGM_READ 0x0u

#define AUDCLNT_SHAREMODE_SHARED 0
#define AUDCLNT_STREAMFLAGS_LOOPBACK 0x00020000u
#define AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY 0x1u
#define AUDCLNT_BUFFERFLAGS_SILENT 0x2u
#define AUDCLNT_BUFFERFLAGS_TIMESTAMP_ERROR 0x4u

#define AUDCLNT_E_NOT_INITIALIZED ((HRESULT)0x88890001)
#define AUDCLNT_E_ALREADY_INITIALIZED ((HRESULT)0x88890002)
#define AUDCLNT_E_WRONG_ENDPOINT_TYPE ((HRESULT)0x88890003)
#define AUDCLNT_E_DEVICE_INVALIDATED ((HRESULT)0x88890004)
#define AUDCLNT_E_NOT_STOPPED ((HRESULT)0x88890005)
#define AUDCLNT_E_UNSUPPORTED_FORMAT ((HRESULT)0x88890008)
#define AUDCLNT_E_OUT_OF_ORDER ((HRESULT)0x88890007)
#define AUDCLNT_E_INVALID_SIZE ((HRESULT)0x88890009)
#define AUDCLNT_S_BUFFER_EMPTY ((HRESULT)0x08890001)
#define E_NOTFOUND ((HRESULT)0x80070490)

typedef int64_t REFERENCE_TIME;

struct PROPERTYKEY {
    GUID fmtid;
    DWORD pid;
};
typedef const PROPERTYKEY& REFPROPERTYKEY;
extern "C" const PROPERTYKEY PKEY_Device_FriendlyName;

#define VT_EMPTY 0
#define VT_LPWSTR 31
struct PROPVARIANT {
    WORD vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        LPWSTR pwszVal;
        uint32_t ulVal;
        uint8_t padding[16];
    };
};
extern "C" {
HRESULT WINAPI PropVariantClear(PROPVARIANT* pvar);
}
inline void PropVariantInit(PROPVARIANT* pvar) {
    for (size_t i = 0; i < sizeof *pvar; ++i) reinterpret_cast<uint8_t*>(pvar)[i] = 0;
}

struct IPropertyStore : IUnknown {
    virtual HRESULT WINAPI GetCount(DWORD* cProps) = 0;
    virtual HRESULT WINAPI GetAt(DWORD iProp, PROPERTYKEY* pkey) = 0;
    virtual HRESULT WINAPI GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) = 0;
    virtual HRESULT WINAPI SetValue(REFPROPERTYKEY key, const PROPVARIANT* propvar) = 0;
    virtual HRESULT WINAPI Commit() = 0;
};

struct IMMDevice : IUnknown {
    virtual HRESULT WINAPI Activate(REFIID iid, DWORD dwClsCtx, PROPVARIANT* pActivationParams, void** ppInterface) = 0;
    virtual HRESULT WINAPI OpenPropertyStore(DWORD stgmAccess, IPropertyStore** ppProperties) = 0;
    virtual HRESULT WINAPI GetId(LPWSTR* ppstrId) = 0;
    virtual HRESULT WINAPI GetState(DWORD* pdwState) = 0;
};

struct IMMDeviceCollection : IUnknown {
    virtual HRESULT WINAPI GetCount(UINT* pcDevices) = 0;
    virtual HRESULT WINAPI Item(UINT nDevice, IMMDevice** ppDevice) = 0;
};

struct IMMNotificationClient : IUnknown {
    virtual HRESULT WINAPI OnDeviceStateChanged(LPCWSTR pwstrDeviceId, DWORD dwNewState) = 0;
    virtual HRESULT WINAPI OnDeviceAdded(LPCWSTR pwstrDeviceId) = 0;
    virtual HRESULT WINAPI OnDeviceRemoved(LPCWSTR pwstrDeviceId) = 0;
    virtual HRESULT WINAPI OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR pwstrDefaultDeviceId) = 0;
    virtual HRESULT WINAPI OnPropertyValueChanged(LPCWSTR pwstrDeviceId, const PROPERTYKEY key) = 0;
};

struct IMMDeviceEnumerator : IUnknown {
    virtual HRESULT WINAPI EnumAudioEndpoints(EDataFlow dataFlow, DWORD dwStateMask,
                                              IMMDeviceCollection** ppDevices) = 0;
    virtual HRESULT WINAPI GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole role, IMMDevice** ppEndpoint) = 0;
    virtual HRESULT WINAPI GetDevice(LPCWSTR pwstrId, IMMDevice** ppDevice) = 0;
    virtual HRESULT WINAPI RegisterEndpointNotificationCallback(IMMNotificationClient* pClient) = 0;
    virtual HRESULT WINAPI UnregisterEndpointNotificationCallback(IMMNotificationClient* pClient) = 0;
};

struct IAudioClient : IUnknown {
    virtual HRESULT WINAPI Initialize(int ShareMode, DWORD StreamFlags, REFERENCE_TIME hnsBufferDuration,
                                      REFERENCE_TIME hnsPeriodicity, const WAVEFORMATEX* pFormat,
                                      const GUID* AudioSessionGuid) = 0;
    virtual HRESULT WINAPI GetBufferSize(UINT32* pNumBufferFrames) = 0;
    virtual HRESULT WINAPI GetStreamLatency(REFERENCE_TIME* phnsLatency) = 0;
    virtual HRESULT WINAPI GetCurrentPadding(UINT32* pNumPaddingFrames) = 0;
    virtual HRESULT WINAPI IsFormatSupported(int ShareMode, const WAVEFORMATEX* pFormat,
                                             WAVEFORMATEX** ppClosestMatch) = 0;
    virtual HRESULT WINAPI GetMixFormat(WAVEFORMATEX** ppDeviceFormat) = 0;
    virtual HRESULT WINAPI GetDevicePeriod(REFERENCE_TIME* phnsDefaultDevicePeriod,
                                           REFERENCE_TIME* phnsMinimumDevicePeriod) = 0;
    virtual HRESULT WINAPI Start() = 0;
    virtual HRESULT WINAPI Stop() = 0;
    virtual HRESULT WINAPI Reset() = 0;
    virtual HRESULT WINAPI SetEventHandle(HANDLE eventHandle) = 0;
    virtual HRESULT WINAPI GetService(REFIID riid, void** ppv) = 0;
};

struct IAudioCaptureClient : IUnknown {
    virtual HRESULT WINAPI GetBuffer(BYTE** ppData, UINT32* pNumFramesToRead, DWORD* pdwFlags,
                                     uint64_t* pu64DevicePosition, uint64_t* pu64QPCPosition) = 0;
    virtual HRESULT WINAPI ReleaseBuffer(UINT32 NumFramesRead) = 0;
    virtual HRESULT WINAPI GetNextPacketSize(UINT32* pNumFramesInNextPacket) = 0;
};

extern "C" const CLSID CLSID_MMDeviceEnumerator;
extern "C" const IID IID_IMMDeviceEnumerator;
extern "C" const IID IID_IMMNotificationClient;
extern "C" const IID IID_IAudioClient;
extern "C" const IID IID_IAudioCaptureClient;

extern "C" {
// Tells the notification clients registered in this process that an
// endpoint's state changed, as the audio service does from its own thread.
void WINAPI ValtorAudioEndpointStateChanged(LPCWSTR endpointId, DWORD newState);
}
