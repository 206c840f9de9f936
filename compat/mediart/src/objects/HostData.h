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
    int32_t GetMemoryType() const override { return nqs::kMemoryHost; }
    void SetPts(int64_t pts) override { pts_ = pts; }
    int64_t GetPts() const override { return pts_; }
    void SetDuration(int64_t duration) override { duration_ = duration; }
    int64_t GetDuration() const override { return duration_; }

protected:
    // Time stamp and duration of another item; the caller copies properties.
    void TakeTimesOf(const nqs::NQSData& other) {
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
    nqs::NQSBuffer* AsBuffer() override { return this; }
    int64_t GetSize() const override { return size_; }
    MediaResultCode SetSize(int64_t size) override;
    void* GetNative() override { return bytes_.data(); }

private:
    std::vector<uint8_t> bytes_;
    int64_t size_ = 0;
};

class HostSurface final : public HostData<nqs::NQSSurface> {
public:
    // NV12 only; sizes are even and positive.
    static HostSurface* Create(int32_t format, int32_t width, int32_t height);

    MediaResultCode Duplicate(int32_t memoryType, nqs::NQSData** copy) override;
    nqs::NQSSurface* AsSurface() override { return this; }
    int32_t GetFormat() const override { return nqs::kSurfaceNV12; }
    int32_t GetWidth() const override { return width_; }
    int32_t GetHeight() const override { return height_; }
    int32_t GetPlaneCount() const override { return 2; }
    MediaResultCode GetPlane(int32_t index, nqs::NQSPlaneInfo* plane) override;

private:
    int32_t width_ = 0, height_ = 0;
    std::vector<uint8_t> bytes_; // Y rows, then interleaved UV rows
};

class HostAudioBuffer final : public HostData<nqs::NQSAudioBuffer> {
public:
    // Samples start as silence.
    static HostAudioBuffer* Create(int32_t format, int32_t channels, int32_t sampleRate, int32_t samples);
    static int32_t BytesPerSample(int32_t format);
    static bool IsPlanar(int32_t format) { return format == nqs::kAudioFloatPlanar; }

    MediaResultCode Duplicate(int32_t memoryType, nqs::NQSData** copy) override;
    nqs::NQSAudioBuffer* AsAudioBuffer() override { return this; }
    int32_t GetSampleFormat() const override { return format_; }
    int32_t GetChannelCount() const override { return channels_; }
    int32_t GetSampleRate() const override { return sampleRate_; }
    int32_t GetSampleCount() const override { return samples_; }
    MediaResultCode SetSampleCount(int32_t count) override;
    int64_t GetSize() const override;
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
