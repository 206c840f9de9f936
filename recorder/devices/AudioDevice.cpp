/*
 * Finds WASAPI endpoints by friendly name or as the system default and turns one into a running
 * shared-mode capture stream. The lookup functions go from enumerator to endpoint to name and wrap
 * the match in an AudioDevice, which holds its own reference but streams nothing until Open. Open
 * activates the client, reads the mix format, derives the format facts from it, then initializes,
 * fetches the capture client and starts, each step relying on the one before. Close undoes
 * whatever part of that was reached, and both Open and the destructor run it. COM has to be
 * initialized on the thread that does a lookup.
 */
#include "devices/AudioDevice.h"

#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/base/Logger.h"
#include "core/base/WideText.h"

namespace Devices {
namespace {

constexpr int kPipelineComponent = 7;
// REFERENCE_TIME counts 100 ns units, so 10000000 asks for one second of buffer.
constexpr REFERENCE_TIME kBufferDuration = 10000000;

std::string Utf8(const std::u16string& text) { return Core::ToUtf8(text); }

// Folds only the ASCII letters: "Mic" matches "MIC", while accented letters must agree exactly.
// Folding keeps the length, so a size mismatch settles it early.
bool EqualsIgnoringCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

// Takes the pointer by reference and nulls it, so Close can run again from the destructor without
// a second release.
template <typename T> void ReleaseOf(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// The endpoint's friendly name; false (logged with `prefix`) when it cannot
// be read.
bool FriendlyName(IMMDevice* device, const char* prefix, int32_t index, std::u16string* name) {
    IPropertyStore* store = nullptr;
    HRESULT hr = device->OpenPropertyStore(STGM_READ, &store);
    if (FAILED(hr)) {
        // A negative index means the endpoint did not come from a list, so the message leaves out
        // the position.
        if (index >= 0) {
            Core::Logger::LogError(kPipelineComponent, "%sFailed to get audio device properties #%d %d", prefix, index,
                                   static_cast<int>(hr));
        } else {
            Core::Logger::LogError(kPipelineComponent, "%sFailed to get audio device properties %d", prefix,
                                   static_cast<int>(hr));
        }
        return false;
    }
    PROPVARIANT value;
    PropVariantInit(&value);
    hr = store->GetValue(PKEY_Device_FriendlyName, &value);
    // The value holds its own copy of the string, so the store can go before the name is read.
    store->Release();
    if (FAILED(hr)) {
        Core::Logger::LogError(kPipelineComponent, "%sFailed to get audio device name %d", prefix,
                               static_cast<int>(hr));
        return false;
    }
    // The type tag is checked before the union is read as a string; a null string counts as no
    // name.
    const bool text = value.vt == VT_LPWSTR && value.pwszVal;
    if (text) {
        *name = value.pwszVal;
    } else {
        Core::Logger::LogError(kPipelineComponent, "%sDevice name - unexpected type", prefix);
    }
    // Clearing frees the string, which is why the name is copied out first.
    PropVariantClear(&value);
    return text;
}

// The caller owns the returned reference; null means the failure is already logged.
IMMDeviceEnumerator* MakeEnumerator(const char* prefix) {
    IMMDeviceEnumerator* enumerator = nullptr;
    const HRESULT hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                        reinterpret_cast<void**>(&enumerator));
    if (FAILED(hr)) {
        Core::Logger::LogError(kPipelineComponent, "%sFailed to get audio device enumerator %d", prefix,
                               static_cast<int>(hr));
        return nullptr;
    }
    return enumerator;
}

} // namespace

// Takes a reference of its own, since the lookup functions release theirs right after
// construction.
AudioDevice::AudioDevice(std::u16string name, IMMDevice* endpoint, int32_t dataFlow)
    : name_(std::move(name)), endpoint_(endpoint), dataFlow_(dataFlow) {
    if (endpoint_) endpoint_->AddRef();
}

AudioDevice::~AudioDevice() {
    Close();
    ReleaseOf(endpoint_);
}

// Every member is tested before use, so this works after an open that failed at any step and on a
// device that was not opened.
void AudioDevice::Close() {
    if (audioClient_ && started_) audioClient_->Stop();
    started_ = false;
    // The capture client is a service of the audio client, so it goes first.
    ReleaseOf(captureClient_);
    ReleaseOf(audioClient_);
    // GetMixFormat allocates the format with the COM task allocator, so it has to be freed the
    // same way.
    if (mixFormat_) CoTaskMemFree(mixFormat_);
    mixFormat_ = nullptr;
    // The format facts describe the open stream: readers take a code of -1
    // for a closed endpoint and fall back to the silent stream's format.
    formatCode_ = -1;
    sampleRate_ = 0;
    channels_ = 0;
    channelLayout_ = 0;
}

bool AudioDevice::IsSupportedMixFormat(const WAVEFORMATEX* f) {
    if (!f) return false;
    // 22 is the size of what the extensible form adds to WAVEFORMATEX (2 + 4 + 16 bytes). A
    // smaller cbSize means SubFormat may not be there to read.
    const bool extensible = f->wFormatTag == WAVE_FORMAT_EXTENSIBLE && f->cbSize >= 22;
    const GUID* sub = extensible ? &reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f)->SubFormat : nullptr;
    const bool pcm = f->wFormatTag == WAVE_FORMAT_PCM || (sub && *sub == KSDATAFORMAT_SUBTYPE_PCM);
    if (pcm) {
        const int bits = f->wBitsPerSample;
        // The block size must match tightly packed samples: two 16-bit channels need 2 * 16 / 8 =
        // 4 bytes. 24-bit PCM is refused, as no format code describes it.
        return (bits == 8 || bits == 16 || bits == 32) && f->nBlockAlign == f->nChannels * bits / 8;
    }
    // Float is taken only in the extensible form; a plain float tag leaves sub null and is
    // refused.
    return sub && *sub == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT && f->wBitsPerSample == 32 &&
           f->nBlockAlign == f->nChannels * 4;
}

