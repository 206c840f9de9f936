#pragma once
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class MachineSession;

// A resource object of the shader (a scratch array, the scratch area...):
// size, placement inside a parent and the parts placed inside it.
class ObjectDescriptor {
public:
    explicit ObjectDescriptor(Arena* arena) : parts(arena) {}
    virtual ~ObjectDescriptor() = default;

    // A new descriptor in the graph's descriptor array with this one's fields.
    virtual ObjectDescriptor* Clone(MachineSession& compiler) const;

    void AddPart(ObjectDescriptor* part);
    void RemovePart(ObjectDescriptor* part);
    // Byte position inside the parent (0 without one).
    uint64_t Position() const;
    uint64_t End() const { return Position() + size; }

    uint32_t id = 0;
    uint32_t classWord = 0;
    uint64_t size = 0;
    uint32_t unitSize = 4;
    ObjectDescriptor* parent = nullptr;
    uint64_t offset = 0;
    uint8_t fromEnd = 0;
    ArenaVector<ObjectDescriptor*> parts;
};

class ScratchGlobalObjectDescriptor : public ObjectDescriptor {
public:
    explicit ScratchGlobalObjectDescriptor(Arena* arena) : ObjectDescriptor(arena) { classWord = 8; }
    ObjectDescriptor* Clone(MachineSession& compiler) const override;

    uint8_t scratchArray = 0;
    uint32_t scratchIndex = 0;
    uint32_t elementDwords = 0;
};

} // namespace sc
