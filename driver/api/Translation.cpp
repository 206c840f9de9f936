/*
 * Converts API enumerants and structures into the platform's forms, mostly through small tables
 * and offsets from a first enumerant. The functions keep no state of their own; those that need
 * more ask the device or the driver. Bad input is handled differently by each: TranslateAspect
 * reports it and sets an error, the copy conversions fall back to colour, and the trace conversion
 * skips options it does not know. Callers supply output arrays large enough for the count they
 * pass.
 */
#include "api/Translation.h"

#include "api/Device.h"
#include "api/Driver.h"
#include "api/GpuMemory.h"
#include "api/Messages.h"
#include "api/ResourceStates.h"
#include "api/Shader.h"

namespace Gr {

namespace {

// Serves both as the mark of a gap in the table below and as the answer when no state can be
// named.
constexpr uint32_t kUnnamed = 0xFFFFFFFFu;

// Index 0-29 to the API image state; the driver names the others.
constexpr uint32_t kImageStateOfIndex[30] = {
    0x1309,   0x1300,   kUnnamed, kUnnamed, kUnnamed, kUnnamed, kUnnamed, 0x1301, 0x1302, 0x1303,
    0x300100, 0x1304,   0x1305,   0x1306,   0x300101, 0x1307,   kUnnamed, 0x1308, 0x130A, 0x130B,
    0x130C,   kUnnamed, kUnnamed, 0x130D,   0x130E,   kUnnamed, 0x130F,   0x1310, 0x1311, 0x300102,
};

// Aspects of copy regions: an unknown one copies the colour plane (the
// copy itself reports what it cannot do).
uint32_t CopyAspect(GR_ENUM aspect) {
    // Colour, 0x1700, has no case of its own: it takes the default together with the unknown
    // values.
    switch (aspect) {
    case 0x1701: return 1;
    case 0x1702: return 2;
    case 0x1703: return 4;
    case 0x1704: return 5;
    default: return 0;
    }
}

GfxIp::Subresource CopySubresource(const GR_IMAGE_SUBRESOURCE& s) {
    return {CopyAspect(s.aspect), s.mipLevel, s.arraySlice};
}

GfxIp::Offset3d CopyOffset(const GR_OFFSET3D& o) {
    return {static_cast<uint32_t>(o.x), static_cast<uint32_t>(o.y), static_cast<uint32_t>(o.z)};
}

GfxIp::Extent3d CopyExtent(const GR_EXTENT3D& e) {
    return {static_cast<uint32_t>(e.width), static_cast<uint32_t>(e.height), static_cast<uint32_t>(e.depth)};
}

constexpr uint32_t kFirstTraceType = 0x400700;
constexpr uint32_t kFirstTraceOption = 0x400500;
constexpr uint32_t kTraceSwitchOption = 12;

// The word of trace option 1-11.
uint32_t* TraceOptionWord(Platform::ThreadTraceOptions* o, uint32_t option) {
    // Indexed directly by option number, so the option must be 1 to 11. Entry 0 is null because
    // the buffer size is stored by the caller, and 12 would read past the end.
    uint32_t* words[12] = {nullptr,    &o->tokenMask, &o->registerMask, &o->shaderArray, &o->computeUnit, &o->value5,
                           &o->value6, &o->simdMask,  &o->value8,       &o->value9,      &o->stageFlags,  &o->value11};
    return words[option];
}

} // namespace

void ConvertCopyRegions(uint32_t count, const GR_MEMORY_IMAGE_COPY* regions, uint32_t texelBytes,
                        GfxIp::MemoryImageCopyRegion* out) {
    for (uint32_t i = 0; i < count; ++i) {
        const GR_MEMORY_IMAGE_COPY& r = regions[i];
        const GfxIp::Extent3d extent = CopyExtent(r.imageExtent);
        // In 64 bits: a wide row of large texels does not wrap.
        const uint64_t rowPitch = uint64_t{texelBytes} * extent.width;
        // For example, 4-byte texels in a 256 x 64 extent give a row pitch of 1024 and a depth
        // pitch of 65536 bytes. The 1 after the extent is the slice count.
        out[i] = {CopySubresource(r.imageSubresource),
                  CopyOffset(r.imageOffset),
                  extent,
                  1,
                  r.memOffset,
                  rowPitch,
                  rowPitch * extent.height};
    }
}

void ConvertCopyRegions(uint32_t count, const GR_IMAGE_COPY* regions, GfxIp::ImageCopyRegion* out) {
    for (uint32_t i = 0; i < count; ++i) {
        const GR_IMAGE_COPY& r = regions[i];
        out[i] = {CopySubresource(r.srcSubresource), CopyOffset(r.srcOffset), CopySubresource(r.destSubresource),
                  CopyOffset(r.destOffset),          CopyExtent(r.extent),    1};
    }
}

// The returned 0 is also the colour aspect, so a caller can tell failure only from the result,
// which is written on both paths.
uint32_t TranslateAspect(Device* device, GR_ENUM aspect, const char* function, GR_RESULT* result) {
    // Indexed by distance from 0x1700. The platform's numbering skips 3, so 0x1703 gives entry 3,
    // which is 4.
    static constexpr uint32_t kAspects[5] = {0, 1, 2, 4, 5};
    if (aspect >= 0x1700 && aspect <= 0x1704) {
        *result = GR_RESULT_SUCCESS;
        return kAspects[aspect - 0x1700];
    }
    GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 19, "Invalid image aspect (0x%x) is " GR_TEXT_GIVEN " in %s.",
                         aspect, function);
    *result = GR_RESULT_ERROR_INVALID_VALUE;
    return 0;
}

