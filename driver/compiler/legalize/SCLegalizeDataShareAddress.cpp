// A data-share address computed as a register plus a constant is computed
// again in front of a use that comes long after the last one, so that the
// address register does not live across the whole block (the generations
// that fold the constant into the instruction's offset keep theirs).
//
//   t1 = v_add_u32 #16, t0
//   ds_read t1                  (a use)
//   ... more than 256 instructions ...
//   t9 = v_add_u32 #16, t0      (recomputed)
//   ds_read t9
#include "IRContext.h"
#include "LegaliserTarget.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCLegalizer.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpAddCarryOut = 537, kOpAdd = 545, kOpVectorMove = 824, kOpScalarMove = 447;
constexpr uint32_t kRecomputeDistance = 256;
constexpr unsigned kOptionDataShareOffsetFolding = 112;

// The flag word a recomputation carries: what the original says of itself,
// not how its operands are stored, whether it is linked or what kinds its
// destinations are (the recomputation's own destination setters give those
// marks).
uint32_t CarriedFlags(const SCInst& inst) {
    return inst.flags &
           ~uint32_t{SCInst::FlagDstArray | SCInst::FlagRemoved | SCInst::FlagsConstructed | SCInst::kDstKindMarks};
}

// The immediate a source gives: itself, or what a move of an immediate
// into the temporary it reads holds.
bool ImmediateOf(const SCInst& inst, uint32_t slot, uint32_t& value) {
    const SCOperand* op = inst.GetSrcOperand(slot);
    if (op == nullptr) return false;
    if (op->IsImmediate()) {
        value = static_cast<uint32_t>(op->payload);
        return true;
    }
    const SCInst* def = inst.GetSrcDefInst(slot);
    if (def == nullptr || (def->opcode != kOpVectorMove && def->opcode != kOpScalarMove) || def->SrcSlotCount() == 0 ||
        def->GetSrcOperand(0) == nullptr || !def->GetSrcOperand(0)->IsImmediate())
        return false;
    value = static_cast<uint32_t>(def->GetSrcOperand(0)->payload);
    return true;
}

bool IsTemporary(uint32_t kind) { return kind == OPERAND_VECTOR_TEMP || kind == OPERAND_SCALAR_TEMP; }

bool IsScalarRegister(uint32_t kind) { return kind == OPERAND_SCALAR_REG || kind == OPERAND_SCALAR_TEMP; }

} // namespace

// The register part and constant of an address computation, or false when
// it is not one.
bool SCLegalizer::DescribeAddress(SCInst* def, AddressComputation& out) {
    if (def->opcode != kOpAdd && def->opcode != kOpAddCarryOut && def->opcode != kOpVectorMove) return false;
    bool haveRegister = false, haveImmediate = def->opcode == kOpVectorMove;
    out = AddressComputation{};
    const uint32_t sources = def->opcode == kOpVectorMove ? 1u : 2u;
    for (uint32_t slot = 0; slot < sources && slot < def->SrcSlotCount(); ++slot) {
        uint32_t value = 0;
        if (ImmediateOf(*def, slot, value)) {
            out.immediate = value;
            haveImmediate = true;
        } else if (def->GetSrcOperand(slot) != nullptr && IsTemporary(def->GetSrcKind(slot))) {
            out.source = def->GetSrcOperand(slot);
            out.subLocation = def->SrcSubLoc(slot);
            haveRegister = true;
        }
    }
    return haveRegister && haveImmediate;
}

void SCLegalizer::RematerialiseAddress(SCBlock* block, SCInst* inst) {
    const auto* share = static_cast<const SCInstDataShare*>(inst);
    if (legalise::KeepsDataShareAddress(ir::Target(compiler_).Family(), inst->opcode, share->gds != 0) ||
        ir::TestOption(compiler_, kOptionDataShareOffsetFolding) || inst->SrcSlotCount() == 0)
        return;
    SCOperand* address = inst->GetSrcOperand(0);
    if (address == nullptr || !IsTemporary(address->kind)) return;
    SCInst* def = inst->GetSrcDefInst(0);
    if (def == nullptr || def->block != block) return;
    auto found = addressData_.find(def);
    if (found == addressData_.end()) {
        AddressComputation computation;
        if (!DescribeAddress(def, computation)) return;
        if (SCInst* sourceDef = computation.source->Definer(); sourceDef != nullptr) {
            auto inner = addressData_.find(sourceDef);
            if (inner != addressData_.end()) addressComputations_[inner->second].keepInPlace = true;
        }
        addressComputations_.push_back(computation);
        found = addressData_.emplace(def, addressComputations_.size() - 1).first;
    }
    const size_t index = found->second;
    const AddressComputation data = addressComputations_[index];
    if (!data.keepInPlace && data.lastUseStamp != 0 && data.lastUseStamp + kRecomputeDistance < visitedCount_) {
        SCInst* copy = SCInst::Create(compiler_, def->opcode);
        copy->flags |= CarriedFlags(*def);
        def->CopyModifiersTo(compiler_, copy);
        for (uint32_t d = 0; d < def->GetDstCount(); ++d) {
            const uint32_t kind = d == 0 ? uint32_t{OPERAND_VECTOR_TEMP} : def->GetDstKind(d);
            const int size = d == 0 ? 4 : def->GetDst(d)->size;
            copy->SetDst(d, kind, static_cast<int32_t>(ir::NextRegNumber(compiler_, kind)), size);
        }
        SCOperand* source = data.source;
        uint16_t subLocation = data.subLocation;
        if (SCInst* sourceDef = source->Definer();
            sourceDef != nullptr && (sourceDef->flags & SCInst::FlagSingleUseCopy) != 0) {
            // A copy made for one reader gets another for this one.
            SCInst* again = SCInst::Create(compiler_, sourceDef->opcode);
            again->flags |= CarriedFlags(*sourceDef);
            sourceDef->CopyModifiersTo(compiler_, again);
            for (uint32_t s = 0; s < sourceDef->SrcSlotCount(); ++s) again->CopySrcFrom(s, s, sourceDef, compiler_);
            again->SetDst(0, OPERAND_VECTOR_TEMP,
                          static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)), 4);
            SCBlock::InsertBefore(block, inst, again);
            source = again->GetDst(0);
        }
        if (IsScalarRegister(source->kind) && !ir::Target(compiler_).IsInlineConstant32(data.immediate)) {
            SCInst* constant = SCInst::Create(compiler_, kOpVectorMove);
            constant->SetDst(0, OPERAND_VECTOR_TEMP,
                             static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)), 4);
            constant->SetSrcImmed(0, data.immediate);
            SCBlock::InsertBefore(block, inst, constant);
            copy->SetSrcOperandSub(0, source, subLocation, 4, compiler_, 0);
            copy->SetSrcOperand(1, constant->GetDst(0));
        } else if (def->opcode == kOpVectorMove) {
            copy->SetSrcOperandSub(0, source, subLocation, 4, compiler_, 0);
        } else {
            copy->SetSrcImmed(0, data.immediate);
            copy->SetSrcOperandSub(1, source, subLocation, 4, compiler_, 0);
        }
        copy->sourceLocation[0] = inst->sourceLocation[0];
        copy->sourceLocation[1] = inst->sourceLocation[1];
        SCBlock::InsertBefore(block, inst, copy);
        addressData_.emplace(copy, index);
        inst->SetSrcOperandSub(0, copy->GetDst(0), 0, 4, compiler_, 0);
        Visit(block, copy);
    }
    addressComputations_[index].lastUseStamp = visitedCount_;
}

} // namespace sc
