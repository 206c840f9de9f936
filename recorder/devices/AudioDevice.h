#pragma once
// One audio endpoint: its name and interfaces, opened in shared mode on its
// own mix format (a render endpoint as loopback), and the format facts the
// audio chain reads. Endpoints are found by friendly name or taken as the
// default, the configured one as the recorder settings name it.
#include <cstdint>
#include <memory>
#include <string>

#include <windows.h>

namespace Devices {

class AudioDevice {
public:
    AudioDevice(std::u16string name, IMMDevice* endpoint, int32_t dataFlow);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // True when the stream started; a failed open keeps what it got for the
    // destructor to release. Opening again first gives back what the last
    // open got.
    bool Open();

    const std::u16string& GetName() const { return name_; }
    int32_t GetDataFlow() const { return dataFlow_; }
    bool IsStarted() const { return started_; }
    // 0 unsigned 8-bit, 1 signed 16-bit, 2 signed 32-bit, 3 float; -1 closed.
    int32_t GetFormatCode() const { return formatCode_; }
    int32_t GetSampleRate() const { return sampleRate_; }
    int32_t GetChannelCount() const { return channels_; }
    int32_t GetChannelLayout() const { return channelLayout_; }
    int64_t GetDefaultDevicePeriod() const { return defaultPeriod_; }
    int32_t GetBlockAlign() const { return mixFormat_ ? mixFormat_->nBlockAlign : 0; }
    IAudioCaptureClient* GetCaptureClient() const { return captureClient_; }

    static bool IsSupportedMixFormat(const WAVEFORMATEX* format);
    // The speaker mask of the format; by channel count for a plain one, 0
    // (logged) for a count without a standard layout.
    static int32_t GetChannelLayout(const WAVEFORMATEX* format);

private:
    // Stops the stream, releases its clients and mix format and forgets the
    // format facts.
    void Close();

    std::u16string name_;
    IMMDevice* endpoint_;
    IAudioClient* audioClient_ = nullptr;
    int64_t defaultPeriod_ = -1;
    WAVEFORMATEX* mixFormat_ = nullptr;
    int32_t dataFlow_;
    bool started_ = false;
    IAudioCaptureClient* captureClient_ = nullptr;
    int32_t formatCode_ = -1;
    int32_t sampleRate_ = 0;
    int32_t channels_ = 0;
    int32_t channelLayout_ = 0;
};

std::shared_ptr<AudioDevice> FindAudioDeviceByName(const std::u16string& name, int32_t dataFlow);
std::shared_ptr<AudioDevice> GetDefaultAudioDevice(int32_t dataFlow);
// The named endpoint of the settings, or the default when none is named; a
// name that matches no active endpoint gives none.
std::shared_ptr<AudioDevice> GetConfiguredInputAudioDevice();
std::shared_ptr<AudioDevice> GetConfiguredOutputAudioDevice();

} // namespace Devices
