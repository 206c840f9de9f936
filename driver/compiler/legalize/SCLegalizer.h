#pragma once
// Operands every generation can encode, before register allocation:
//
//   before:  t2 = v_mul_f32 t1, #0x41000000     (a literal in the second slot)
//   after:   t3 = v_mov_b32 #0x41000000
//            t2 = v_mul_f32 t1, t3
//
// Literals stay only where a one-word form can carry them (the first source
// of a short-form instruction); a vector instruction reads at most one
// scalar value (register or literal); exports and buffer stores read vector
// registers; an
// integer add the generation has only with a carry-out gets one.
#include <cstdint>

namespace sc {

class MachineSession;
class SCBlock;
class SCInst;

class SCLegalizer {
public:
    explicit SCLegalizer(MachineSession& compiler) : compiler_(compiler) {}

    void Run();

    // The first instruction whose operands its generation cannot encode, or
    // null: checked after the legaliser, so that an instruction no rule
    // repaired ends the compile instead of encoding a wrong read.
    static SCInst* FindIllegal(MachineSession& compiler);

    // An integer add or subtract whose plain form the generation lacks but
    // whose carry-out form it has: the legaliser rebuilds it in that form.
    static bool NeedsCarryForm(MachineSession& compiler, const SCInst& inst);

private:
    void LegaliseVectorAlu(SCBlock* block, SCInst* inst);
    void LegaliseExport(SCBlock* block, SCInst* inst);
    void LegaliseBufferStore(SCBlock* block, SCInst* inst);
    void CopyToVector(SCBlock* block, SCInst* inst, uint32_t slot);
    // Replaces the instruction by its carry-out form (and the saturating
    // select); answers the first new instruction.
    SCInst* RebuildWithCarry(SCBlock* block, SCInst* inst);

    MachineSession& compiler_;
};

} // namespace sc
