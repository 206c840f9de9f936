// A scalar value merged at a join: both arms of a divergent if run, so a
// scalar register would hold one arm's value for every lane. The merge is
// made per lane instead: each value is moved into a vector register at the
// end of the arm it comes from and the phi merges those. Its readers read
// the vector value (the phi's destination operand is theirs too); a phi
// with a reader that only takes a scalar value stays, and the wave
// lowering refuses it.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCLegalizer.h"
#include "SCOperand.h"

#include <unordered_map>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpPhi = 311, kOpVectorMove = 824, kOpVectorMove64 = 825;

bool IsScalarPhi(const SCInst& inst) {
    if (inst.opcode != kOpPhi || inst.GetDstCount() != 1 || inst.GetDst(0) == nullptr) return false;
    const SCOperand* d = inst.GetDst(0);
    return d->kind == OPERAND_SCALAR_TEMP && (d->size == 4 || d->size == 8);
}

// A reader that takes the value from a vector register as well.
bool ReadsPerLane(const SCInst& reader) {
    if (reader.IsExport()) return true;
    if (reader.IsPhi()) return reader.GetDstCount() == 1 && SCOperand::IsVectorSideKind(reader.GetDstKind(0));
    return reader.IsVectorAlu() && !reader.IsScalarInst() && reader.opcode != 922;
}

} // namespace

void SCLegalizer::LegaliseScalarPhis(SCCFG& cfg) {
    std::vector<SCInst*> phis;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr && inst->IsPhi(); inst = inst->NextInBlock())
            if (IsScalarPhi(*inst)) phis.push_back(inst);
    if (phis.empty()) return;
    std::unordered_map<const SCOperand*, bool> perLane;
    for (SCInst* phi : phis) perLane.emplace(phi->GetDst(0), true);
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                auto it = perLane.find(inst->GetSrcOperand(s));
                if (it != perLane.end() && !ReadsPerLane(*inst)) it->second = false;
            }
    for (SCInst* phi : phis) {
        SCOperand* d = phi->GetDst(0);
        SCBlock* join = phi->block;
        if (!perLane[d] || phi->SrcSlotCount() != join->PredecessorCount()) continue;
        for (uint32_t s = 0; s < phi->SrcSlotCount(); ++s) {
            SCBlock* from = join->Predecessor(s);
            SCInst* move = SCInst::Create(compiler_, d->size == 8 ? kOpVectorMove64 : kOpVectorMove);
            move->SetDst(0, OPERAND_VECTOR_TEMP,
                         static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)), d->size);
            move->CopySrcFrom(0, s, phi, compiler_);
            const SCInst* last = from->LastInst();
            move->sourceLocation[0] = last != nullptr ? last->sourceLocation[0] : phi->sourceLocation[0];
            move->sourceLocation[1] = last != nullptr ? last->sourceLocation[1] : phi->sourceLocation[1];
            from->InsertBeforeTrailingBranches(move);
            move->block = from;
            phi->SetSrcOperand(s, move->GetDst(0));
        }
        // Every reader holds this operand: it reads the vector value now.
        SCInst::ChangeKindInPlace(d, OPERAND_VECTOR_TEMP);
        d->number = static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP));
    }
}

} // namespace sc
