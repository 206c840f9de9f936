#include "api/CmdBuffer.h"
#include "api/CmdRecording.h"
#include "api/ComputePipeline.h"
#include "api/GraphicsPipeline.h"
#include "api/Device.h"
#include "api/Formats.h"
#include "api/GpuMemory.h"
#include "api/PhysicalGpu.h"
#include "api/StateObjects.h"
#include "api/Translation.h"
#include "api/UserDataLayout.h"
#include "core/Device.h"

#include <cstring>

namespace Gr {

namespace {

constexpr uint32_t kUndefinedBindPoint = 4;

CmdBuffer* CmdOf(GR_CMD_BUFFER cmdBuffer) { return ObjectAs<CmdBuffer>(cmdBuffer); }

const Platform::GpuMemory* PlatformMemoryOf(GR_GPU_MEMORY memory) {
    return memory != nullptr ? ObjectAs<GpuMemory>(memory)->PlatformMemory().Get() : nullptr;
}

void CmdBindPipelineEntry(GR_CMD_BUFFER cmdBuffer, GR_ENUM bindPoint, GR_OBJECT pipeline) {
    Platform::ICmdBuffer* platform = CmdOf(cmdBuffer)->Recording();
    if (platform == nullptr) {
        return;
    }
    const uint32_t point = PlatformBindPoint(bindPoint);
    if (pipeline == nullptr) {
        platform->CmdBindPipeline(point == InvalidBindPoint ? kUndefinedBindPoint : point, nullptr);
        return;
    }
    // A pipeline binds at its own point only, where its program registers
    // are recorded with the next dispatch or draw.
    Object* object = ObjectOf(pipeline);
    if (object->GetType() == ComputePipelineObjectType && point == 0) {
        platform->CmdBindPipeline(point, static_cast<ComputePipeline*>(object)->PlatformObject());
    } else if (object->GetType() == GraphicsPipelineObjectType && point == 1) {
        const auto* graphics = static_cast<GraphicsPipeline*>(object);
        platform->CmdBindPipeline(point, graphics->PlatformObject());
        // The pipeline's topology is the draw's: the platform's topologies
        // follow the API's in order, so the index is the platform value.
        // Binding resets primitive restart.
        platform->CmdSetInputAssemblyState({graphics->TopologyIndex(), 0, false});
    }
}

void CmdBindStateObjectEntry(GR_CMD_BUFFER cmdBuffer, GR_ENUM bindPoint, GR_OBJECT state) {
    Platform::ICmdBuffer* platform = CmdOf(cmdBuffer)->Recording();
    if (platform != nullptr) {
        BindStateObject(platform, bindPoint, state);
    }
}

// Descriptor sets come with their own objects; a null one records nothing,
// and no other one can be held yet.
void CmdBindDescriptorSetEntry(GR_CMD_BUFFER, GR_ENUM, GR_UINT32, GR_OBJECT, GR_UINT32) {}

void CmdBindIndexDataEntry(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY memory, GR_UINT64 offset, GR_ENUM indexType) {
    CmdOf(cmdBuffer)->BindIndexData(PlatformMemoryOf(memory), offset, indexType);
}

void CmdBindUserDataEntry(GR_CMD_BUFFER cmdBuffer, GR_ENUM bindPoint, GR_UINT32 byteOffset, GR_UINT32 byteSize,
                          const GR_UINT32* pData) {
    const uint32_t point = PlatformBindPoint(bindPoint);
    if (point == InvalidBindPoint || (byteSize >= 4 && pData == nullptr)) {
        return;
    }
    CmdOf(cmdBuffer)->BindUserData(point, byteOffset, byteSize, pData);
}

void CmdBindDynamicMemoryViewEntry(GR_CMD_BUFFER cmdBuffer, GR_ENUM bindPoint,
                                   const GR_MEMORY_VIEW_ATTACH_INFO* pMemView) {
    const uint32_t point = PlatformBindPoint(bindPoint);
    if (point == InvalidBindPoint) {
        return;
    }
    GfxIp::BufferViewInfo view{};
    bool typed = false;
    const MemoryView given = pMemView != nullptr ? ConvertMemoryView(*pMemView) : MemoryView{};
    if (given.memory != nullptr) {
        // A depth-stencil numeric format names no buffer format. A format
        // the platform cannot hold binds the untyped view.
        const uint32_t numeric = NumericOf(given.format);
        const Platform::SwizzledFormat format = ConvertFormat(
            MakeFormat(ChannelOf(given.format), numeric == NumericFormat::Ds ? NumericFormat::Undefined : numeric));
        typed = format.format != 0;
        if (typed) {
            view.format = format.format;
            std::memcpy(view.swizzle, format.swizzle, sizeof view.swizzle);
        }
        const BaseMemory memory = given.memory->PlatformMemory();
        const uint64_t size = memory->Size();
        const uint64_t offset = given.offset < size ? given.offset : size;
        uint64_t range = size - offset;
        if (given.range != 0 && given.range < range) {
            range = given.range;
        }
        view.gpuAddr = memory->GpuVirtAddr() + offset;
        view.range = range;
        view.stride = given.stride;
    }
    CmdOf(cmdBuffer)->BindDynamicMemoryView(point, view, typed);
}

} // namespace

uint32_t PlatformBindPoint(GR_ENUM bindPoint) {
    switch (bindPoint) {
    case GR_PIPELINE_BIND_POINT_COMPUTE: return 0;
    case GR_PIPELINE_BIND_POINT_GRAPHICS: return 1;
    default: return InvalidBindPoint;
    }
}

void CmdBuffer::BindIndexData(const Platform::GpuMemory* memory, uint64_t offset, GR_ENUM indexType) {
    Platform::ICmdBuffer* platform = Recording();
    if (platform == nullptr) {
        return;
    }
    const uint32_t type = indexType == GR_INDEX_16   ? Platform::IndexTypeIdx16
                          : indexType == GR_INDEX_32 ? Platform::IndexTypeIdx32
                                                     : Platform::IndexTypeInvalid;
    if (memory == nullptr) {
        platform->CmdBindIndexData(0, 0, type);
        return;
    }
    // The bound is what the whole memory holds, whatever the offset: the
    // hardware clamps fetches past it.
    const uint32_t indexBound = static_cast<uint32_t>(memory->Size()) >> type;
    platform->CmdBindIndexData(memory->GpuVirtAddr() + offset, indexBound, type);
}

void CmdBuffer::BindUserData(uint32_t bindPoint, uint32_t byteOffset, uint32_t byteSize, const uint32_t* data) {
    Platform::ICmdBuffer* platform = Recording();
    // Summed in 64 bits, so an offset near 4 GiB cannot wrap under the limit.
    if (platform == nullptr || uint64_t{byteOffset} + byteSize > UserDataLayout::ApplicationLimitBytes[bindPoint & 1]) {
        return;
    }
    platform->CmdSetUserData(bindPoint, byteOffset / 4 + UserDataLayout::FirstApplicationEntry, byteSize / 4, data);
}

void CmdBuffer::BindDynamicMemoryView(uint32_t bindPoint, const GfxIp::BufferViewInfo& view, bool typed) {
    Platform::ICmdBuffer* platform = Recording();
    if (platform == nullptr) {
        return;
    }
    // Descriptors are written by the device below every layer.
    Platform::Device* device = platform->BaseCmdBuffer()->GetDevice();
    // Room for the largest descriptor of any generation; the view takes
    // its first entries.
    uint32_t dwords[16] = {};
    (typed ? device->createTypedBufferViewSrds : device->createUntypedBufferViewSrds)(device, 1, &view, dwords);
    platform->CmdSetUserData(bindPoint, UserDataLayout::DynamicViewFirst, UserDataLayout::DynamicViewCount, dwords);
}

void AddBindingEntries(DispatchBlock* block) {
    block->core[63] = AsEntry(&CmdBindPipelineEntry);
    block->core[64] = AsEntry(&CmdBindStateObjectEntry);
    block->core[65] = AsEntry(&CmdBindDescriptorSetEntry);
    block->core[66] = AsEntry(&CmdBindDynamicMemoryViewEntry);
    block->core[67] = AsEntry(&CmdBindIndexDataEntry);
}

void AddBindingExtensionEntries(ExtensionTable* table) { table->slots[43] = AsEntry(&CmdBindUserDataEntry); }

} // namespace Gr
