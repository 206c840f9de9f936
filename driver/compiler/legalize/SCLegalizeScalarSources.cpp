// Scalar sources read far from their definition within one region: a value
// the walk reaches its reader from only through a block that branches, or
// one that opens a join, is made again in front of the reader. A scalar
// value stands for the lanes that ran its definition; once a branch lies
// between, the reader may run on other lanes, so a value read from a lane
// (a first-lane read of a vector value) is read again where it is used,
// and any other goes through a per-lane copy behind its definition that
// the reader reads its first active lane of.
#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCLegalizer.h"
#include "SCOperand.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr uint32_t kOpPhi = 311, kOpJoinMarker = 279, kOpVectorMove = 824, kOpFirstLane = 922;
constexpr uint32_t kOpCombine = 307, kOpCompareI32 = 604, kConditionNotEqual = 2;
constexpr uint32_t kSteps = 4;

bool IsScalarSourceKind(uint32_t kind) {
    return kind == OPERAND_SCALAR_REG || kind == OPERAND_FLAT_SCRATCH || kind == OPERAND_SCALAR_TEMP ||
           kind == OPERAND_LANE_MASK_TEMP;
}

bool IsRegisterSourceKind(uint32_t kind) {
    return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP || IsScalarSourceKind(kind);
}

bool StartsJoin(const SCBlock* block) {
    const SCInst* first = block->FirstNonPhiInst();
    return first != nullptr && first->opcode == kOpJoinMarker;
}

// Whether the walk from the definition's block meets the reader's block in
// at most four steps through blocks with one successor, none opening a
// join.
bool ReachedStraight(const SCBlock* from, const SCBlock* use) {
    const SCBlock* current = from;
    for (uint32_t step = 0; step < kSteps; ++step) {
        if (current->SuccessorCount() != 1) return false;
        current = current->Successor(0);
        if (current == use) return true;
        if (StartsJoin(current)) return false;
    }
    return false;
}

// The destination of the definition that the operand is.
uint32_t ResultIndex(const SCInst* def, const SCOperand* op) {
    for (uint32_t d = 0; d < def->GetDstCount(); ++d)
        if (def->GetDst(d) == op) return d;
    return 0;
}

SCOperand* NewTemp(MachineSession& c, SCInst* inst, uint32_t kind, int size) {
    inst->SetDst(0, kind, static_cast<int32_t>(ir::NextRegNumber(c, kind)), size);
    return inst->GetDst(0);
}

} // namespace

void SCLegalizer::InsertAtUse(SCBlock* block, uint32_t slot, SCInst* user, SCInst* made) {
    made->sourceLocation[0] = user->sourceLocation[0];
    made->sourceLocation[1] = user->sourceLocation[1];
    if (user->opcode == kOpPhi && slot < block->PredecessorCount()) {
        SCBlock* from = block->Predecessor(slot);
        from->InsertBeforeTrailingBranches(made);
        made->block = from;
        return;
    }
    SCBlock::InsertBefore(block, user, made);
}

void SCLegalizer::LocalizeScalarSources(SCInst* inst) {
    SCBlock* use = inst->block;
    if (use == nullptr || use->region == nullptr) return;
    SCBlock* header = use->region->header;
    for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i) {
        SCOperand* op = inst->GetSrcOperand(i);
        if (op == nullptr || !IsScalarSourceKind(op->kind)) continue;
        SCInst* def = op->Definer();
        if (def == nullptr || !def->IsLinked() || def->block == nullptr) continue;
        SCBlock* defBlock = def->block;
        if (defBlock == use || defBlock == header || defBlock->region != use->region) continue;
        if (header != nullptr && header->SuccessorCount() == 1 && header->Successor(0) == defBlock) continue;
        if (ReachedStraight(defBlock, use)) continue;
        RemakeScalarSource(inst, i, def);
    }
}

