#pragma once
// The data objects of the runtime in host memory: packets and parameter sets
// (buffers), NV12 surfaces and audio buffers, and the context that makes them.
#include <cstdint>
#include <vector>

#include "Counted.h"
#include "PropertyStore.h"

namespace mediart {

template <typename Interface> class HostData : public WithProperties<Counted<Interface>> {
public:
    int32_t GetMemoryType() override { return nqs::MemoryType::Host; }
    MediaResultCode Convert(int32_t memoryType) override {
        return memoryType == nqs::MemoryType::Host ? MediaResult::Ok : MediaResult::NotSupported;
    }
    void SetPts(int64_t pts) override { pts_ = pts; }
    int64_t GetPts() override { return pts_; }
    void SetDuration(int64_t duration) override { duration_ = duration; }
    int64_t GetDuration() override { return duration_; }

protected:
    // Time stamp and duration of another item; the caller copies properties.
    void TakeTimesOf(nqs::NQSData& other) {
        pts_ = other.GetPts();
        duration_ = other.GetDuration();
    }

private:
    int64_t pts_ = -1;
    int64_t duration_ = 0;
};

class HostBuffer final : public HostData<nqs::NQSBuffer> {
public:
    // Null when the memory cannot be had.
    static HostBuffer* Create(int64_t capacity);
    static HostBuffer* CopyOf(const void* bytes, int64_t size);

    MediaResultCode Duplicate(int32_t memoryType, nqs::NQSData** copy) override;
    int32_t GetDataType() override { return nqs::DataType::Buffer; }
    int64_t GetSize() override { return size_; }
    MediaResultCode SetSize(int64_t size) override;
    void* GetNative() override { return bytes_.data(); }

private:
    std::vector<uint8_t> bytes_;
    int64_t size_ = 0;
};

// Planes in host memory: Y rows, then interleaved UV rows, both at the
// surface's width as pitch.
class HostPlane final : public nqs::NQSPlane {
public:
    void Set(uint8_t* data, int32_t width, int32_t height, int32_t pitch) {
        data_ = data;
        width_ = width;
        height_ = height;
        pitch_ = pitch;
    }
    int32_t Acquire() override { return 1; }
    int32_t Release() override { return 1; }
    void* GetNative() override { return data_; }
    int32_t GetOffsetX() override { return 0; }
    int32_t GetOffsetY() override { return 0; }
    int32_t GetWidth() override { return width_; }
    int32_t GetHeight() override { return height_; }
    int32_t GetWidthPitch() override { return pitch_; }
    int32_t GetHeightPitch() override { return height_; }

private:
    uint8_t* data_ = nullptr;
    int32_t width_ = 0, height_ = 0, pitch_ = 0;
};

class HostSurface final : public HostData<nqs::NQSSurface> {
public:
    // NV12 only; sizes are even and positive.
    static HostSurface* Create(int32_t format, int32_t width, int32_t height);

    MediaResultCode Duplicate(int32_t memoryType, nqs::NQSData** copy) override;
    int32_t GetDataType() override { return nqs::DataType::Surface; }
    int32_t GetFormat() override { return nqs::PixelFormat::NV12; }
    int32_t GetPlanesCount() override { return 2; }
    nqs::NQSPlane* GetPlaneAt(int32_t index) override;
    int32_t GetFrameType() override { return -1; }
    MediaResultCode SetCrop(int32_t, int32_t, int32_t, int32_t) override { return MediaResult::NotSupported; }

private:
    void Layout();
    int32_t width_ = 0, height_ = 0;
    std::vector<uint8_t> bytes_;
    HostPlane planes_[2];
};

class HostAudioBuffer final : public HostData<nqs::NQSAudioBuffer> {
public:
    // Samples start as silence.
    static HostAudioBuffer* Create(int32_t format, int32_t channels, int32_t sampleRate, int32_t samples);
    static int32_t BytesPerSample(int32_t format);
    static bool IsPlanar(int32_t format) { return format == nqs::kAudioFloatPlanar; }

    MediaResultCode Duplicate(int32_t memoryType, nqs::NQSData** copy) override;
    int32_t GetDataType() override { return nqs::DataType::AudioBuffer; }
    int32_t GetSampleFormat() override { return format_; }
    int32_t GetChannelCount() override { return channels_; }
    int32_t GetSampleRate() override { return sampleRate_; }
    int32_t GetSampleCount() override { return samples_; }
    MediaResultCode SetSampleCount(int32_t count) override;
    int64_t GetSize() override;
    void* GetNative() override { return bytes_.data(); }
    int32_t Capacity() const { return capacity_; }

private:
    int32_t format_ = 0, channels_ = 0, sampleRate_ = 0, samples_ = 0, capacity_ = 0;
    std::vector<uint8_t> bytes_;
};

class HostContext final : public WithProperties<Counted<nqs::NQSContext>> {
public:
    MediaResultCode AllocBuffer(int32_t memoryType, int64_t size, nqs::NQSBuffer** buffer) override;
    MediaResultCode AllocSurface(int32_t memoryType, int32_t format, int32_t width, int32_t height,
                                 nqs::NQSSurface** surface) override;
    MediaResultCode AllocAudioBuffer(int32_t memoryType, int32_t format, int32_t channels, int32_t sampleRate,
                                     int32_t samples, nqs::NQSAudioBuffer** buffer) override;
};

} // namespace mediart
