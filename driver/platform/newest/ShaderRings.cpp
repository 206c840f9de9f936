/*
 * Implements the ring kinds a ring set can hold and the factory that creates them by index. A
 * request, counted in units of the ring's kind, goes through ComputeAllocationSize to become
 * bytes; Allocate then replaces the memory, and WriteDescriptors records the new address and
 * extent in the table entry of the ring's index. The steps must run in that order, since a
 * descriptor written before Allocate would name the old memory.
 */
#include "newest/ShaderRings.h"

#include "core/AllocCallbacks.h"
#include "core/Device.h"
#include "core/GpuMemory.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace Ardo4 {

namespace {

// Keeps the low eight address bits zero, which the ring set drops when it writes ring 4's address
// in 256-byte units.
constexpr uint64_t RingAlignment = 256;

// Works because the alignment is a power of two: 0 stays 0, 1 becomes 256 and 257 becomes 512.
uint64_t AlignUp(uint64_t value) { return (value + RingAlignment - 1) & ~(RingAlignment - 1); }

} // namespace

GpuRing::~GpuRing() { Free(); }

void GpuRing::Free() { FreeGpuOnlyMemory(device_, &block_); }

uint64_t GpuRing::GpuVirtAddr() const { return block_.GpuVirtAddr(); }

Platform::Result GpuRing::Allocate(uint64_t size, bool secondRing) {
    (void)secondRing;
    if (size == 0) {
        return Platform::Success;
    }
    // A ring that cannot grow keeps what it had, which the shaders still
    // describe correctly.
    GpuOnlyBlock grown;
    const Platform::Result result = AllocateGpuOnlyMemory(device_, size, RingAlignment, &grown);
    if (result != Platform::Success) {
        return result;
    }
    // The old memory is released only once the new block exists, so both are held for a moment.
    // The contents are not carried over and the address changes, so the caller must write the
    // descriptor again.
    Free();
    block_ = grown;
    size_ = size;
    return Platform::Success;
}

// Word 1 joins address bits 32-47 with the stride from bit 16. Word 2 counts records when there is
// a stride and bytes otherwise: a 4 MiB ring with stride 16 has 262,144 records. The entry sits at
// index times 16, so ring 5 writes at byte 80.
void GpuRing::WriteDescriptors(uint8_t* descriptorCopy) {
    const uint64_t address = GpuVirtAddr();
    const uint32_t stride = Stride();
    const uint32_t words[4] = {
        static_cast<uint32_t>(address),
        (static_cast<uint32_t>(address >> 32) & 0xFFFFu) | (stride & 0x3FFFu) << 16,
        static_cast<uint32_t>(stride == 0 ? std::min<uint64_t>(size_, 0xFFFFFFFFu) : size_ / stride),
        RawBufferWord3,
    };
    std::memcpy(descriptorCopy + uint64_t{index_} * ShaderRingSet::DescriptorBytes, words, sizeof words);
}

// Dwords per lane become bytes for every lane of every wave: 1 dword with 64 lanes and 40 waves is
// 10,240 bytes.
uint64_t ScratchRing::ComputeAllocationSize(uint64_t requested) const {
    return AlignUp(requested * 4 * params_.waveSize * params_.scratchWaves);
}

// Reverses ComputeAllocationSize. The division drops alignment padding smaller than a byte per
// lane: 1 dword for 32 lanes and 4,095 waves is rounded up from 524,160 to 524,288 bytes and still
// gives 4.
uint32_t ScratchRing::PerLaneSize() const {
    const uint64_t lanes = uint64_t{params_.waveSize} * params_.scratchWaves;
    return lanes == 0 ? 0 : static_cast<uint32_t>(Size() / lanes);
}

uint64_t SamplePositionRing::ComputeAllocationSize(uint64_t requested) const {
    return requested == 0 ? 0 : ShaderRingSet::SamplePositionTableBytes;
}

Platform::Result SamplePositionRing::UploadTable(const void* table) {
    if (!HasMemory()) {
        const Platform::Result result = Allocate(ShaderRingSet::SamplePositionTableBytes, true);
        if (result != Platform::Success) {
            return result;
        }
        WriteDescriptors(descriptorCopy_);
    }
    // The ring is reached through its memory's mapping, like the table.
    (void)table;
    return Platform::Success;
}

uint64_t GsRing::ComputeAllocationSize(uint64_t requested) const {
    return AlignUp(requested * 4 * params_.waveSize * Waves);
}

// Requests beyond the limit are cut, not refused: 600 buffers become 512, which is 4 MiB.
uint64_t OffchipTessRing::ComputeAllocationSize(uint64_t requested) const {
    return std::min<uint64_t>(requested, MaxBuffers) * BufferBytes;
}

namespace {

ShaderRing* CreateRing(void* context, uint32_t index, Platform::Device* device, uint8_t* descriptorCopy) {
    // The context is the pointer RingFactoryFor stored, so the parameters must still exist when a
    // set creates its rings. Each ring then keeps its own copy.
    const auto& params = *static_cast<const ShaderRingParams*>(context);
    const Platform::AllocCallbacks& callbacks = device->GetAllocCallbacks();
    constexpr uint32_t Kind = Platform::AllocInternal;
    switch (index) {
    case RingScratchCompute:
    case RingScratchGraphics: return Platform::New<ScratchRing>(callbacks, Kind, device, index, descriptorCopy, params);
    case RingSamplePositions:
        return Platform::New<SamplePositionRing>(callbacks, Kind, device, index, descriptorCopy, params);
    case RingKind3: return Platform::New<GsRing>(callbacks, Kind, device, index, descriptorCopy, params);
    case RingKind4: return Platform::New<TessFactorRing>(callbacks, Kind, device, index, descriptorCopy, params);
    case RingKind5: return Platform::New<OffchipTessRing>(callbacks, Kind, device, index, descriptorCopy, params);
    default: return nullptr;
    }
}

void DestroyRing(void* context, ShaderRing* ring) {
    (void)context;
    if (ring != nullptr) {
        // The downcast holds because CreateRing makes nothing but GpuRing subclasses. The device
        // is read from the ring to reach the same callbacks it was allocated with.
        auto* gpuRing = static_cast<GpuRing*>(ring);
        Platform::Delete(gpuRing->GetDevice()->GetAllocCallbacks(), gpuRing);
    }
}

} // namespace

ShaderRingFactory RingFactoryFor(const ShaderRingParams* params) {
    return {&CreateRing, &DestroyRing, const_cast<ShaderRingParams*>(params)};
}

ShaderRingParams RingParamsOf(Platform::Device* device) {
    const auto& chip = device->GetChipProperties().newest;
    // Forty waves per compute unit hold scratch at once; a chip that
    // reports no units still gets the waves of one.
    const uint32_t units = std::max(1u, chip.numShaderEngines * chip.numShaderArrays * chip.numCuPerShaderArray);
    const uint32_t waveSize = chip.waveSize != 0 ? chip.waveSize : 64;
    // The cap matches the twelve-bit wave field of ScratchValue. 16 units give 640 waves, while
    // 128 units would give 5,120 and are held to 4,095.
    return {waveSize, std::min(0xFFFu, units * 40)};
}

} // namespace Ardo4
