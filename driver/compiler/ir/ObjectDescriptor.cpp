#include "ObjectDescriptor.h"

#include "IRContext.h"
#include "SCCFG.h"

namespace sc {

namespace {

void CopyBase(const ObjectDescriptor& from, ObjectDescriptor& to) {
    to.classWord = from.classWord;
    to.size = from.size;
    to.unitSize = from.unitSize;
    to.parent = from.parent;
    to.offset = from.offset;
    to.fromEnd = from.fromEnd;
}

} // namespace

ObjectDescriptor* ObjectDescriptor::Clone(MachineSession& compiler) const {
    ObjectDescriptor* copy = ir::CurrentCFG(compiler)->NewObjectDescriptor();
    CopyBase(*this, *copy);
    return copy;
}

ObjectDescriptor* ScratchGlobalObjectDescriptor::Clone(MachineSession& compiler) const {
    ScratchGlobalObjectDescriptor* copy = ir::CurrentCFG(compiler)->NewScratchGlobalObjectDescriptor();
    CopyBase(*this, *copy);
    copy->scratchArray = scratchArray;
    copy->scratchIndex = scratchIndex;
    copy->elementDwords = elementDwords;
    return copy;
}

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

uint64_t ObjectDescriptor::Position() const {
    if (parent == nullptr) return 0;
    return fromEnd ? parent->size - offset - size : offset;
}

} // namespace sc
