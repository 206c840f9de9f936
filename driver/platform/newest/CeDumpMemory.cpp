/*
 * Sizes and allocates the GPU memory that constant-engine tables are dumped into.
 * DeviceCeTableShape turns settings and firmware version into a shape, Allocate has CeTables
 * measure it, and the resulting addresses and sizes end up in params_ for CeTables::Init.
 */
#include "newest/CeDumpMemory.h"

#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"
#include "newest/UserDataWriters.h"

namespace Ardo4 {

namespace {

constexpr uint64_t BlockAlignment = 256;
// With 32 entries the viewport table starts at 8 x 32 + 64 = 320, and its 768 bytes end at 1088,
// exactly where the indirect table begins.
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
    FreeGpuOnlyMemory(device_, &root_);
    FreeGpuOnlyMemory(device_, &nested_);
}

::Platform::Result CeDumpMemory::Allocate(const CeTableParams& shape) {
    FreeGpuOnlyMemory(device_, &root_);
    FreeGpuOnlyMemory(device_, &nested_);
    params_ = shape;
    // Zeroed before allocating, so that after a failure Init finds size 0 and sets up no tables.
    params_.dumpMemorySize = 0;
    params_.nestedMemorySize = 0;
    const uint64_t rootBytes = CeTables::RingBytes(shape);
    const uint64_t nestedBytes = shape.nestedDumpRing ? uint64_t{CeTables::NestedSlotBytes(shape)} * NestedSlots : 0;
    // Only the constant engine writes the blocks and only the GPU reads them.
    auto rounded = [](uint64_t bytes) { return (bytes + BlockAlignment - 1) / BlockAlignment * BlockAlignment; };
    ::Platform::Result result = AllocateGpuOnlyMemory(device_, rounded(rootBytes), BlockAlignment, &root_);
    if (result == ::Platform::Success && nestedBytes != 0) {
        result = AllocateGpuOnlyMemory(device_, rounded(nestedBytes), BlockAlignment, &nested_);
    }
    if (result != ::Platform::Success) {
        FreeGpuOnlyMemory(device_, &root_);
        FreeGpuOnlyMemory(device_, &nested_);
        return result;
    }
    params_.dumpMemoryBase = root_.GpuVirtAddr();
    // The unrounded size passes Init's fit check only because the base is 256-byte aligned:
    // RingBytes measures from 0, and the viewport ring's padding depends on the base.
    params_.dumpMemorySize = rootBytes;
    if (nested_.memory != nullptr) {
        params_.nestedMemoryBase = nested_.GpuVirtAddr();
        params_.nestedMemorySize = nestedBytes;
    }
    return ::Platform::Success;
}

} // namespace Ardo4
