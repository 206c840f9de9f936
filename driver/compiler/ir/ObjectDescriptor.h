#pragma once
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class MachineSession;
class PointerHashMap;

// A block of per-lane private memory (a scratch array, a frame or argument
// area, a parameter passed in memory, or a part of one) in a tree: a child
// occupies a byte range of its parent, and a root's base address is in a
// register. Sizes and offsets are bytes of one lane's memory.
class ObjectDescriptor {
public:
    explicit ObjectDescriptor(Arena* arena) : parts(arena) {}
    virtual ~ObjectDescriptor() = default;

    // A deep copy with new ids: the clone goes under `newParent` at this
    // one's offset (a root when null) and its children are cloned in order.
    // The map, when given, records every source and its clone. Scratch
    // arrays are shared, not copied.
    virtual ObjectDescriptor* Clone(MachineSession& compiler, ObjectDescriptor* newParent, PointerHashMap* map) const;
    void CopyInto(MachineSession& compiler, ObjectDescriptor* clone, ObjectDescriptor* newParent,
                  PointerHashMap* map) const;

    void AddPart(ObjectDescriptor* part);
    void RemovePart(ObjectDescriptor* part);
    // Adds a child whose parent, offset, fromEnd and size are set, after the
    // children that start where it starts or earlier.
    void InsertChild(ObjectDescriptor* child);
    // Lays the list out one after another from this one's start, each at a
    // multiple of its alignment; or from `start` bytes before this one's end
    // towards its start. This one grows to hold them.
    void PlaceChildrenFromStart(ObjectDescriptor* const* list, uint32_t count);
    void PlaceChildrenFromEnd(uint64_t start, ObjectDescriptor* const* list, uint32_t count);

    // Byte position inside the parent (0 without one), and the distance from
    // this one's end to the parent's end.
    uint64_t Position() const;
    uint64_t EndDistanceInParent() const;
    uint64_t End() const { return Position() + size; }
    // From the root's start to this one's start; from the root's end to
    // this one's end.
    uint64_t GetOffsetFromRoot() const;
    uint64_t GetEndDistance() const;

    uint32_t id = 0;
    // The role of the block: 0 plain, 1 local area, 2 frame area, 3
    // argument area, 4 to 7 the call objects, 8 scratch root or array.
    uint32_t classWord = 0;
    uint64_t size = 0;
    // Required alignment in bytes; any positive value.
    uint32_t alignment = 4;
    ObjectDescriptor* parent = nullptr;
    uint64_t offset = 0;
    uint8_t fromEnd = 0;
    // The children, ordered by start offset.
    ArenaVector<ObjectDescriptor*> parts;
    // On the clone of a kind-5 child: the clone of its kind-6 sibling.
    ObjectDescriptor* linked = nullptr;
};

class ScratchGlobalObjectDescriptor : public ObjectDescriptor {
public:
    explicit ScratchGlobalObjectDescriptor(Arena* arena) : ObjectDescriptor(arena) { classWord = 8; }
    // A scratch array is itself; the scratch root is not cloned (null).
    ObjectDescriptor* Clone(MachineSession& compiler, ObjectDescriptor* newParent, PointerHashMap* map) const override;

    uint8_t scratchArray = 0;
    uint32_t scratchIndex = 0;
    uint32_t elementDwords = 0;
};

} // namespace sc