GR_ENUM TranslateImageStateBack(uint32_t index) {
    // The bound must be tested before the table is read. Index 7 then gives 0x1301 straight from
    // the table, while index 2 hits a gap and goes to the driver.
    if (index >= 30) {
        return kUnnamed;
    }
    if (kImageStateOfIndex[index] != kUnnamed) {
        return kImageStateOfIndex[index];
    }
    const Driver* driver = Driver::Instance();
    return driver != nullptr ? driver->IndexToExtImageState(index) : kUnnamed;
}

bool IsMemoryObjectType(uint32_t type) {
    // These are the same values that ObjectTypeName calls GR_GPU_MEMORY; a new memory type has to
    // be added in both places.
    switch (type) {
    case 0x20903:
    case 0x20917:
    case 0x20919:
    case 0x2091B:
    case 0x2091C:
    case 0x210700: return true;
    default: return false;
    }
}

bool IsImageObjectType(uint32_t type) {
    // Likewise the values named GR_IMAGE by ObjectTypeName. Image views are not among them.
    switch (type) {
    case 0x20904:
    case 0x2091A:
    case 0x210701:
    case 0x210901:
    case 0x310901:
    case 0x310902: return true;
    default: return false;
    }
}

// Compacts the list as it filters, so apiHeaps needs room for up to platformCount entries and only
// the returned number of them is written. With heaps visible, hidden, visible, kind 1 writes the
// first and third and returns 2.
uint32_t FilterHeaps(const Device& device, uint32_t kind, uint32_t platformCount, const uint32_t* platformHeaps,
                     uint32_t* apiHeaps) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < platformCount; ++i) {
        const uint32_t heap = platformHeaps[i];
        // The range test comes first so that the device is never asked about an index outside its
        // heaps.
        if (heap >= Platform::HeapCount || device.PlatformHeapToApiHeap(heap) == 0xFFFFFFFFu) {
            continue;
        }
        const bool cpuVisible = (device.PlatformHeap(heap).flags & 1u) != 0;
        // A kind other than 1 or 2 passes both tests and keeps the heap.
        if ((kind == 1 && !cpuVisible) || (kind == 2 && cpuVisible)) {
            continue;
        }
        apiHeaps[kept++] = device.PlatformHeapToApiHeap(heap);
    }
    return kept;
}

MemoryView ConvertMemoryView(const GR_MEMORY_VIEW_ATTACH_INFO& view) {
    // A null handle is kept as null memory instead of being converted.
    GpuMemory* memory = view.mem != nullptr ? ObjectAs<GpuMemory>(view.mem) : nullptr;
    return {memory, view.offset, view.range, view.stride, view.format, MemoryStateIndex(view.state)};
}

GraphicsPipelineInfo CopyGraphicsPipelineInfo(const GR_GRAPHICS_PIPELINE_CREATE_INFO& info) {
    GraphicsPipelineInfo copy{info, {}};
    // The order here fixes the slots of the shaders array, from vertex at 0 to pixel at 4.
    const GR_PIPELINE_SHADER* stages[5] = {&info.vs, &info.hs, &info.ds, &info.gs, &info.ps};
    for (uint32_t i = 0; i < 5; ++i) {
        copy.shaders[i] = ObjectOfType<Shader>(stages[i]->shader, ShaderObjectType);
    }
    return copy;
}

Platform::ThreadTraceInfo ConvertPerfExperimentCreateInfo(const GR_PERF_EXPERIMENT_TRACE_INFO& info) {
    // Starts zeroed, so an option that is not given keeps value 0 and a clear flag bit; the bit is
    // what tells it from an option given as 0.
    Platform::ThreadTraceInfo trace{};
    trace.type = info.traceType - kFirstTraceType;
    trace.shaderEngine = info.instance;
    if (info.pOption == nullptr) {
        return trace;
    }
    Platform::ThreadTraceOptions& options = trace.options;
    for (GR_SIZE i = 0; i < info.optionCount; ++i) {
        const GR_PERF_EXPERIMENT_TRACE_OPTION& given = info.pOption[i];
        // A type below the first option would wrap in this subtraction, so the type itself is
        // compared too before the number is used. 0x40050C becomes 12 and is accepted; 0x40050D
        // becomes 13 and is skipped.
        const uint32_t option = given.optionType - kFirstTraceOption;
        if (given.optionType < kFirstTraceOption || option > kTraceSwitchOption) {
            continue;
        }
        // Option 3 sets bit 0x8. If an option is given twice the bit stays set and the later value
        // replaces the earlier one.
        options.flags |= 1u << option;
        if (option == 0) {
            options.bufferSize = given.optionValue;
        } else if (option == kTraceSwitchOption) {
            options.flag12 = given.optionValue != 0;
        } else {
            *TraceOptionWord(&options, option) = given.optionValue;
        }
    }
    return trace;
}

} // namespace Gr