// Needs a non-null format, which Open ensures by checking the format first.
int32_t AudioDevice::GetChannelLayout(const WAVEFORMATEX* f) {
    if (f->wFormatTag == WAVE_FORMAT_EXTENSIBLE && f->cbSize >= 22) {
        return static_cast<int32_t>(reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f)->dwChannelMask);
    }
    // These are speaker mask bits: 4 is front centre, 3 front left and right, 0x33 adds the back
    // pair, 0x3F is 5.1 and 0xFF 7.1.
    switch (f->nChannels) {
    case 1: return 4;
    case 2: return 3;
    case 4: return 0x33;
    case 6: return 0x3F;
    case 8: return 0xFF;
    default: Core::Logger::LogError(kPipelineComponent, "Unsupported audio device layout"); return 0;
    }
}

// Each failure returns at once and leaves the pointers got so far in the members, where the next
// Close finds them.
bool AudioDevice::Open() {
    using Core::Logger::LogError;
    const std::string name = Utf8(name_);
    if (!endpoint_) return false;
    // A capture restarted on the same endpoint opens it again.
    Close();
    HRESULT hr = endpoint_->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&audioClient_));
    if (FAILED(hr)) {
        LogError(kPipelineComponent, "Failed to activate audio device %s %d", name.c_str(), static_cast<int>(hr));
        return false;
    }
    REFERENCE_TIME period = 0;
    hr = audioClient_->GetDevicePeriod(&period, nullptr);
    if (FAILED(hr)) {
        LogError(kPipelineComponent, "Failed to get audio device period %s %d", name.c_str(), static_cast<int>(hr));
        return false;
    }
    // Close leaves this value alone, so the period stays readable after the stream is closed.
    defaultPeriod_ = period;
    hr = audioClient_->GetMixFormat(&mixFormat_);
    if (FAILED(hr) || !mixFormat_) {
        LogError(kPipelineComponent, "Failed to get audio device format %s %d", name.c_str(), static_cast<int>(hr));
        return false;
    }
    if (!IsSupportedMixFormat(mixFormat_)) {
        LogError(kPipelineComponent, "Unsupported device format %s %d", name.c_str(),
                 static_cast<int>(mixFormat_->wFormatTag));
        return false;
    }
    const bool extensible = mixFormat_->wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    // The cast holds because the check above accepts the extensible tag only with the full
    // extension present.
    const bool isFloat =
        extensible && reinterpret_cast<WAVEFORMATEXTENSIBLE*>(mixFormat_)->SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    if (isFloat) {
        formatCode_ = 3;
    } else {
        // Only 8, 16 and 32 bits pass the check for PCM, so what is neither 8 nor 16 is 32-bit.
        formatCode_ = mixFormat_->wBitsPerSample == 8 ? 0 : mixFormat_->wBitsPerSample == 16 ? 1 : 2;
    }
    sampleRate_ = static_cast<int32_t>(mixFormat_->nSamplesPerSec);
    channels_ = mixFormat_->nChannels;
    channelLayout_ = GetChannelLayout(mixFormat_);
    // The loopback flag makes a render endpoint deliver what it plays; a capture endpoint needs no
    // flag. Shared mode requires the periodicity argument to be 0.
    hr = audioClient_->Initialize(AUDCLNT_SHAREMODE_SHARED, dataFlow_ == eRender ? AUDCLNT_STREAMFLAGS_LOOPBACK : 0,
                                  kBufferDuration, 0, mixFormat_, nullptr);
    if (FAILED(hr)) {
        LogError(kPipelineComponent, "Failed to initialize the audio client %s %d", name.c_str(), static_cast<int>(hr));
        return false;
    }
    // The service can be asked for only once the client is initialized.
    hr = audioClient_->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(&captureClient_));
    if (FAILED(hr)) {
        LogError(kPipelineComponent, "Failed to initialize the audio capturing client %s %d", name.c_str(),
                 static_cast<int>(hr));
        return false;
    }
    hr = audioClient_->Start();
    if (FAILED(hr)) {
        LogError(kPipelineComponent, "Failed to start the audio capturing client %s %d", name.c_str(),
                 static_cast<int>(hr));
        return false;
    }
    // Set last, so Close calls Stop only on a stream that really started.
    started_ = true;
    return true;
}

