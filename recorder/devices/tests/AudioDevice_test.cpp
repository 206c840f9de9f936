// Audio endpoints through the Windows layer's simulated endpoints: formats
// accepted and refused, lookups by name and default, the configured
// endpoint, and endpoint notifications folded into one grouped event.
#include "devices/AudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/LoggerSettings.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/RegistryAccess.h"
#include "devices/AudioDeviceNotification.h"
#include "machine/MachineRoot.h"

namespace {

WAVEFORMATEXTENSIBLE Format(WORD tag, WORD channels, WORD bits, WORD align, const GUID* sub, DWORD mask = 0) {
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = tag;
    f.Format.nChannels = channels;
    f.Format.nSamplesPerSec = 48000;
    f.Format.wBitsPerSample = bits;
    f.Format.nBlockAlign = align;
    if (sub) {
        f.Format.cbSize = 22;
        f.SubFormat = *sub;
        f.dwChannelMask = mask;
    }
    return f;
}

TEST(AudioDeviceFormats, MixFormatsTakenAndRefused) {
    const GUID* pcm = &KSDATAFORMAT_SUBTYPE_PCM;
    const GUID* flt = &KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    struct Case {
        const char* what;
        WAVEFORMATEXTENSIBLE format;
        bool supported;
    } cases[] = {
        {"pcm 8", Format(WAVE_FORMAT_PCM, 2, 8, 2, nullptr), true},
        {"pcm 16", Format(WAVE_FORMAT_PCM, 2, 16, 4, nullptr), true},
        {"pcm 24", Format(WAVE_FORMAT_PCM, 2, 24, 6, nullptr), false},
        {"pcm 32", Format(WAVE_FORMAT_PCM, 2, 32, 8, nullptr), true},
        {"pcm 16 wrong alignment", Format(WAVE_FORMAT_PCM, 2, 16, 2, nullptr), false},
        {"extensible pcm 16", Format(WAVE_FORMAT_EXTENSIBLE, 6, 16, 12, pcm), true},
        {"extensible float", Format(WAVE_FORMAT_EXTENSIBLE, 2, 32, 8, flt), true},
        {"extensible float 64", Format(WAVE_FORMAT_EXTENSIBLE, 2, 64, 16, flt), false},
        {"plain float tag", Format(WAVE_FORMAT_IEEE_FLOAT, 2, 32, 8, nullptr), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Devices::AudioDevice::IsSupportedMixFormat(&c.format.Format), c.supported) << c.what;
    }
    EXPECT_FALSE(Devices::AudioDevice::IsSupportedMixFormat(nullptr));
}

TEST(AudioDeviceFormats, ChannelLayouts) {
    struct Case {
        WORD channels;
        int32_t layout;
    } plain[] = {{1, 4}, {2, 3}, {3, 0}, {4, 0x33}, {6, 0x3F}, {8, 0xFF}};
    for (const Case& c : plain) {
        const auto f = Format(WAVE_FORMAT_PCM, c.channels, 16, static_cast<WORD>(c.channels * 2), nullptr);
        EXPECT_EQ(Devices::AudioDevice::GetChannelLayout(&f.Format), c.layout) << c.channels;
    }
    const auto ext = Format(WAVE_FORMAT_EXTENSIBLE, 2, 32, 8, &KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 0x600);
    EXPECT_EQ(Devices::AudioDevice::GetChannelLayout(&ext.Format), 0x600);
}

class AudioEndpointLookup : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        std::ofstream(valtor::machine::MachineJsonPath()) << R"({"audioEndpoints": [
          {"id": "r0", "name": "Speakers", "flow": "render", "default": true, "sampleRate": 44100},
          {"id": "r1", "name": "Studio 24", "flow": "render", "format": "pcm", "bits": 24, "extensible": false},
          {"id": "c0", "name": "Headset Mic", "flow": "capture", "state": "unplugged"},
          {"id": "c1", "name": "Desk Mic", "flow": "capture", "default": true, "channels": 1,
           "format": "pcm", "bits": 16, "extensible": false}]})";
    }
    void TearDown() override {
        Core::ServiceLocator::Teardown();
        CoUninitialize();
    }
    static void Configure(const char16_t* value, const char16_t* name) {
        ASSERT_TRUE(Utilities::WriteRegistryStringRecorder(
            value, name, static_cast<DWORD>((std::char_traits<char16_t>::length(name) + 1) * 2)));
        Core::ServiceLocator::Teardown(); // the settings store reads them afresh
    }
};

TEST_F(AudioEndpointLookup, NamesIgnoreCaseAndTheOpenEndpointGivesItsFormat) {
    auto speakers = Devices::FindAudioDeviceByName(u"SPEAKERS", eRender);
    ASSERT_TRUE(speakers);
    EXPECT_EQ(speakers->GetName(), u"SPEAKERS");
    EXPECT_EQ(speakers->GetFormatCode(), -1);
    ASSERT_TRUE(speakers->Open());
    EXPECT_EQ(speakers->GetFormatCode(), 3);
    EXPECT_EQ(speakers->GetSampleRate(), 44100);
    EXPECT_EQ(speakers->GetChannelCount(), 2);
    EXPECT_EQ(speakers->GetChannelLayout(), 3);
    EXPECT_EQ(speakers->GetDefaultDevicePeriod(), 100000);
    EXPECT_NE(speakers->GetCaptureClient(), nullptr);

    auto mic = Devices::GetDefaultAudioDevice(eCapture);
    ASSERT_TRUE(mic);
    EXPECT_EQ(mic->GetName(), u"Desk Mic");
    ASSERT_TRUE(mic->Open());
    EXPECT_EQ(mic->GetFormatCode(), 1);
    EXPECT_EQ(mic->GetChannelLayout(), 4);
    EXPECT_EQ(mic->GetBlockAlign(), 2);

    auto studio = Devices::FindAudioDeviceByName(u"Studio 24", eRender);
    ASSERT_TRUE(studio);
    EXPECT_FALSE(studio->Open()); // 24-bit PCM is refused
    EXPECT_FALSE(Devices::FindAudioDeviceByName(u"Speakers", eCapture));
}

