#include "api/Dispatch.h"

#include "api/DefaultSlots.h"
#include "api/Driver.h"
#include "api/HostCallbacks.h"
#include "api/Messages.h"
#include "api/Object.h"
#include "api/TypeNames.h"

namespace Gr {

namespace {

constexpr uint32_t kSlotDestroyObject = 19;
constexpr uint32_t kSlotGetObjectInfo = 20;
constexpr uint32_t kSlotBindObjectMemory = 21;
constexpr uint32_t kSlotStorePipeline = 43;
constexpr uint32_t kSlotSetObjectTag = 102;

bool KnownInfoType(uint32_t infoType) {
    const Driver* driver = Driver::Instance();
    return driver != nullptr ? driver->IsValidInfoType(infoType) : IsValidInfoType(infoType);
}

uint32_t InfoIndex(uint32_t infoType) {
    const Driver* driver = Driver::Instance();
    return driver != nullptr ? driver->InfoTypeIndex(infoType) : InfoTypeIndex(infoType);
}

} // namespace

void EmptyEntry() {}

GR_RESULT GenericDestroy(GR_OBJECT handle) {
    uint32_t keep = 0;
    const GR_RESULT result = ObjectOf(handle)->Destroy(&keep);
    // Freed also when Destroy failed, unless the object keeps its memory.
    if (keep == 0) {
        FreeApiObject(handle);
    }
    return result;
}

GR_RESULT GenericGetObjectInfo(GR_OBJECT handle, GR_ENUM infoType, GR_SIZE* pDataSize, void* pData) {
    if (pDataSize == nullptr) {
        GR_REPORT_ERROR(handle, 10, "The %s pointer is NULL in %s.", "pDataSize", "grGetObjectInfo");
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (!KnownInfoType(infoType)) {
        GR_REPORT_ERROR(handle, 39, "Invalid object info type (0x%x) requested in %s.", infoType, "grGetObjectInfo");
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    return ObjectOf(handle)->GetInfo(InfoIndex(infoType), pDataSize, pData);
}

GR_RESULT GenericBindObjectMemory(GR_OBJECT handle, GR_GPU_MEMORY memory, GR_UINT64 offset) {
    return ObjectOf(handle)->BindMemory(ObjectOf(memory), offset, memory);
}

GR_RESULT SetObjectTagEntry(GR_OBJECT handle, GR_SIZE tagSize, const void* pTag) {
    if (pTag != nullptr && tagSize == 0) {
        Object* device = ObjectOf(handle)->GetDevice();
        GR_REPORT_ERROR(device != nullptr ? device->GetHandle() : handle, 161,
                        "Object tags cannot have a zero data size.");
        return GR_RESULT_ERROR_INVALID_MEMORY_SIZE;
    }
    return ObjectOf(handle)->SetTag(tagSize, pTag);
}

DispatchBlock BuildBlock(std::initializer_list<SlotEntry> live, const BlockTraits& traits) {
    DispatchBlock block{};
    block.present = traits.present != nullptr ? traits.present : &DefaultPresentTable();
    for (uint32_t slot = 0; slot < GR_CORE_SLOT_COUNT; ++slot) {
        block.core[slot] = CoreInvalidTypeStub(slot);
    }
    block.core[kSlotDestroyObject] =
        traits.refuseDestroyAndBind ? AsEntry(&DestroyRefusedStub) : AsEntry(&GenericDestroy);
    block.core[kSlotGetObjectInfo] = AsEntry(&GenericGetObjectInfo);
    block.core[kSlotBindObjectMemory] =
        traits.refuseDestroyAndBind ? AsEntry(&BindRefusedStub) : AsEntry(&GenericBindObjectMemory);
    block.core[kSlotStorePipeline] = AsEntry(&NotAPipelineStub);
    block.core[kSlotSetObjectTag] = AsEntry(&SetObjectTagEntry);
    for (const SlotEntry& e : live) {
        block.core[e.slot] = e.entry;
    }
    return block;
}

ExtensionTable BuildExtensionTable(std::initializer_list<SlotEntry> live) {
    ExtensionTable table{};
    for (uint32_t slot = 0; slot < GR_EXTENSION_SLOT_COUNT; ++slot) {
        table.slots[slot] = ExtensionInvalidTypeStub(slot);
    }
    for (const SlotEntry& e : live) {
        table.slots[e.slot] = e.entry;
    }
    return table;
}

PresentTable BuildPresentTable(std::initializer_list<SlotEntry> live) {
    PresentTable table{};
    for (uint32_t slot = 0; slot < GR_PRESENT_SLOT_COUNT; ++slot) {
        table.slots[slot] = PresentInvalidTypeStub(slot);
    }
    for (const SlotEntry& e : live) {
        table.slots[e.slot] = e.entry;
    }
    return table;
}

void ApplyComputeUnavailable(DispatchBlock* block, ExtensionTable* table) {
    for (uint32_t slot = 0; slot < GR_CORE_SLOT_COUNT; ++slot) {
        if (Entry stub = CoreQueueTypeUnavailableStub(slot, false)) {
            block->core[slot] = stub;
        }
    }
    for (uint32_t slot = 0; slot < GR_EXTENSION_SLOT_COUNT; ++slot) {
        if (Entry stub = ExtensionQueueTypeUnavailableStub(slot, false)) {
            table->slots[slot] = stub;
        }
    }
}

void ApplyDmaUnavailable(DispatchBlock* block, ExtensionTable* table) {
    for (uint32_t slot = 0; slot < GR_CORE_SLOT_COUNT; ++slot) {
        if (Entry stub = CoreQueueTypeUnavailableStub(slot, true)) {
            block->core[slot] = stub;
        }
    }
    for (uint32_t slot = 0; slot < GR_EXTENSION_SLOT_COUNT; ++slot) {
        if (Entry stub = ExtensionQueueTypeUnavailableStub(slot, true)) {
            table->slots[slot] = stub;
        }
    }
}

const PresentTable& DefaultPresentTable() {
    static const PresentTable table = BuildPresentTable({});
    return table;
}

const DispatchBlock& PlainBlock() {
    static const DispatchBlock block = BuildBlock({}, BlockTraits{});
    return block;
}

const ExtensionTable& PlainExtensionTable() {
    static const ExtensionTable table = BuildExtensionTable({});
    return table;
}

void* AllocApiObject(size_t objectSize, const DispatchBlock* dispatch, const ExtensionTable* extension) {
    void* allocation = HostAlloc(sizeof(ObjectHeader) + objectSize, 8, GR_ALLOC_TYPE_API_OBJECT);
    if (allocation != nullptr) {
        auto* header = static_cast<ObjectHeader*>(allocation);
        header->dispatch = dispatch;
        header->extension = extension;
    }
    return allocation;
}

void FreeApiObject(GR_OBJECT handle) { HostFree(handle); }

} // namespace Gr
