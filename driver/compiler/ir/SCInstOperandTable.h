#pragma once
#include "SCInst.h"

namespace sc {

// The operand-holder instruction: hands out one shared operand object per
// (kind, number), and per value for immediates.
class SCInstOperandTable : public SCInst {
public:
    static constexpr uint32_t kBuckets = 256;

    SCInstOperandTable(uint32_t opcode, int32_t id);
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    bool IsInternal() const override { return true; }
    SCInst* Clone(Arena& arena, MachineSession& compiler) const override;

    SCOperand* NewOperand(uint32_t kind, int32_t number, int size);
    uint32_t InternedCount() const { return count_; }

private:
    ArenaVector<SCOperand*>** buckets_;
    uint32_t count_ = 0;
};

} // namespace sc
