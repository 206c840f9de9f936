#include "SCInstOperandTable.h"

#include "IRContext.h"

namespace sc {

SCInstOperandTable::SCInstOperandTable(uint32_t op, int32_t instId) : SCInst(op, instId) {
    buckets_ = static_cast<ArenaVector<SCOperand*>**>(OwnArena().AllocZeroed(kBuckets, sizeof(void*)));
}

SCInst* SCInstOperandTable::Create(Arena& arena, MachineSession&, uint32_t opcode, int32_t id) {
    return ir::NewInArena<SCInstOperandTable>(arena, opcode, id);
}

// A copy of the table is a new, empty table: interned operands keep pointing
// to the table that made them, so none can be shared with the copy.
SCInst* SCInstOperandTable::Clone(Arena& arena, MachineSession& compiler) const {
    SCInst* clone = CreateInArena(arena, compiler, opcode);
    clone->flags = flags & ~static_cast<uint32_t>(FlagDstArray | kDstKindMarks);
    return clone;
}

SCOperand* SCInstOperandTable::NewOperand(uint32_t kind, int32_t number, int size) {
    SCOperand* fresh = SCOperand::Allocate(OwnArena());
    fresh->kind = kind;
    fresh->number = number;
    fresh->size = static_cast<uint16_t>(size);
    fresh->payload = 0;
    ArenaVector<SCOperand*>*& bucket = buckets_[SCOperand::Hash(fresh) & (kBuckets - 1)];
    if (bucket == nullptr) bucket = ir::NewInArena<ArenaVector<SCOperand*>>(OwnArena(), &OwnArena());
    for (uint32_t i = 0; i < bucket->Size(); ++i)
        if (SCOperand::CompareForEquality(bucket->Data()[i], fresh) == 0) return bucket->Data()[i];
    fresh->SetDefiner(this);
    bucket->PushBack(fresh);
    ++count_;
    return fresh;
}

} // namespace sc
