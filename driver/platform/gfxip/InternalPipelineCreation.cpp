#include "gfxip/InternalPipelineCreation.h"

#include "core/AllocCallbacks.h"
#include "core/ComputePipeline.h"
#include "core/Device.h"
#include "core/Formats.h"
#include "gfxip/BlitCmdBuffer.h"
#include "gfxip/GfxIpDevice.h"

namespace GfxIp {

using ::Platform::Result;
using ::Platform::Success;

namespace {

struct GroupRow {
    uint8_t first;
    uint8_t last;
    uint8_t graphics; // G1 is 0
    uint8_t compute; // C1 is 0
};

constexpr GroupRow kGroups[] = {
    {1, 3, 0, 0},   {4, 5, 1, 0},   {6, 6, 1, 1},   {7, 7, 2, 2},   {10, 11, 1, 1}, {12, 13, 1, 3}, {14, 16, 3, 4},
    {17, 18, 4, 5}, {19, 23, 3, 4}, {24, 24, 5, 6}, {25, 25, 6, 7}, {27, 27, 5, 6}, {28, 28, 7, 8},
};

struct TargetVariant {
    uint32_t format;
    uint8_t swizzle[4];
    uint8_t writeMask;
};

constexpr uint8_t X = ::Platform::SwizzleX;
constexpr uint8_t Y = ::Platform::SwizzleY;
constexpr uint8_t Z = ::Platform::SwizzleZ;
constexpr uint8_t W = ::Platform::SwizzleW;
constexpr uint8_t C0 = ::Platform::SwizzleZero;
constexpr uint8_t C1 = ::Platform::SwizzleOne;

// The export-format variants of the copy and clear families: 32ABGR, 32GR,
// 32R, FP16, SINT16, SNORM16, UINT16, UNORM16.
constexpr TargetVariant kVariants[8] = {
    {81, {X, Y, Z, W}, 0xF}, {75, {X, Y, C0, C1}, 0x3}, {72, {X, C0, C0, C1}, 0x1}, {32, {X, Y, Z, W}, 0xF},
    {70, {X, Y, Z, W}, 0xF}, {66, {X, Y, Z, W}, 0xF},   {69, {X, Y, Z, W}, 0xF},    {65, {X, Y, Z, W}, 0xF},
};

constexpr TargetVariant kRgba8 = {32, {X, Y, Z, W}, 0xF};
constexpr TargetVariant kStencil8 = {18, {X, C0, C0, C1}, 0x1};
constexpr TargetVariant kDepth32 = {74, {X, C0, C0, C1}, 0x1};
constexpr TargetVariant kStencilCopy = {28, {Y, X, C0, C1}, 0x2};

constexpr uint32_t SlotDccDecompress = 9;
constexpr uint32_t SlotCopyFirst = 15;
constexpr uint32_t SlotClearFirst = 23;
constexpr uint32_t SlotClearLast = 86;

void SetTarget(::Platform::GraphicsPipelineCreateInfo* info, uint32_t index, const TargetVariant& v) {
    info->targets[index].format = v.format;
    info->targets[index].writeMask = v.writeMask;
    for (uint32_t c = 0; c < 4; ++c) {
        info->targets[index].swizzle[c] = v.swizzle[c];
    }
}

// Places one pipeline of the factory in memory of its own; the slot gets it
// only when it is an internal pipeline.
template <typename Create> Result CreateOne(Device* device, size_t size, InternalPipeline** slot, Create&& create) {
    const ::Platform::AllocCallbacks& cb = device->GetPlatformDevice()->GetAllocCallbacks();
    void* memory = ::Platform::Allocate(cb, size, 8, ::Platform::AllocInternal);
    if (memory == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    void* object = nullptr;
    const Result result = create(memory, &object);
    if (result != Success || object == nullptr) {
        ::Platform::Release(cb, memory);
        return result != Success ? result : ::Platform::ErrorUnavailable;
    }
    // Factories hand back the object as an internal object.
    auto* internalObject = static_cast<InternalObject*>(object);
    auto* pipeline = dynamic_cast<InternalPipeline*>(internalObject);
    if (pipeline == nullptr) {
        // The blit manager can neither use nor free what is not one.
        internalObject->~InternalObject();
        ::Platform::Release(cb, memory);
        return ::Platform::ErrorUnavailable;
    }
    *slot = pipeline;
    return Success;
}

} // namespace

bool EmbeddedTablesFor(uint32_t chipRevision, EmbeddedPipelineTables* out) {
    for (const GroupRow& row : kGroups) {
        if (chipRevision >= row.first && chipRevision <= row.last) {
            out->graphics = kEmbeddedGraphics[row.graphics];
            out->compute = kEmbeddedCompute[row.compute];
            return true;
        }
    }
    return false;
}

void DescribeInternalGraphicsPipeline(uint32_t slot, ::Platform::GraphicsPipelineCreateInfo* info,
                                      GraphicsInternalCreateInfo* internal) {
    *info = {};
    *internal = {};
    if (slot < 9) {
        if (slot % 3 == 2) {
            SetTarget(info, 0, kStencil8);
        }
    } else if (slot == SlotDccDecompress) {
        SetTarget(info, 0, kRgba8);
        internal->flags = 4;
    } else if (slot == 13 || slot == 14) {
        SetTarget(info, 0, kRgba8);
        internal->flags = slot == 13 ? 1 : 2;
    } else if (slot >= SlotCopyFirst && slot < SlotClearFirst) {
        SetTarget(info, 0, kVariants[slot - SlotCopyFirst]);
    } else if (slot >= SlotClearFirst && slot <= SlotClearLast) {
        const uint32_t n = slot - SlotClearFirst;
        SetTarget(info, n / 8, kVariants[n % 8]);
    } else if (slot == 88) {
        SetTarget(info, 0, kDepth32);
    } else if (slot == 89) {
        SetTarget(info, 0, kRgba8);
        internal->flags = 8;
    } else if (slot == 91) {
        SetTarget(info, 0, kStencilCopy);
    }
}

Result CreateInternalComputePipelines(Device* device, const EmbeddedCodeObject* table, InternalPipeline** slots) {
    const uint32_t level = device->GetPlatformDevice()->GetChipProperties().gfxIpLevel;
    for (uint32_t slot = 0; slot < ComputePipelineCount; ++slot) {
        if (!ChipHasComputePipeline(level, slot) || table[slot].data == nullptr) {
            continue;
        }
        const ::Platform::ComputePipelineCreateInfo info{table[slot].data, table[slot].size, 0};
        const Result result =
            CreateOne(device, device->GetComputePipelineSize(nullptr), &slots[slot], [&](void* memory, void** object) {
                return device->CreateComputePipeline(&info, memory, true, object);
            });
        if (result != Success) {
            return result;
        }
    }
    return Success;
}

Result CreateInternalGraphicsPipelines(Device* device, const EmbeddedCodeObject* table, InternalPipeline** slots) {
    const uint32_t level = device->GetPlatformDevice()->GetChipProperties().gfxIpLevel;
    for (uint32_t slot = 0; slot < GraphicsPipelineCount; ++slot) {
        if ((slot == SlotDccDecompress && level <= 2) || table[slot].data == nullptr) {
            continue;
        }
        ::Platform::GraphicsPipelineCreateInfo info{};
        GraphicsInternalCreateInfo internal{};
        DescribeInternalGraphicsPipeline(slot, &info, &internal);
        info.codeObject = table[slot].data;
        info.codeObjectSize = table[slot].size;
        const Result result =
            CreateOne(device, device->GetGraphicsPipelineSize(nullptr), &slots[slot], [&](void* memory, void** object) {
                return device->CreateGraphicsPipeline(&info, &internal, memory, true, object);
            });
        if (result != Success) {
            return result;
        }
    }
    return Success;
}

Result CreateEmbeddedInternalPipelines(Device* device, InternalPipeline** compute, InternalPipeline** graphics) {
    EmbeddedPipelineTables tables{};
    if (!EmbeddedTablesFor(device->GetPlatformDevice()->GetChipProperties().chipRevision, &tables)) {
        return ::Platform::ErrorUnknown;
    }
    const Result result = CreateInternalGraphicsPipelines(device, tables.graphics, graphics);
    if (result != Success) {
        return result;
    }
    return CreateInternalComputePipelines(device, tables.compute, compute);
}

} // namespace GfxIp
