// The bound a geometry stage's finishing puts on an emit inside a loop or an
// if, as the direct path bounds its emits: the test whether vertices are left
// (limit - 1 > the counter) is the unsigned compare into a lane mask, and each
// stream counter's select (the counter where the test holds, else the
// discard value that puts the vertex beyond the ring) the select on that
// mask.
#include "IRTranslator.h"

#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCOperand.h"
#include "ir/SCTargetInfo.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeCompareUnsigned = 607;
constexpr uint32_t kOpcodeSelect = 609;
constexpr uint32_t kConditionGreater = 3;
constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"

} // namespace

// A test read by the counters' selects alone, as their condition.
bool IRTranslator::IsEmitBound(IRInst* test) const {
    if (!test || test->Opcode() != IrSetGTUint || Machine()->CurrentStage() != kStageGeometry) return false;
    VRegInfo* reg = test->HasDestination() ? test->GetOperand(0)->vreg : nullptr;
    if (!reg || reg->UseCount() == 0) return false;
    Arena* scratch = Compiler()->EnsureArena(CompileSession::kArenaScratch);
    auto* uses = scratch->New<ArenaVector<IRInst*>>(scratch);
    reg->CopyUses(uses);
    // A select may carry the counter's value before it as a last source
    // (the value form keeps it for the components the select leaves, which
    // no reader of a counter reads).
    for (IRInst* use : *uses) {
        const bool carriesPrior = (use->Flags() & IRInst::kFlagExtraLastSource) != 0;
        if (use->Opcode() != IrCndEInt || use->OperandCount() != (carriesPrior ? 4 : 3) ||
            use->GetOperandDef(1) != test || use->GetOperandDef(3) == test)
            return false;
    }
    return true;
}

bool IRTranslator::TranslateEmitBound(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    if (opcode == IrSetGTUint) {
        if (!IsEmitBound(inst)) return false;
        const auto mask = static_cast<uint64_t>(inst->GetOperand(0)->component);
        uint32_t limit = 0;
        VRegInfo* counter = SourceValue(inst, 2);
        if (!inst->ReadsConstant(1, mask, &limit) || !counter) Unsupported(opcode);
        SCInst* compare = NewMachineInst(kOpcodeCompareUnsigned);
        if (!compare->IsCompare()) Compiler()->Fail(CompileSession::kErrorGeneric, kOpcodeCompareUnsigned);
        static_cast<SCInstVectorOpc*>(compare)->compareCondition = kConditionGreater;
        compare->SetSrcImmed(0, limit);
        compare->SetSrcValue(1, counter);
        compare->SetSrcSwizzle(1,
                               ComponentByte(static_cast<uint64_t>(inst->GetOperand(2)->component), 0) * 0x01010101u);
        const int laneMask = Machine()->TargetInfo()->GetRegKindSize(OPERAND_LANE_MASK_TEMP);
        compare->SetDst(0, OPERAND_LANE_MASK_TEMP,
                        static_cast<int32_t>(ir::NextRegNumber(*Machine(), OPERAND_LANE_MASK_TEMP)),
                        laneMask < 4 ? 4 : laneMask);
        CurrentBlock()->Append(compare);
        if (!emitBoundMasks_) {
            Arena* arena = Compiler()->EnsureArena(CompileSession::kArenaTranslation);
            emitBoundMasks_ = arena->New<ArenaVector<SCInst*>>(arena);
        }
        (*emitBoundMasks_)[static_cast<uint32_t>(inst->Number())] = compare;
        MarkHandled();
        return true;
    }
    if (opcode != IrCndEInt || !IsEmitBound(inst->GetOperandDef(1))) return false;
    // One test may bound the emits of several ways where the value form
    // found them testing the same counter: each select takes its own
    // test's mask.
    IRInst* test = inst->GetOperandDef(1);
    const auto number = static_cast<uint32_t>(test->Number());
    SCInst* bound = emitBoundMasks_ && number < emitBoundMasks_->Size() ? (*emitBoundMasks_)[number] : nullptr;
    if (!bound) Unsupported(opcode);
    const auto mask = static_cast<uint64_t>(inst->GetOperand(0)->component);
    uint32_t discard = 0;
    VRegInfo* counter = SourceValue(inst, 3);
    if (mask != kWriteX || !inst->ReadsConstant(2, mask, &discard) || !counter) Unsupported(opcode);
    VRegInfo* dst = DefinitionValue(inst);
    SCInst* select = NewMachineInst(kOpcodeSelect);
    select->SetSrcImmed(0, discard);
    select->SetSrcValue(1, counter);
    select->SetSrcSwizzle(1, ComponentByte(static_cast<uint64_t>(inst->GetOperand(3)->component), 0) * 0x01010101u);
    select->SetSrcOperand(2, bound->GetDst(0));
    select->SetDstValue(0, dst);
    *select->GetDstRegNumRef(0) = static_cast<int32_t>(kWriteX);
    CurrentBlock()->Append(select);
    RecordValue(inst, dst);
    return true;
}

} // namespace sc
