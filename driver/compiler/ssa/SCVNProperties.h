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
// alone decides (combines, undefined values).
const SC_VNIntrinsicProp* MakeIntrinsicProp(Arena& arena, SCInst* inst);

} // namespace sc