std::shared_ptr<AudioDevice> FindAudioDeviceByName(const std::u16string& name, int32_t dataFlow) {
    using Core::Logger::LogError;
    IMMDeviceEnumerator* enumerator = MakeEnumerator("");
    if (!enumerator) return {};
    IMMDeviceCollection* endpoints = nullptr;
    HRESULT hr = enumerator->EnumAudioEndpoints(static_cast<EDataFlow>(dataFlow), DEVICE_STATE_ACTIVE, &endpoints);
    // The collection holds what it needs, so the enumerator can go before the result is checked.
    enumerator->Release();
    if (FAILED(hr)) {
        LogError(kPipelineComponent, "Failed to get audio devices %d", static_cast<int>(hr));
        return {};
    }
    UINT count = 0;
    hr = endpoints->GetCount(&count);
    if (FAILED(hr)) {
        LogError(kPipelineComponent, "Failed to get audio devices count %d", static_cast<int>(hr));
        endpoints->Release();
        return {};
    }
    std::shared_ptr<AudioDevice> found;
    // Stops at the first match, so of two active endpoints with the same name the lower index
    // wins.
    for (UINT i = 0; i < count && !found; ++i) {
        IMMDevice* device = nullptr;
        hr = endpoints->Item(i, &device);
        if (FAILED(hr)) {
            LogError(kPipelineComponent, "Failed to get audio device #%d %d", static_cast<int>(i),
                     static_cast<int>(hr));
            // One endpoint that cannot be fetched is skipped rather than ending the search.
            continue;
        }
        std::u16string friendly;
        if (FriendlyName(device, "", static_cast<int32_t>(i), &friendly) && EqualsIgnoringCase(friendly, name)) {
            // The device keeps the requested spelling of the name, which may differ in case from
            // the endpoint's own.
            found = std::make_shared<AudioDevice>(name, device, dataFlow);
        }
        device->Release();
    }
    endpoints->Release();
    return found;
}

std::shared_ptr<AudioDevice> GetDefaultAudioDevice(int32_t dataFlow) {
    const char* prefix = "GetDefaultAudioDevice ";
    IMMDeviceEnumerator* enumerator = MakeEnumerator(prefix);
    if (!enumerator) return {};
    IMMDevice* device = nullptr;
    const HRESULT hr = enumerator->GetDefaultAudioEndpoint(static_cast<EDataFlow>(dataFlow), eConsole, &device);
    enumerator->Release();
    if (FAILED(hr)) {
        Core::Logger::LogError(kPipelineComponent,
                               "GetDefaultAudioDevice Failed to get default audio device %d for data flow %d",
                               static_cast<int>(hr), dataFlow);
        return {};
    }
    std::u16string name;
    std::shared_ptr<AudioDevice> made;
    // An endpoint whose name cannot be read gives an empty pointer, even though it exists.
    if (FriendlyName(device, prefix, -1, &name)) made = std::make_shared<AudioDevice>(name, device, dataFlow);
    device->Release();
    return made;
}

// The setting is read on each call, so a changed name applies to the next device made and leaves
// existing ones untouched.
std::shared_ptr<AudioDevice> GetConfiguredInputAudioDevice() {
    const std::u16string name = Core::ServiceLocator::GetConfigurations()->GetAudioInputDeviceName();
    return name.empty() ? GetDefaultAudioDevice(eCapture) : FindAudioDeviceByName(name, eCapture);
}

std::shared_ptr<AudioDevice> GetConfiguredOutputAudioDevice() {
    const std::u16string name = Core::ServiceLocator::GetConfigurations()->GetAudioOutputDeviceName();
    return name.empty() ? GetDefaultAudioDevice(eRender) : FindAudioDeviceByName(name, eRender);
}

} // namespace Devices
