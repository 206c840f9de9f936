/*
 * Gives an operand description a fresh arena list of one kind, its count kept in step.
 */
#include "SCOpndPatternDescData.h"

#include "SCOperand.h"

namespace sc {

void SCOpndPatternDescData::InitKindList(Arena& arena, int32_t kind) {
    kindList = arena.New<ArenaVector<int32_t>>(&arena);
    kindList->PushBack(kind);
    kindListCount = 1;
}

} // namespace sc
