#pragma once
// The shader rings of this generation: per-lane scratch for compute and
// graphics work, the sample-position table, the GS ring, the tessellation
// factor ring and the off-chip tessellation buffers. Each ring lives in the
// device's internal memory and describes itself to the shaders with one
// 16-byte buffer descriptor in its ring-table entry (the entry of its index).
#include "newest/GpuOnlyMemory.h"
#include "newest/ShaderRingSet.h"

#include <cstdint>

namespace Ardo4 {

// What every ring kind of one device is made with.
struct ShaderRingParams {
    uint32_t waveSize;
    // Waves that may hold scratch at once: every wave slot of the chip.
    uint32_t scratchWaves;
};

// A ring of GPU memory whose size value is its bytes. Growing replaces the
// memory; the engine made sure nothing reads the old one.
class GpuRing : public ShaderRing {
public:
    // Word 3 of a raw 32-bit buffer descriptor: components X, Y, Z, W in
    // order, 32-bit float data.
    static constexpr uint32_t RawBufferWord3 = 4u | 5u << 3 | 6u << 6 | 7u << 9 | 7u << 12 | 4u << 15;

    GpuRing(Platform::Device* device, uint32_t index, uint8_t* descriptorCopy, const ShaderRingParams& params)
        : device_(device), index_(index), descriptorCopy_(descriptorCopy), params_(params) {}
    ~GpuRing() override;

    uint64_t Size() const override { return size_; }
    Platform::Result Allocate(uint64_t size, bool secondRing) override;
    bool HasMemory() const override { return block_.memory != nullptr; }
    uint64_t GpuVirtAddr() const override;
    void WriteDescriptors(uint8_t* descriptorCopy) override;
    Platform::Device* GetDevice() const { return device_; }

protected:
    // Bytes of each record the shaders index the ring by (0: raw bytes).
    virtual uint32_t Stride() const { return 0; }
    Platform::Device* device_;
    uint32_t index_;
    uint8_t* descriptorCopy_;
    ShaderRingParams params_;

private:
    void Free();

    GpuOnlyBlock block_;
    uint64_t size_ = 0;
};

// Scratch: requests are dwords per lane; the ring holds that for every wave
// the chip can run.
class ScratchRing final : public GpuRing {
public:
    using GpuRing::GpuRing;
    uint64_t ComputeAllocationSize(uint64_t requested) const override;
    uint32_t WaveCount() const override { return Size() == 0 ? 0 : params_.scratchWaves; }
    uint32_t PerLaneSize() const override;
};

// The 4,096-byte sample-position table; made at its first upload.
class SamplePositionRing final : public GpuRing {
public:
    using GpuRing::GpuRing;
    uint64_t ComputeAllocationSize(uint64_t requested) const override;
    Platform::Result UploadTable(const void* table) override;
};

// The GS ring: requests are the dwords of one GS item; room for a fixed
// number of waves of items.
class GsRing final : public GpuRing {
public:
    static constexpr uint32_t Waves = 16;
    using GpuRing::GpuRing;
    uint64_t ComputeAllocationSize(uint64_t requested) const override;
};

// The tessellation factor ring: any request gives the one fixed size the
// factor register describes.
class TessFactorRing final : public GpuRing {
public:
    static constexpr uint64_t Bytes = 0x20000;
    using GpuRing::GpuRing;
    uint64_t ComputeAllocationSize(uint64_t requested) const override { return requested == 0 ? 0 : Bytes; }
};

// Off-chip tessellation buffers: requests are buffer counts, at most what
// the nine-bit register field counts.
class OffchipTessRing final : public GpuRing {
public:
    static constexpr uint64_t BufferBytes = 8192;
    static constexpr uint32_t MaxBuffers = 512;
    using GpuRing::GpuRing;
    uint64_t ComputeAllocationSize(uint64_t requested) const override;
    uint32_t Value() const override { return static_cast<uint32_t>(Size() / BufferBytes); }

protected:
    uint32_t Stride() const override { return 16; }
};

// The factory a device gives its ring sets: ring kind by index.
ShaderRingFactory RingFactoryFor(const ShaderRingParams* params);
ShaderRingParams RingParamsOf(Platform::Device* device);

} // namespace Ardo4
