#pragma once
// The attributes of an instruction that its value key does not carry, one
// property class per instruction family. Families whose attributes are not
// captured here get a property that differs from every other instruction's,
// so they are numbered but never found equal to anything.
#include "SCValueKey.h"

namespace sc {

class Arena;
class SCInst;

// Builds the property of an instruction in the arena; null when its key
// alone decides (combines, undefined values). Scalar loads are comparable
// only in a program that writes no memory.
const SC_VNIntrinsicProp* MakeIntrinsicProp(Arena& arena, SCInst* inst, bool programWritesMemory);

// A scalar load that reads the same data wherever it stands in such a
// program: value numbering may keep one of two equal ones.
bool IsReadOnlyScalarLoad(const SCInst* inst, bool programWritesMemory);
// A store, atomic, or memory operation that is not a load.
bool WritesMemory(const SCInst* inst);

} // namespace sc
