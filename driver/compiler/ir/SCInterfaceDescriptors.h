#pragma once
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class SCInst;
class SCInterfaceTable;
class SCInterfaceIdDescriptor;
class SCInterfaceOffsetDescriptor;

// One interface entry of a stage (a whole interface kind, one binding id of
// it, or one 4-dword piece of a constant buffer) and where it lives: in
// user-data registers, or at an offset inside an extended user-data table.
class SCInterfaceBase {
public:
    virtual ~SCInterfaceBase() = default;
    virtual bool IsResolved() const = 0;
    virtual uint32_t GetElementKind() const = 0;

    bool IsImmediateElement() const;
    // Compiler element kinds 1-10, 33-35, 37 and 44-46.
    static bool IsImmediateKind(uint32_t elementKind);
    // Compiler element kinds 11-32 hold a table address or descriptor.
    static bool IsPointerKind(uint32_t elementKind) { return elementKind >= 11 && elementKind <= 32; }
    void AssignKind(uint32_t kind) {
        elementKind = kind;
        kindAssigned = 1;
    }

    SCInst* valueInst = nullptr;
    // A one-dword table pointer in user data holds the low half of the
    // address alone; the loads through it read this widening of it.
    SCInst* widenedInst = nullptr;
    uint32_t elementKind = 0;
    uint32_t alignment = 0;
    uint32_t dwords = 0;
    uint32_t elementCount = 1;
    uint32_t start = 0;
    uint32_t parent = 0;
    uint8_t placed = 0;
    uint8_t tablePlaced = 0;
    uint8_t kindAssigned = 0;
    uint8_t listed = 0;
    uint8_t wide = 0;
    uint8_t descriptorEntries = 0;
};

class SCInterfaceKindDescriptor : public SCInterfaceBase {
public:
    SCInterfaceKindDescriptor(uint32_t interfaceKind, SCInterfaceTable* ownerTable);
    bool IsResolved() const override { return kindAssigned != 0; }
    uint32_t GetElementKind() const override { return elementKind; }

    SCInterfaceIdDescriptor* FindEntry(uint32_t id) const;
    SCInterfaceIdDescriptor* GetIdDescriptor(uint32_t id);
    SCInterfaceIdDescriptor*& EntryAt(uint32_t i) { return entries[i]; }
    uint32_t EntryCount() const { return entries.Size(); }

    uint32_t kind;
    SCInterfaceTable* owner;
    uint8_t forcedIntoTable = 0;
    ArenaVector<SCInterfaceIdDescriptor*> entries;

private:
    // Position of the first entry whose id is not below the given one.
    uint32_t LowerBound(uint32_t id) const;
};

class SCInterfaceIdDescriptor : public SCInterfaceBase {
public:
    SCInterfaceIdDescriptor(uint32_t entryId, SCInterfaceKindDescriptor* kindDescriptor, SCInterfaceTable* ownerTable);
    bool IsResolved() const override { return kindAssigned != 0 || kindDesc->IsResolved(); }
    uint32_t GetElementKind() const override { return kindAssigned ? elementKind : kindDesc->GetElementKind(); }

    SCInterfaceOffsetDescriptor* FindOffset(uint32_t offset) const;
    SCInterfaceOffsetDescriptor* GetOffsetDescriptor(uint32_t offset);
    SCInterfaceOffsetDescriptor*& OffsetAt(uint32_t i) { return offsets[i]; }
    uint32_t OffsetCount() const { return offsets.Size(); }

    uint32_t id;
    SCInterfaceKindDescriptor* kindDesc;
    SCInterfaceTable* owner;
    uint8_t flag = 0;
    ArenaVector<SCInterfaceOffsetDescriptor*> offsets;

private:
    uint32_t LowerBound(uint32_t offset) const;
};

class SCInterfaceOffsetDescriptor : public SCInterfaceBase {
public:
    SCInterfaceOffsetDescriptor(SCInterfaceTable* ownerTable, uint32_t pieceOffset,
                                SCInterfaceIdDescriptor* idDescriptor);
    bool IsResolved() const override { return kindAssigned != 0 || idDesc->IsResolved(); }
    uint32_t GetElementKind() const override { return kindAssigned ? elementKind : idDesc->GetElementKind(); }

    SCInterfaceTable* owner;
    uint32_t offset;
    SCInterfaceIdDescriptor* idDesc;
    uint32_t flagWord = 0;
    // First component of a piece placed by the driver (float constants).
    uint32_t component = 0;
};

} // namespace sc
