#pragma once
#include "core/Result.h"

#include <cstdint>

namespace Platform {
class Device;
class GpuMemory;
} // namespace Platform

namespace Ardo4 {

class CmdStream;

// A ring of GPU memory shared by a queue's command buffers; its kinds,
// sizes and descriptor formats are the hardware layer's.
class ShaderRing {
public:
    virtual ~ShaderRing() = default;
    virtual uint64_t Size() const = 0;
    virtual uint64_t ComputeAllocationSize(uint64_t requested) const = 0;
    virtual Platform::Result Allocate(uint64_t size, bool secondRing) = 0;
    virtual bool HasMemory() const = 0;
    virtual uint64_t GpuVirtAddr() const = 0;
    // Writes the ring's buffer descriptors into the set's descriptor copy.
    virtual void WriteDescriptors(uint8_t* descriptorCopy) = 0;
    // The sample-position ring takes the 4,096-byte table.
    virtual Platform::Result UploadTable(const void* table) {
        (void)table;
        return Platform::Success;
    }
    // Scratch rings: waves and bytes per lane; the fifth ring: its value.
    virtual uint32_t WaveCount() const { return 0; }
    virtual uint32_t PerLaneSize() const { return 0; }
    virtual uint32_t Value() const { return 0; }
};

// Ring kinds the set asks the hardware layer for, by ring index.
enum ShaderRingKind : uint32_t {
    RingScratchCompute = 0, // scratch ring with the first flag set
    RingSamplePositions = 1,
    RingScratchGraphics = 2,
    RingKind3 = 3,
    RingKind4 = 4,
    RingKind5 = 5,
};

struct ShaderRingFactory {
    // Null when the ring cannot be made; the set leaves its slot empty.
    ShaderRing* (*create)(void* context, uint32_t index, Platform::Device* device, uint8_t* descriptorCopy);
    void (*destroy)(void* context, ShaderRing* ring);
    void* context;
};

// A buffer of the device's that the universal set points a descriptor at.
struct RingSetBuffer {
    uint64_t gpuAddr;
    uint64_t size;
};

// What the hardware device decides for its ring sets.
struct RingSetSetup {
    uint32_t generation;
    uint32_t waveSize;
    uint32_t userDataRegisters[2];
    uint32_t ringSizeSetting; // bits 0-1 into the fifth ring's register
    ShaderRingFactory factory;
    // Set by the layer's setting "#3564556450": the universal set writes
    // untyped views of these buffers (strides 16, 16, 4 and 1) into
    // descriptor 11 and descriptors 13-15. A buffer not given (size 0) the
    // set makes itself.
    bool extraDescriptors;
    RingSetBuffer extraBuffers[4];
};

// The rings of one queue context, the table of 16-byte descriptors that
// points at them, and the prebuilt packets that tell the engine where they
// are at the start of each submission.
class ShaderRingSet {
public:
    static constexpr uint32_t DescriptorBytes = 16;
    static constexpr uint32_t SamplePositionTableBytes = 4096;

    ShaderRingSet(Platform::Device* device, const RingSetSetup& setup, uint32_t ringCount, uint32_t descriptorCount);
    virtual ~ShaderRingSet();
    ShaderRingSet(const ShaderRingSet&) = delete;
    ShaderRingSet& operator=(const ShaderRingSet&) = delete;

    virtual Platform::Result Init();
    // requiredSizes holds one size per ring.
    virtual Platform::Result Validate(const uint64_t* requiredSizes, const void* samplePositions);
    virtual uint32_t* WriteCommands(CmdStream* stream, uint32_t* space) const;

    ShaderRing* Ring(uint32_t index) const { return index < ringCount_ && rings_ != nullptr ? rings_[index] : nullptr; }
    uint32_t RingCount() const { return ringCount_; }
    uint64_t DescriptorTableAddress() const;
    Platform::GpuMemory* DescriptorTableMemory() const { return tableMemory_; }
    uint64_t DescriptorTableOffset() const { return tableOffset_; }
    const uint8_t* DescriptorCopy() const { return descriptors_; }
    const uint32_t* Block() const { return block_; }
    uint32_t BlockDwords() const { return blockDwords_; }

protected:
    Platform::Result AllocateInternal(uint64_t size, Platform::GpuMemory** memory, uint64_t* offset) const;
    void FreeInternal(Platform::GpuMemory* memory, uint64_t offset) const;
    uint32_t ScratchValue(uint32_t index) const;
    virtual void Refresh() = 0;
    Platform::Result UploadDescriptors();
    // The descriptor copy the set uploads, for the hardware layer's views.
    uint8_t* Descriptors() const { return descriptors_; }

    Platform::Device* device_;
    RingSetSetup setup_;
    uint32_t block_[38] = {};
    uint32_t blockDwords_ = 0;

private:
    uint32_t ringCount_;
    uint32_t descriptorCount_;
    ShaderRing** rings_ = nullptr;
    uint8_t* descriptors_ = nullptr;
    Platform::GpuMemory* tableMemory_ = nullptr;
    uint64_t tableOffset_ = 0;
};

class UniversalRingSet final : public ShaderRingSet {
public:
    static constexpr uint32_t FirstExtraDescriptor = 11;
    static constexpr uint32_t OtherExtraDescriptors = 13;

    static constexpr uint32_t ExtraBufferCount = 4;
    static constexpr uint64_t ExtraBufferStrides[ExtraBufferCount] = {16, 16, 4, 1};
    // Where the set's own further buffers lie apart in their allocation.
    static constexpr uint64_t ExtraBufferStep = 16;

    UniversalRingSet(Platform::Device* device, const RingSetSetup& setup) : ShaderRingSet(device, setup, 6, 16) {}
    ~UniversalRingSet() override;
    Platform::Result Init() override;

    // The buffer a further view shows: the setup's, or the set's own.
    const RingSetBuffer& ExtraBuffer(uint32_t index) const { return extra_[index]; }

private:
    void Refresh() override;
    Platform::Result MakeMissingExtraBuffers();
    void WriteExtraDescriptors();

    RingSetBuffer extra_[ExtraBufferCount] = {};
    Platform::GpuMemory* extraMemory_ = nullptr;
    uint64_t extraOffset_ = 0;
};

class ComputeRingSet final : public ShaderRingSet {
public:
    ComputeRingSet(Platform::Device* device, const RingSetSetup& setup) : ShaderRingSet(device, setup, 2, 13) {}
    Platform::Result Init() override;

private:
    void Refresh() override;
};

} // namespace Ardo4