void SCLegalizer::RemakeScalarSource(SCInst* inst, uint32_t slot, SCInst* def) {
    SCBlock* use = inst->block;
    SCOperand* op = inst->GetSrcOperand(slot);
    const uint16_t sub = inst->SrcSubLoc(slot);
    const uint16_t size = inst->SrcSlotSize(slot);
    // A definition with one register source read from a vector register,
    // the region's header or another region is made again at the reader.
    const SCOperand* only = nullptr;
    uint32_t registers = 0;
    for (uint32_t s = 0; s < def->SrcSlotCount(); ++s) {
        const SCOperand* src = def->GetSrcOperand(s);
        if (src != nullptr && IsRegisterSourceKind(src->kind)) {
            only = src;
            ++registers;
        }
    }
    const SCInst* onlyDef = only != nullptr ? only->Definer() : nullptr;
    const SCBlock* header = use->region->header;
    if (registers == 1 &&
        (only->kind == OPERAND_VECTOR_REG || only->kind == OPERAND_VECTOR_TEMP ||
         (onlyDef != nullptr && onlyDef->block == header) ||
         (onlyDef != nullptr && onlyDef->block != nullptr && onlyDef->block->region != use->region))) {
        SCInst* copy = def->CloneWithNewTemps(ir::InstArena(compiler_), compiler_);
        InsertAtUse(use, slot, inst, copy);
        SCOperand* result = copy->GetDst(ResultIndex(def, op));
        inst->SetSrcOperandSub(slot, result, sub, size, compiler_, 0);
        return;
    }
    if (op->kind == OPERAND_LANE_MASK_TEMP) {
        SCInst* lanes = LaneMaskToVector(op, def->block);
        SCInst* test = SCInst::Create(compiler_, kOpCompareI32);
        NewTemp(compiler_, test, OPERAND_LANE_MASK_TEMP, op->size);
        test->SetSrcOperand(0, lanes->GetDst(0));
        test->SetSrcImmed(1, 0);
        static_cast<SCInstVectorOpc*>(test)->compareCondition = kConditionNotEqual;
        InsertAtUse(use, slot, inst, test);
        inst->SetSrcOperand(slot, test->GetDst(0));
        return;
    }
    // Each dword copied per lane behind the definition, read back at the
    // reader from its first active lane.
    const uint32_t bytes = size != 0 ? size : op->size;
    const uint32_t dwords = (bytes + 3) / 4;
    SCInst* combine = nullptr;
    if (bytes > 4) {
        combine = SCInst::Create(compiler_, kOpCombine);
        NewTemp(compiler_, combine, OPERAND_SCALAR_TEMP, static_cast<int>(bytes));
        InsertAtUse(use, slot, inst, combine);
    }
    SCInst* after = def;
    if (def->opcode == kOpPhi)
        while (after->NextInBlock() != nullptr && after->NextInBlock()->opcode == kOpPhi) after = after->NextInBlock();
    SCInst* firstRead = nullptr;
    for (uint32_t k = 0; k < dwords; ++k) {
        const uint16_t at = static_cast<uint16_t>(sub + 4 * k);
        SCInst* move = nullptr;
        SCInst* next = after->NextInBlock();
        if (next != nullptr && next->opcode == kOpVectorMove && next->GetSrcOperand(0) == op &&
            next->SrcSubLoc(0) == at && next->SrcSlotSize(0) == 4)
            move = next;
        if (move == nullptr) {
            move = SCInst::Create(compiler_, kOpVectorMove);
            NewTemp(compiler_, move, OPERAND_VECTOR_TEMP, 4);
            move->SetSrcOperandSub(0, op, at, 4, compiler_, 0);
            move->sourceLocation[0] = def->sourceLocation[0];
            move->sourceLocation[1] = def->sourceLocation[1];
            SCBlock::InsertAfter(def->block, after, move);
        }
        after = move;
        SCInst* read = SCInst::Create(compiler_, kOpFirstLane);
        NewTemp(compiler_, read, OPERAND_SCALAR_TEMP, 4);
        read->SetSrcOperand(0, move->GetDst(0));
        if (combine != nullptr) {
            read->sourceLocation[0] = combine->sourceLocation[0];
            read->sourceLocation[1] = combine->sourceLocation[1];
            SCBlock::InsertBefore(combine->block, combine, read);
            combine->SetSrcOperand(k, read->GetDst(0));
        } else {
            InsertAtUse(use, slot, inst, read);
            firstRead = read;
        }
    }
    if (combine != nullptr) {
        inst->SetSrcOperandSub(slot, combine->GetDst(0), 0, static_cast<int32_t>(bytes), compiler_, 0);
        combines_.push_back(combine);
    } else {
        inst->SetSrcOperandSub(slot, firstRead->GetDst(0), 0, static_cast<int32_t>(bytes), compiler_, 0);
    }
}

} // namespace sc
