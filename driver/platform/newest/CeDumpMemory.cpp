#include "newest/CeDumpMemory.h"

#include "core/Device.h"
#include "core/GpuMemory.h"
#include "core/InternalGpuMemoryPool.h"
#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"
#include "newest/UserDataWriters.h"

#include <mutex>

namespace Ardo4 {

namespace {

constexpr uint64_t BlockAlignment = 256;
constexpr uint32_t ViewportTableUserData = 32;
// Microcode from which nested command buffers dump into a ring of their own.
constexpr uint32_t MinNestedRingFirmware = 30;

} // namespace

CeTableParams DeviceCeTableShape(const Settings& settings, uint32_t firmwareVersion) {
    CeTableParams p = {};
    p.viewportTable = settings.h3564556450 != 0;
    p.userDataEntries = p.viewportTable ? ViewportTableUserData : UserDataShadow::EntryCount;
    p.indirectEntries = UniversalCmdBuffer::MaxIndirectUserData;
    p.indirectSlots = CeDumpMemory::RingSlots;
    p.viewportSlots = settings.h3892861530;
    p.spillSlots = CeDumpMemory::RingSlots;
    p.streamOutSlots = CeDumpMemory::RingSlots;
    p.nestedDumpRing = firmwareVersion >= MinNestedRingFirmware;
    return p;
}

CeDumpMemory::~CeDumpMemory() {
    FreeBlock(&root_);
    FreeBlock(&nested_);
}

::Platform::Result CeDumpMemory::Allocate(const CeTableParams& shape) {
    FreeBlock(&root_);
    FreeBlock(&nested_);
    params_ = shape;
    params_.dumpMemorySize = 0;
    params_.nestedMemorySize = 0;
    const uint64_t rootBytes = CeTables::RingBytes(shape);
    const uint64_t nestedBytes = shape.nestedDumpRing ? uint64_t{CeTables::NestedSlotBytes(shape)} * NestedSlots : 0;
    ::Platform::Result result = AllocateBlock(rootBytes, &root_);
    if (result == ::Platform::Success && nestedBytes != 0) {
        result = AllocateBlock(nestedBytes, &nested_);
    }
    if (result != ::Platform::Success) {
        FreeBlock(&root_);
        FreeBlock(&nested_);
        return result;
    }
    params_.dumpMemoryBase = root_.memory->GpuVirtAddr() + root_.offset;
    params_.dumpMemorySize = rootBytes;
    if (nested_.memory != nullptr) {
        params_.nestedMemoryBase = nested_.memory->GpuVirtAddr() + nested_.offset;
        params_.nestedMemorySize = nestedBytes;
    }
    return ::Platform::Success;
}

// Only the constant engine writes the blocks and only the GPU reads them:
// memory the CPU cannot see.
::Platform::Result CeDumpMemory::AllocateBlock(uint64_t size, Block* block) {
    ::Platform::GpuMemoryCreateInfo info = {};
    info.size = (size + BlockAlignment - 1) / BlockAlignment * BlockAlignment;
    info.alignment = BlockAlignment;
    info.vaRange = 1;
    info.priority = 3;
    info.heaps[info.heapCount++] = ::Platform::GpuHeapLocalInvis;
    info.heaps[info.heapCount++] = ::Platform::GpuHeapSysUswc;
    ::Platform::GpuMemoryInternalCreateInfo internal = {};
    internal.flags = 0x200;
    ::Platform::GpuMemory* memory = nullptr;
    uint64_t offset = 0;
    std::lock_guard guard(device_->InternalMemory().Lock());
    const ::Platform::Result result = device_->InternalMemory().AllocateGpuMemory(info, internal, &memory, &offset);
    if (result == ::Platform::Success) {
        *block = {memory, offset};
    }
    return result;
}

void CeDumpMemory::FreeBlock(Block* block) {
    if (block->memory != nullptr) {
        std::lock_guard guard(device_->InternalMemory().Lock());
        device_->InternalMemory().FreeGpuMemory(block->memory, block->offset);
        *block = {};
    }
}

} // namespace Ardo4
