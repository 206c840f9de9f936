/*
 * Maps a chip revision to a pair of embedded code-object tables and turns their records into
 * pipeline objects in the caller's slot arrays. CreateEmbeddedInternalPipelines picks the tables,
 * runs the graphics loop and, if that succeeds, the compute loop; both send present records
 * through CreateOne, which allocates, constructs and type-checks. Nothing is rolled back on
 * failure, and a skipped or failed slot is not written, so the arrays have to arrive filled with
 * null for a later reader to tell made slots from empty ones.
 */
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

// An inclusive range of chip revisions with the positions of its tables in kEmbeddedGraphics and
// kEmbeddedCompute.
struct GroupRow {
    uint8_t first;
    uint8_t last;
    uint8_t graphics; // G1 is 0
    uint8_t compute; // C1 is 0
};

// The ranges do not overlap, so row order does not affect the lookup. Revisions 0, 8, 9, 26 and
// those above 28 are in no row. Rows may share one table and differ in the other: 4-5 and 6 both
// take graphics table 1, but compute tables 0 and 1.
constexpr GroupRow kGroups[] = {
    {1, 3, 0, 0},   {4, 5, 1, 0},   {6, 6, 1, 1},   {7, 7, 2, 2},   {10, 11, 1, 1}, {12, 13, 1, 3}, {14, 16, 3, 4},
    {17, 18, 4, 5}, {19, 23, 3, 4}, {24, 24, 5, 6}, {25, 25, 6, 7}, {27, 27, 5, 6}, {28, 28, 7, 8},
};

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
    // Success with a null object counts as failure too. No object exists on this path, so the raw
    // memory is released without a destructor call.
    if (result != Success || object == nullptr) {
        ::Platform::Release(cb, memory);
        return result != Success ? result : ::Platform::ErrorUnavailable;
    }
    // Factories hand back the object as an internal object.
    auto* internalObject = static_cast<InternalObject*>(object);
    // A void pointer carries no type, so it has to become the base class the factory stored before
    // dynamic_cast can check the real class and adjust the address.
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

// Revision 15 falls in the row 14-16 and gets graphics table 3 and compute table 4. On false, out
// is left as it was.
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
        if (!ChipHasGraphicsPipeline(level, slot) || table[slot].data == nullptr) {
            continue;
        }
        ::Platform::GraphicsPipelineCreateInfo info{};
        GraphicsInternalCreateInfo internal{};
        // This call resets both structures, so the code object has to be filled in after it or it
        // would be lost.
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
