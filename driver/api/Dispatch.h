#pragma once
#include "gr/GrApi.h"

#include <cstdint>
#include <initializer_list>

namespace Gr {

// A table word: any entry, called by the loader with the entry's own
// signature.
using Entry = void (*)();
template <typename F> Entry AsEntry(F* f) { return reinterpret_cast<Entry>(f); }

struct PresentTable {
    Entry slots[GR_PRESENT_SLOT_COUNT];
};

struct DispatchBlock {
    const PresentTable* present;
    Entry core[GR_CORE_SLOT_COUNT];
};
static_assert(sizeof(DispatchBlock) == 105 * sizeof(void*));

struct ExtensionTable {
    Entry slots[GR_EXTENSION_SLOT_COUNT];
};

struct SlotEntry {
    uint32_t slot;
    Entry entry;
};

// How a block differs from the plain one beyond its live slots.
struct BlockTraits {
    // Devices, queues, memory and private displays refuse grDestroyObject and
    // grBindObjectMemory.
    bool refuseDestroyAndBind = false;
    const PresentTable* present = nullptr;
};

// Every slot holds its invalid-type stub, except the generic entries (19, 20,
// 21, 102), the not-a-pipeline stub (43) and the live entries given.
DispatchBlock BuildBlock(std::initializer_list<SlotEntry> live, const BlockTraits& traits);
ExtensionTable BuildExtensionTable(std::initializer_list<SlotEntry> live);
PresentTable BuildPresentTable(std::initializer_list<SlotEntry> live);

// The command-buffer blocks of the compute and DMA queue types: the
// queue-type-unavailable stubs over what the universal block holds.
void ApplyComputeUnavailable(DispatchBlock* block, ExtensionTable* table);
void ApplyDmaUnavailable(DispatchBlock* block, ExtensionTable* table);

// The tables of objects with only the generic slots.
const DispatchBlock& PlainBlock();
const ExtensionTable& PlainExtensionTable();
const PresentTable& DefaultPresentTable();

// Entries that several blocks share.
void EmptyEntry();
GR_RESULT GenericDestroy(GR_OBJECT handle);
GR_RESULT GenericGetObjectInfo(GR_OBJECT handle, GR_ENUM infoType, GR_SIZE* pDataSize, void* pData);
GR_RESULT GenericBindObjectMemory(GR_OBJECT handle, GR_GPU_MEMORY memory, GR_UINT64 offset);
GR_RESULT SetObjectTagEntry(GR_OBJECT handle, GR_SIZE tagSize, const void* pTag);

} // namespace Gr
