/*
 * Keeps three things in step: the rings of a queue context, the descriptor table that points at
 * them (a CPU copy and its GPU memory), and a short block of prebuilt packets. Init allocates the
 * table, creates the rings through the factory and, in the derived sets, lays out the block.
 * Validate grows rings that are too small, has them rewrite their descriptors in the CPU copy,
 * uploads that copy and lets Refresh patch the block. WriteCommands emits the block as it stands,
 * so Validate has to come first for new sizes to reach the engine.
 */
#include "newest/ShaderRingSet.h"

#include "core/Device.h"
#include "core/GpuMemory.h"
#include "core/InternalGpuMemoryPool.h"
#include "gfxip/DescriptorRecords.h"
#include "newest/CmdStream.h"

#include <cstring>
#include <mutex>

namespace Ardo4 {

using Platform::Result;
using Platform::Success;

ShaderRingSet::ShaderRingSet(Platform::Device* device, const RingSetSetup& setup, uint32_t ringCount,
                             uint32_t descriptorCount)
    : device_(device), setup_(setup), ringCount_(ringCount), descriptorCount_(descriptorCount) {}

// Also handles a set whose Init stopped early: rings_ is null if the CPU block was not made, empty
// slots are skipped, and FreeInternal ignores null memory. Releasing rings_ releases descriptors_
// too, which points into the same block.
ShaderRingSet::~ShaderRingSet() {
    if (rings_ != nullptr) {
        for (uint32_t i = 0; i < ringCount_; ++i) {
            if (rings_[i] != nullptr && setup_.factory.destroy != nullptr) {
                setup_.factory.destroy(setup_.factory.context, rings_[i]);
            }
        }
        Platform::Release(device_->GetAllocCallbacks(), rings_);
    }
    FreeInternal(tableMemory_, tableOffset_);
}

uint64_t ShaderRingSet::DescriptorTableAddress() const {
    return tableMemory_ == nullptr ? 0 : tableMemory_->GpuVirtAddr() + tableOffset_;
}

// Pooled internal memory of the set's tables: local memory only until the
// device is finalised, which leaves it to the application.
Result ShaderRingSet::AllocateInternal(uint64_t size, Platform::GpuMemory** memory, uint64_t* offset) const {
    Platform::GpuMemoryCreateInfo info = {};
    info.size = size;
    info.vaRange = 1;
    info.priority = 3;
    if (!device_->IsFinalized()) {
        info.heaps[info.heapCount++] = Platform::GpuHeapLocalVis;
    }
    info.heaps[info.heapCount++] = Platform::GpuHeapSysUswc;
    info.heaps[info.heapCount++] = Platform::GpuHeapSysCache;
    Platform::GpuMemoryInternalCreateInfo internal = {};
    internal.flags = 0x200;
    // The pool belongs to the device and is used by others as well, so its lock is held across the
    // whole call. FreeInternal takes the same lock.
    std::lock_guard guard(device_->InternalMemory().Lock());
    return device_->InternalMemory().AllocateGpuMemory(info, internal, memory, offset);
}

void ShaderRingSet::FreeInternal(Platform::GpuMemory* memory, uint64_t offset) const {
    if (memory != nullptr) {
        std::lock_guard guard(device_->InternalMemory().Lock());
        device_->InternalMemory().FreeGpuMemory(memory, offset);
    }
}

// On failure, whatever was already allocated stays in the members for the destructor to free. The
// packet block is left to the derived Init, which needs the table address obtained here.
Result ShaderRingSet::Init() {
    const Result result = AllocateInternal(uint64_t{descriptorCount_} * DescriptorBytes, &tableMemory_, &tableOffset_);
    if (result != Success) {
        return result;
    }
    // One zeroed block holds the ring pointers first and the descriptor copy behind them. With
    // 8-byte pointers, the universal set's 6 rings and 16 descriptors take 48 + 256 = 304 bytes.
    // Zeroing makes the entries of rings without memory read as zero.
    const uint64_t ringBytes = uint64_t{ringCount_} * sizeof(ShaderRing*);
    void* block =
        Platform::AllocateZeroed(device_->GetAllocCallbacks(), ringBytes + uint64_t{descriptorCount_} * DescriptorBytes,
                                 8, Platform::AllocInternal);
    if (block == nullptr) {
        return Platform::ErrorOutOfMemory;
    }
    rings_ = static_cast<ShaderRing**>(block);
    descriptors_ = static_cast<uint8_t*>(block) + ringBytes;
    // Each ring is handed the descriptor copy at creation, so descriptors_ has to be set before
    // this loop.
    for (uint32_t i = 0; i < ringCount_; ++i) {
        rings_[i] = setup_.factory.create == nullptr
                        ? nullptr
                        : setup_.factory.create(setup_.factory.context, i, device_, descriptors_);
    }
    return Success;
}

// Packs the wave count into bits 0-11 and the scratch bytes of one wave, in units of 256, into
// bits 12-24. For example, 640 waves of 64 lanes with 16 bytes each give 640 | (1024 >> 8) << 12 =
// 0x4280. A missing ring gives 0.
uint32_t ShaderRingSet::ScratchValue(uint32_t index) const {
    const ShaderRing* ring = Ring(index);
    if (ring == nullptr) {
        return 0;
    }
    return (ring->WaveCount() & 0xFFFu) | (((setup_.waveSize * ring->PerLaneSize()) >> 8) & 0x1FFFu) << 12;
}

Result ShaderRingSet::UploadDescriptors() {
    if (tableMemory_ == nullptr) {
        return Platform::ErrorMemoryNotBound;
    }
    void* cpu = nullptr;
    Result result = tableMemory_->Map(&cpu);
    if (result != Success) {
        return result;
    }
    // Map returns the start of the pooled memory, so the table's own offset is added. The whole
    // table is copied, whichever entries changed.
    std::memcpy(static_cast<uint8_t*>(cpu) + tableOffset_, descriptors_, uint64_t{descriptorCount_} * DescriptorBytes);
    return tableMemory_->Unmap();
}

Result ShaderRingSet::Validate(const uint64_t* requiredSizes, const void* samplePositions) {
    Result result = Success;
    bool grew = false;
    // Stops at the first ring that fails to grow; the rings after it keep their present size.
    for (uint32_t i = 0; i < ringCount_ && result == Success; ++i) {
        ShaderRing* ring = rings_[i];
        // Sizes compare in the ring's own terms: a request that fits what
        // the ring already holds costs nothing.
        if (ring == nullptr || ring->ComputeAllocationSize(requiredSizes[i]) <= ring->Size()) {
            continue;
        }
        result = ring->Allocate(ring->ComputeAllocationSize(requiredSizes[i]), i == RingSamplePositions);
        if (result == Success) {
            grew = true;
            if (ring->HasMemory()) {
                ring->WriteDescriptors(descriptors_);
            }
        }
    }
    // Runs even if a later ring failed, because the rings that did grow have new addresses and the
    // table must describe those. The first error is the one returned.
    if (grew) {
        const Result uploaded = UploadDescriptors();
        result = result == Success ? uploaded : result;
    }
    if (ShaderRing* positions = Ring(RingSamplePositions); positions != nullptr && samplePositions != nullptr) {
        const Result uploaded = positions->UploadTable(samplePositions);
        result = result == Success ? uploaded : result;
    }
    // Also done on failure, so that the packets match the sizes the rings really have now.
    Refresh();
    return result;
}

uint32_t* ShaderRingSet::WriteCommands(CmdStream* stream, uint32_t* space) const {
    return stream->WriteCommands(blockDwords_, block_, space);
}

Result UniversalRingSet::Init() {
    Result result = ShaderRingSet::Init();
    if (result != Success) {
        return result;
    }
    // Each table packet carries a single address dword, so the low 32 bits are used.
    const auto table = static_cast<uint32_t>(DescriptorTableAddress());
    // Refresh patches the zero words by fixed index (6, 9, 12, 30, 33, 36 and 37), so adding or
    // moving a packet here means changing those indices too. Subtracting 0x2C00 turns a register
    // number into the offset the packet expects.
    const uint32_t words[] = {
        0xC0004600u,
        1039,
        0xC0004600u,
        36,
        0xC0017900u,
        590,
        0, // ring 4's size / 4
        0xC0017900u,
        591,
        0, // ring 5's value
        0xC0017900u,
        577,
        0, // ring 3's size / 256
        0xC0017600u,
        setup_.userDataRegisters[0] - 0x2C00,
        table,
        0xC0017600u,
        setup_.userDataRegisters[1] - 0x2C00,
        table,
        0xC0017600u,
        76,
        table,
        0xC0017600u,
        12,
        table,
        0xC0017602u,
        576,
        table,
        0xC0016900u,
        442,
        0, // scratch of ring 2
        0xC0017602u,
        536,
        0, // scratch of ring 0
        0xC0027900u,
        592,
        0,
        0, // ring 4's address, generation 5 only
    };
    static_assert(sizeof words / sizeof words[0] == 38);
    std::memcpy(block_, words, sizeof words);
    // The last packet, four dwords long, is sent for generation 5 alone; the others stop after 34.
    blockDwords_ = setup_.generation == 5 ? 38 : 34;
    // Has to follow the copy above, which would put the zeros back.
    Refresh();
    if (setup_.extraDescriptors) {
        const Result made = MakeMissingExtraBuffers();
        if (made != Success) {
            return made;
        }
        WriteExtraDescriptors();
    }
    return UploadDescriptors();
}

UniversalRingSet::~UniversalRingSet() { FreeInternal(extraMemory_, extraOffset_); }

// The buffers behind the further views are named nowhere: each one the
// setup does not give is made here, the least a view of its stride can
// show (one element), zeroed, all in one pooled allocation at 16-byte
// steps.
Result UniversalRingSet::MakeMissingExtraBuffers() {
    // The first pass only counts, so that one allocation can serve all missing buffers. With two
    // missing it is 32 bytes, and they lie at the start and at 16 bytes past it.
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < ExtraBufferCount; ++i) {
        extra_[i] = setup_.extraBuffers[i];
        if (extra_[i].size == 0) {
            bytes += ExtraBufferStep;
        }
    }
    if (bytes == 0) {
        return Success;
    }
    Result result = AllocateInternal(bytes, &extraMemory_, &extraOffset_);
    if (result != Success) {
        return result;
    }
    void* cpu = nullptr;
    result = extraMemory_->Map(&cpu);
    if (result != Success) {
        return result;
    }
    std::memset(static_cast<uint8_t*>(cpu) + extraOffset_, 0, bytes);
    result = extraMemory_->Unmap();
    uint64_t at = extraMemory_->GpuVirtAddr() + extraOffset_;
    for (uint32_t i = 0; i < ExtraBufferCount; ++i) {
        if (extra_[i].size == 0) {
            // The size is one stride, 4 bytes for the third buffer for instance, although each
            // buffer occupies a full 16-byte step.
            extra_[i] = {at, ExtraBufferStrides[i]};
            at += ExtraBufferStep;
        }
    }
    return result;
}

