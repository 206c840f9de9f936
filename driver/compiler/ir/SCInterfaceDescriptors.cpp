/*
 * Keeps the interface descriptors of a stage as a three-level tree: kind, binding id, offset
 * piece. Each of the upper two levels holds its children in a vector sorted by key, which is
 * searched by bisection and extended when a Get call asks for a missing key, while the Find calls
 * return null instead. Children come from the arena that owns their parent, so they share its
 * lifetime.
 */
#include "SCInterfaceDescriptors.h"

#include "support/Arena.h"

namespace sc {

bool SCInterfaceBase::IsImmediateKind(uint32_t k) {
    return (k >= 1 && k <= 10) || (k >= 33 && k <= 35) || k == 37 || (k >= 44 && k <= 46);
}

// Both calls are virtual, so an id or piece without a kind of its own answers with that of its
// parent.
bool SCInterfaceBase::IsImmediateElement() const { return IsResolved() && IsImmediateKind(GetElementKind()); }

SCInterfaceKindDescriptor::SCInterfaceKindDescriptor(uint32_t interfaceKind, SCInterfaceTable* ownerTable)
    : kind(interfaceKind), owner(ownerTable), entries(Arena::OwnerOf(this)) {}

// With ids 2, 5, 9 and a search for 6, the middle 5 moves lo to 2, then 9 moves hi to 2, and 2 is
// returned. The result equals Size() when every id is smaller or the list is empty, so callers
// test it before reading.
uint32_t SCInterfaceKindDescriptor::LowerBound(uint32_t id) const {
    uint32_t lo = 0;
    uint32_t hi = entries.Size();
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (entries.At(mid)->id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

SCInterfaceIdDescriptor* SCInterfaceKindDescriptor::FindEntry(uint32_t id) const {
    const uint32_t i = LowerBound(id);
    return i < entries.Size() && entries.At(i)->id == id ? entries.At(i) : nullptr;
}

SCInterfaceIdDescriptor* SCInterfaceKindDescriptor::GetIdDescriptor(uint32_t id) {
    const uint32_t i = LowerBound(id);
    if (i < entries.Size() && entries.At(i)->id == id) return entries.At(i);
    auto* entry = Arena::OwnerOf(this)->New<SCInterfaceIdDescriptor>(id, this, owner);
    // Inserting at the lower bound keeps the ids sorted and unique, which both searches depend on.
    entries.InsertAt(i) = entry;
    return entry;
}

SCInterfaceIdDescriptor::SCInterfaceIdDescriptor(uint32_t entryId, SCInterfaceKindDescriptor* kindDescriptor,
                                                 SCInterfaceTable* ownerTable)
    : id(entryId), kindDesc(kindDescriptor), owner(ownerTable), offsets(Arena::OwnerOf(this)) {}

uint32_t SCInterfaceIdDescriptor::LowerBound(uint32_t offset) const {
    uint32_t lo = 0;
    uint32_t hi = offsets.Size();
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (offsets.At(mid)->offset < offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

SCInterfaceOffsetDescriptor* SCInterfaceIdDescriptor::FindOffset(uint32_t offset) const {
    const uint32_t i = LowerBound(offset);
    return i < offsets.Size() && offsets.At(i)->offset == offset ? offsets.At(i) : nullptr;
}

SCInterfaceOffsetDescriptor* SCInterfaceIdDescriptor::GetOffsetDescriptor(uint32_t offset) {
    const uint32_t i = LowerBound(offset);
    if (i < offsets.Size() && offsets.At(i)->offset == offset) return offsets.At(i);
    auto* piece = Arena::OwnerOf(this)->New<SCInterfaceOffsetDescriptor>(owner, offset, this);
    offsets.InsertAt(i) = piece;
    return piece;
}

SCInterfaceOffsetDescriptor::SCInterfaceOffsetDescriptor(SCInterfaceTable* ownerTable, uint32_t pieceOffset,
                                                         SCInterfaceIdDescriptor* idDescriptor)
    : owner(ownerTable), offset(pieceOffset), idDesc(idDescriptor) {
    // With elementCount left at 1, a piece held in registers is defined as 4 * 1 * 4 = 16 bytes.
    dwords = 4;
    alignment = 4;
}

} // namespace sc
