#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../system/MachineJsonFixture.h"
#include "win32/audio.h"
#include "win32/kernel.h"
#include "win32/thread.h"

namespace {

class AudioEndpoints : public systemtest::MachineJsonTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                   reinterpret_cast<void**>(&enumerator)),
                  S_OK);
    }
    void TearDown() override {
        if (enumerator) enumerator->Release();
        CoUninitialize();
        MachineJsonTest::TearDown();
    }
    static std::u16string NameOf(IMMDevice* device) {
        IPropertyStore* store = nullptr;
        if (device->OpenPropertyStore(STGM_READ, &store) != S_OK) return u"?";
        PROPVARIANT value;
        PropVariantInit(&value);
        std::u16string name = u"?";
        if (store->GetValue(PKEY_Device_FriendlyName, &value) == S_OK && value.vt == VT_LPWSTR) name = value.pwszVal;
        PropVariantClear(&value);
        store->Release();
        return name;
    }
    std::vector<std::u16string> Names(EDataFlow flow, DWORD mask) {
        std::vector<std::u16string> names;
        IMMDeviceCollection* all = nullptr;
        EXPECT_EQ(enumerator->EnumAudioEndpoints(flow, mask, &all), S_OK);
        if (!all) return names;
        UINT count = 0;
        all->GetCount(&count);
        for (UINT i = 0; i < count; ++i) {
            IMMDevice* d = nullptr;
            if (all->Item(i, &d) == S_OK) {
                names.push_back(NameOf(d));
                d->Release();
            }
        }
        all->Release();
        return names;
    }

    IMMDeviceEnumerator* enumerator = nullptr;
};

TEST_F(AudioEndpoints, TheMachinesEndpointsByFlowStateAndDefault) {
    Write(R"({"audioEndpoints": [
      {"id": "r0", "name": "Speakers", "flow": "render", "default": true},
      {"id": "r1", "name": "Headphones", "flow": "render", "state": "unplugged"},
      {"id": "c0", "name": "Desk Mic", "flow": "capture", "state": "disabled", "default": true},
      {"id": "c1", "name": "Webcam Mic", "flow": "capture"}]})");
    EXPECT_EQ(Names(eRender, DEVICE_STATE_ACTIVE), std::vector<std::u16string>{u"Speakers"});
    EXPECT_EQ(Names(eRender, DEVICE_STATEMASK_ALL), (std::vector<std::u16string>{u"Speakers", u"Headphones"}));
    EXPECT_EQ(Names(eCapture, DEVICE_STATE_ACTIVE), std::vector<std::u16string>{u"Webcam Mic"});
    EXPECT_EQ(Names(eAll, DEVICE_STATE_ACTIVE).size(), 2u);
    IMMDevice* device = nullptr;
    ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device), S_OK);
    EXPECT_EQ(NameOf(device), u"Speakers");
    device->Release();
    // The default capture endpoint is disabled: there is none.
    EXPECT_EQ(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &device), E_NOTFOUND);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(enumerator->EnumAudioEndpoints(eAll, 0x10, nullptr), E_POINTER);
    IMMDeviceCollection* none = nullptr;
    EXPECT_EQ(enumerator->EnumAudioEndpoints(eAll, 0x10, &none), E_INVALIDARG);
    // A disabled endpoint cannot be opened.
    ASSERT_EQ(enumerator->GetDevice(u"c0", &device), S_OK);
    IAudioClient* client = nullptr;
    EXPECT_EQ(device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)),
              AUDCLNT_E_DEVICE_INVALIDATED);
    device->Release();
}

