/*
 * Builds, copies and measures trees of byte ranges. A child stores its distance from its parent's
 * start or end, and positions are worked out from that on demand. Cloning fills a fresh
 * descriptor, hooks it under the new parent and only then recurses into the children. The two
 * layout methods pack a list from either end and grow the parent as they go. Children stay sorted
 * by start, which needs the parent's size to be current whenever one is measured from the end.
 */
#include "ObjectDescriptor.h"

#include "IRContext.h"
#include "SCCFG.h"
#include "support/PointerHashMap.h"

namespace sc {

namespace {

constexpr uint32_t kLinkingChild = 5, kLinkedSibling = 6;

// Works by remainder, so the alignment need not be a power of two: 13 at alignment 12 gives 24.
// Zero means no alignment.
uint64_t RoundUp(uint64_t value, uint32_t alignment) {
    if (alignment == 0 || value % alignment == 0) return value;
    return value + alignment - value % alignment;
}

} // namespace

ObjectDescriptor* ObjectDescriptor::Clone(MachineSession& compiler, ObjectDescriptor* newParent,
                                          PointerHashMap* map) const {
    ObjectDescriptor* copy = ir::CurrentCFG(compiler)->NewObjectDescriptor();
    CopyInto(compiler, copy, newParent, map);
    return copy;
}

void ObjectDescriptor::CopyInto(MachineSession& compiler, ObjectDescriptor* clone, ObjectDescriptor* newParent,
                                PointerHashMap* map) const {
    clone->alignment = alignment;
    clone->size = size;
    clone->classWord = classWord;
    if (newParent != nullptr) {
        // Position and parent are set before the insertion, because InsertChild sorts by
        // Position(), which reads them.
        clone->offset = offset;
        clone->fromEnd = fromEnd;
        clone->parent = newParent;
        newParent->InsertChild(clone);
    } else {
        clone->parent = nullptr;
        clone->offset = 0;
        clone->fromEnd = 0;
    }
    if (map != nullptr) map->Insert(this, clone);
    ObjectDescriptor* lastLinking = nullptr;
    ObjectDescriptor* lastLinked = nullptr;
    // The children are read by index: cloning into this very descriptor's
    // tree is not done, so the list does not change under the walk.
    const uint32_t count = parts.Size();
    for (uint32_t i = 0; i < count; ++i) {
        // A shared scratch array comes back as itself and is not inserted under the clone.
        ObjectDescriptor* child = parts.At(i)->Clone(compiler, clone, map);
        if (child == nullptr) continue;
        if (child->classWord == kLinkingChild) lastLinking = child;
        if (child->classWord == kLinkedSibling) lastLinked = child;
    }
    // With several children of a kind the last one wins. The link is null when there is no kind-6
    // child.
    if (lastLinking != nullptr) lastLinking->linked = lastLinked;
}

ObjectDescriptor* ScratchGlobalObjectDescriptor::Clone(MachineSession&, ObjectDescriptor*, PointerHashMap*) const {
    return scratchArray ? const_cast<ScratchGlobalObjectDescriptor*>(this) : nullptr;
}

// Appends without sorting and leaves the part's parent alone; a part already listed is ignored.
void ObjectDescriptor::AddPart(ObjectDescriptor* part) {
    for (uint32_t i = 0; i < parts.Size(); ++i)
        if (parts.Data()[i] == part) return;
    parts.PushBack(part);
}

void ObjectDescriptor::RemovePart(ObjectDescriptor* part) {
    for (uint32_t i = 0; i < parts.Size(); ++i) {
        if (parts.Data()[i] != part) continue;
        for (uint32_t j = i; j + 1 < parts.Size(); ++j) parts.Data()[j] = parts.Data()[j + 1];
        parts.RemoveAt(parts.Size() - 1);
        return;
    }
}

// Searches from the back and stops at the first child that does not start later. With starts 0, 8
// and 16, a new child at 8 goes to index 2.
void ObjectDescriptor::InsertChild(ObjectDescriptor* child) {
    const uint64_t start = child->Position();
    uint32_t at = parts.Size();
    while (at > 0 && parts.At(at - 1)->Position() > start) --at;
    parts.PushBack(child);
    for (uint32_t j = parts.Size() - 1; j > at; --j) parts.Data()[j] = parts.Data()[j - 1];
    parts.Data()[at] = child;
}

// Sizes 6 and 4, both aligned to 4, get offsets 0 and 8, and this one grows to at least 12.
void ObjectDescriptor::PlaceChildrenFromStart(ObjectDescriptor* const* list, uint32_t count) {
    uint64_t cursor = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ObjectDescriptor* d = list[i];
        cursor = RoundUp(cursor, d->alignment);
        d->offset = cursor;
        d->fromEnd = 0;
        d->parent = this;
        InsertChild(d);
        cursor += d->size;
        if (cursor > size) size = cursor;
        if (d->alignment > alignment) alignment = d->alignment;
    }
}

void ObjectDescriptor::PlaceChildrenFromEnd(uint64_t start, ObjectDescriptor* const* list, uint32_t count) {
    uint64_t cursor = start;
    for (uint32_t i = 0; i < count; ++i) {
        // With `start` 0, a child of size 6 and alignment 4 moves the cursor to 8 and gets offset
        // 2. In a parent of 32 bytes it then starts at 24.
        ObjectDescriptor* d = list[i];
        // The alignment holds for the distance from this one's end to the child's start.
        cursor = RoundUp(cursor + d->size, d->alignment);
        d->offset = cursor - d->size;
        d->fromEnd = 1;
        d->parent = this;
        // The size grows before the insertion: Position() subtracts from it, and a size too small
        // would wrap below zero.
        if (cursor > size) size = cursor;
        InsertChild(d);
        if (d->alignment > alignment) alignment = d->alignment;
    }
}

uint64_t ObjectDescriptor::Position() const {
    if (parent == nullptr) return 0;
    return fromEnd ? parent->size - offset - size : offset;
}

uint64_t ObjectDescriptor::EndDistanceInParent() const {
    if (parent == nullptr) return 0;
    return fromEnd ? offset : parent->size - offset - size;
}

uint64_t ObjectDescriptor::GetOffsetFromRoot() const {
    uint64_t sum = 0;
    for (const ObjectDescriptor* d = this; d->parent != nullptr; d = d->parent) sum += d->Position();
    return sum;
}

// This sum, GetOffsetFromRoot() and this one's size add up to the root's size.
uint64_t ObjectDescriptor::GetEndDistance() const {
    uint64_t sum = 0;
    for (const ObjectDescriptor* d = this; d->parent != nullptr; d = d->parent) sum += d->EndDistanceInParent();
    return sum;
}

} // namespace sc