TEST_F(AudioEndpointLookup, TheConfiguredEndpointHasNoFallBackToTheDefault) {
    auto mic = Devices::GetConfiguredInputAudioDevice();
    ASSERT_TRUE(mic);
    EXPECT_EQ(mic->GetName(), u"Desk Mic");
    Configure(u"AudioInputDeviceName", u"headset mic"); // unplugged
    EXPECT_FALSE(Devices::GetConfiguredInputAudioDevice());
    Configure(u"AudioOutputDeviceName", u"studio 24");
    auto out = Devices::GetConfiguredOutputAudioDevice();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetDataFlow(), eRender);
}

// An endpoint that stands for the wrapped one until it is unplugged: its
// later activations fail as a removed device's do.
class UnpluggableEndpoint final : public IMMDevice {
public:
    explicit UnpluggableEndpoint(IMMDevice* real) : real_(real) {}
    HRESULT WINAPI QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override { return 2; }
    ULONG WINAPI Release() override { return 1; }
    HRESULT WINAPI Activate(REFIID iid, DWORD context, PROPVARIANT* params, void** object) override {
        if (unplugged) {
            *object = nullptr;
            return AUDCLNT_E_DEVICE_INVALIDATED;
        }
        return real_->Activate(iid, context, params, object);
    }
    HRESULT WINAPI OpenPropertyStore(DWORD access, IPropertyStore** store) override {
        return real_->OpenPropertyStore(access, store);
    }
    HRESULT WINAPI GetId(LPWSTR* id) override { return real_->GetId(id); }
    HRESULT WINAPI GetState(DWORD* state) override { return real_->GetState(state); }
    bool unplugged = false;

private:
    IMMDevice* real_;
};

// A reopen that fails leaves the endpoint closed: nothing may still read the
// format of the open before it, whose mix format is gone.
TEST_F(AudioEndpointLookup, AFailedReopenLeavesTheEndpointClosed) {
    IMMDeviceEnumerator* enumerator = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                           reinterpret_cast<void**>(&enumerator))));
    IMMDevice* real = nullptr;
    ASSERT_TRUE(SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &real)));
    enumerator->Release();
    UnpluggableEndpoint endpoint(real);
    {
        Devices::AudioDevice mic(u"Desk Mic", &endpoint, eCapture);
        ASSERT_TRUE(mic.Open());
        EXPECT_EQ(mic.GetFormatCode(), 1);
        endpoint.unplugged = true;
        EXPECT_FALSE(mic.Open());
        EXPECT_FALSE(mic.IsStarted());
        EXPECT_EQ(mic.GetCaptureClient(), nullptr);
        EXPECT_EQ(mic.GetBlockAlign(), 0);
        EXPECT_EQ(mic.GetFormatCode(), -1);
        EXPECT_EQ(mic.GetSampleRate(), 0);
        EXPECT_EQ(mic.GetChannelCount(), 0);
        EXPECT_EQ(mic.GetChannelLayout(), 0);
    }
    real->Release();
}

class Counter final : public Core::EventManagerClient {
public:
    int32_t OnEvent(const Core::EventArgs*) override {
        ++count;
        return 0;
    }
    std::atomic<int> count{0};
};

TEST(AudioDeviceNotification, ABurstOfChangesIsOneGroupedEventAndPropertiesNone) {
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    std::thread loop([events] { events->Run(nullptr); });
    for (int i = 0; i < 500 && !events->GetWindowHandle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_NE(events->GetWindowHandle(), nullptr);
    Counter grouped, single;
    events->RegisterForEvent(Core::kPipelineComponent, Core::DVR_EVENT_AUDIO_DEVICE_CHANGE_GROUPED, &grouped);
    events->RegisterForEvent(Core::kPipelineComponent, Core::DVR_EVENT_AUDIO_DEVICE_CHANGE, &single);
    auto* notification = new Devices::AudioDeviceNotification();
    IMMNotificationClient* client = nullptr;
    ASSERT_EQ(notification->QueryInterface(IID_IMMNotificationClient, reinterpret_cast<void**>(&client)), S_OK);
    EXPECT_EQ(client->Release(), 1u);
    void* other = &other;
    EXPECT_EQ(notification->QueryInterface(IID_IAudioClient, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    notification->OnPropertyValueChanged(u"r0", PKEY_Device_FriendlyName);
    notification->OnDeviceAdded(u"r2");
    notification->OnDeviceStateChanged(u"c0", DEVICE_STATE_ACTIVE);
    notification->OnDefaultDeviceChanged(eCapture, eConsole, u"c0");
    notification->OnDeviceRemoved(u"r2");
    for (int i = 0; i < 1000 && grouped.count.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(single.count.load(), 4);
    EXPECT_EQ(grouped.count.load(), 1);

    EXPECT_EQ(notification->Release(), 0u);
    PostMessageW(events->GetWindowHandle(), Core::DVR_CMD_EXIT, 0, 0);
    loop.join();
    events->UnregisterForEvent(Core::kPipelineComponent, Core::DVR_EVENT_AUDIO_DEVICE_CHANGE_GROUPED, &grouped);
    events->UnregisterForEvent(Core::kPipelineComponent, Core::DVR_EVENT_AUDIO_DEVICE_CHANGE, &single);
    Core::ServiceLocator::Teardown();
}

} // namespace