// The loopback of the default speakers delivers the tone in 10 ms packets,
// as fast as real time and no faster, with consecutive positions.
TEST_F(AudioEndpoints, LoopbackDeliversTheToneInRealTime) {
    IMMDevice* device = nullptr;
    ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device), S_OK);
    IAudioClient* client = nullptr;
    ASSERT_EQ(device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)), S_OK);
    device->Release();
    WAVEFORMATEX* mix = nullptr;
    ASSERT_EQ(client->GetMixFormat(&mix), S_OK);
    ASSERT_EQ(mix->wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(mix->nChannels, 2);
    EXPECT_EQ(mix->nSamplesPerSec, 48000u);
    EXPECT_TRUE(reinterpret_cast<WAVEFORMATEXTENSIBLE*>(mix)->SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
    IAudioCaptureClient* capture = nullptr;
    EXPECT_EQ(client->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(&capture)),
              AUDCLNT_E_NOT_INITIALIZED);
    WAVEFORMATEX other = *mix;
    other.nSamplesPerSec = 44100;
    EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, 10000000, 0, &other, nullptr),
              AUDCLNT_E_UNSUPPORTED_FORMAT);
    ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, 10000000, 0, mix, nullptr),
              S_OK);
    EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, 10000000, 0, mix, nullptr),
              AUDCLNT_E_ALREADY_INITIALIZED);
    CoTaskMemFree(mix);
    REFERENCE_TIME period = 0;
    ASSERT_EQ(client->GetDevicePeriod(&period, nullptr), S_OK);
    EXPECT_EQ(period, 100000);
    ASSERT_EQ(client->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(&capture)), S_OK);
    UINT32 frames = 1;
    ASSERT_EQ(capture->GetNextPacketSize(&frames), S_OK);
    EXPECT_EQ(frames, 0u); // not started
    ASSERT_EQ(client->Start(), S_OK);
    EXPECT_EQ(client->Start(), AUDCLNT_E_NOT_STOPPED);
    LARGE_INTEGER start{}, end{}, frequency{};
    QueryPerformanceCounter(&start);
    uint64_t expected = 0, total = 0;
    double peak = 0;
    while (total < 48000 / 2) {
        capture->GetNextPacketSize(&frames);
        if (frames == 0) {
            Sleep(2);
            continue;
        }
        BYTE* data = nullptr;
        DWORD flags = 0;
        uint64_t position = 0, qpc = 0;
        ASSERT_EQ(capture->GetBuffer(&data, &frames, &flags, &position, &qpc), S_OK);
        EXPECT_EQ(frames, 480u);
        EXPECT_EQ(position, expected);
        BYTE* again = nullptr;
        UINT32 more = 0;
        EXPECT_EQ(capture->GetBuffer(&again, &more, &flags, nullptr, nullptr), AUDCLNT_E_OUT_OF_ORDER);
        const float* samples = reinterpret_cast<const float*>(data);
        for (UINT32 i = 0; i < 480 * 2; ++i) peak = std::max(peak, std::fabs(static_cast<double>(samples[i])));
        EXPECT_EQ(capture->ReleaseBuffer(479), AUDCLNT_E_INVALID_SIZE);
        ASSERT_EQ(capture->ReleaseBuffer(480), S_OK);
        expected += 480;
        total += 480;
    }
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    // Half a second of sound takes at least half a second, less the one
    // period that may wait at once.
    EXPECT_GE(static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart), 0.48);
    EXPECT_NEAR(peak, 0.25, 0.01);
    client->Stop();
    capture->Release();
    client->Release();
}

// A capture endpoint cannot be looped back; registered clients hear of
// state changes until they are unregistered.
TEST_F(AudioEndpoints, WrongStreamKindsAndNotifications) {
    IMMDevice* device = nullptr;
    ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &device), S_OK);
    IAudioClient* client = nullptr;
    ASSERT_EQ(device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)), S_OK);
    device->Release();
    WAVEFORMATEX* mix = nullptr;
    ASSERT_EQ(client->GetMixFormat(&mix), S_OK);
    EXPECT_EQ(mix->nChannels, 1);
    EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, 10000000, 0, mix, nullptr),
              AUDCLNT_E_WRONG_ENDPOINT_TYPE);
    CoTaskMemFree(mix);
    client->Release();

    struct Listener final : IMMNotificationClient {
        HRESULT WINAPI QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG WINAPI AddRef() override { return ++refs; }
        ULONG WINAPI Release() override { return --refs; }
        HRESULT WINAPI OnDeviceStateChanged(LPCWSTR id, DWORD state) override {
            changes.push_back(std::u16string(id) + u":" + static_cast<char16_t>(u'0' + state));
            return S_OK;
        }
        HRESULT WINAPI OnDeviceAdded(LPCWSTR) override { return S_OK; }
        HRESULT WINAPI OnDeviceRemoved(LPCWSTR) override { return S_OK; }
        HRESULT WINAPI OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR) override { return S_OK; }
        HRESULT WINAPI OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }
        ULONG refs = 1;
        std::vector<std::u16string> changes;
    } listener;
    ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&listener), S_OK);
    EXPECT_EQ(listener.refs, 2u);
    ValtorAudioEndpointStateChanged(u"valtor-capture-0", DEVICE_STATE_UNPLUGGED);
    ASSERT_EQ(enumerator->UnregisterEndpointNotificationCallback(&listener), S_OK);
    EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&listener), E_NOTFOUND);
    ValtorAudioEndpointStateChanged(u"valtor-capture-0", DEVICE_STATE_ACTIVE);
    EXPECT_EQ(listener.changes, std::vector<std::u16string>{u"valtor-capture-0:8"});
    EXPECT_EQ(listener.refs, 1u);
}

} // namespace