// The device's buffer-view writer makes the first view alone and the other
// three together.
void UniversalRingSet::WriteExtraDescriptors() {
    GfxIp::BufferViewInfo views[ExtraBufferCount] = {};
    for (uint32_t i = 0; i < ExtraBufferCount; ++i) {
        views[i].gpuAddr = extra_[i].gpuAddr;
        views[i].range = extra_[i].size;
        views[i].stride = ExtraBufferStrides[i];
    }
    // These views land in the CPU copy at bytes 176 and 208, the latter three filling the table to
    // its 256-byte end. Init uploads the copy afterwards.
    device_->createUntypedBufferViewSrds(device_, 1, &views[0], Descriptors() + FirstExtraDescriptor * DescriptorBytes);
    device_->createUntypedBufferViewSrds(device_, 3, &views[1],
                                         Descriptors() + OtherExtraDescriptors * DescriptorBytes);
}

void UniversalRingSet::Refresh() {
    const ShaderRing* ring3 = Ring(3);
    const ShaderRing* ring4 = Ring(4);
    const ShaderRing* ring5 = Ring(5);
    // The size is given in dwords: 0x20000 bytes become 0x8000.
    block_[6] = ring4 == nullptr ? 0 : static_cast<uint32_t>(ring4->Size() / 4);
    const uint32_t value5 = ring5 == nullptr ? 0 : ring5->Value() - 1;
    // The buffer count is stored less one so that 512 fits the nine bits as 511. With a setting of
    // 2 the word is 0x1FF | 2 << 9 = 0x5FF.
    block_[9] = (value5 & 0x1FFu) | (setup_.ringSizeSetting & 3u) << 9;
    block_[12] = ring3 == nullptr ? 0 : static_cast<uint32_t>(ring3->Size() / 256);
    block_[30] = ScratchValue(RingScratchGraphics);
    block_[33] = ScratchValue(RingScratchCompute);
    // The address goes out in 256-byte units, bits 8-39 in the first word and the rest in the
    // second. Both words keep their previous value while the ring has no memory.
    if (setup_.generation == 5 && ring4 != nullptr && ring4->HasMemory()) {
        block_[36] = static_cast<uint32_t>(ring4->GpuVirtAddr() >> 8);
        block_[37] = static_cast<uint32_t>(ring4->GpuVirtAddr() >> 40);
    }
}

Result ComputeRingSet::Init() {
    Result result = ShaderRingSet::Init();
    if (result != Success) {
        return result;
    }
    // Two packets: the table address, then the scratch value in word 5, which Refresh fills in
    // once the words are copied.
    const uint32_t words[] = {0xC0017602u, 576, static_cast<uint32_t>(DescriptorTableAddress()), 0xC0017602u, 536, 0};
    std::memcpy(block_, words, sizeof words);
    blockDwords_ = 6;
    Refresh();
    return Success;
}

void ComputeRingSet::Refresh() { block_[5] = ScratchValue(RingScratchCompute); }

} // namespace Ardo4
