// A function's frame set-up on the call stack travels in frame
// instructions: at its entry the stack register and the frame above it, at
// its exit the release. Before any register is chosen they are gathered at
// the top of the entry block and the bottom of the exit block, each joined
// to the rest of the function through a copy, so the body's values are not
// held apart from them and the assignment can still give copy and frame
// instruction one register.
#include "SCRegisterAllocator.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCOperand.h"
#include "SCRegAllocData.h"
#include "SCScratchSetup.h"

#include <algorithm>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpFrame = 318, kOpFrameRelease = 319, kOpCombine = 307, kOpEndUse = 322;
// The frame instruction that sets a function's stack register; mode 3
// hands over a value of the same chain.
constexpr uint32_t kModeStack = 2, kModeChained = 3;

uint32_t ModeOf(const SCInst* inst) { return static_cast<const SCInstInternalStack*>(inst)->stackArgA; }

SCInstRegAllocData* DataOf(Arena& records, MachineSession& compiler, SCInst* inst) {
    SCInstRegAllocData* data = InstData(inst);
    return data != nullptr ? data : CreateInstRegAllocData(records, compiler, inst, true);
}

bool IsScalar(const SCOperand* op) {
    return op != nullptr && (op->kind == OPERAND_SCALAR_TEMP || op->kind == OPERAND_SCALAR_REG);
}

} // namespace

SCInst* SCRegisterAllocator::CopySourceToTemp(SCBlock* block, SCInst* inst, uint32_t slot) {
    SCOperand* source = inst->GetSrcOperand(slot);
    const uint32_t bytes = inst->SrcSlotSize(slot);
    const uint32_t kind = TempKindOfClass(RegClassOfKind(source->kind));
    SCInst* copy = MakeCopy(kind, static_cast<int32_t>(ir::NextRegNumber(*compiler, kind)), source,
                            inst->SrcSubLoc(slot), (bytes + 3) / 4, true);
    SCBlock::InsertBefore(block, inst, copy);
    cfg->FindOrAddInstById(copy);
    inst->SetSrcOperandSub(slot, copy->GetDst(0), 0, static_cast<int32_t>(bytes), *compiler, 0);
    DataOf(records, *compiler, inst)->InitSourceData(*compiler, inst);
    return copy;
}

void SCRegisterAllocator::PlaceFunctionArguments(SCBlock* block) {
    for (FuncRegion* f = cfg->FirstFunction(); f != nullptr; f = cfg->NextFunction(f)) {
        if (f->header == block) PlaceEntryFrames(f, block);
        if (f->closing == block) PlaceExitReleases(block);
    }
}

void SCRegisterAllocator::PlaceEntryFrames(FuncRegion* function, SCBlock* block) {
    if (block->FirstInst() == nullptr || block->FirstInst()->NextInBlock() == nullptr) return;
    std::vector<SCInst*> frames;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (inst->opcode == kOpFrame) frames.push_back(inst);
    const size_t count = frames.size();
    if (count == 0) return;
    SCInst* last = nullptr;
    for (size_t i = 0; i < count; ++i) {
        block->Unlink(frames[i]);
        if (last == nullptr)
            block->InsertAfterHeaderPseudos(frames[i]);
        else
            SCBlock::InsertAfter(block, last, frames[i]);
        last = frames[i];
    }
    // Each frame instruction reads the one before it, so none reads a copy
    // made below them all.
    SCInst* placeAfter = last;
    for (size_t i = 0; i < count; ++i) {
        SCInst* frame = frames[i];
        if (i > 0) frame->SetSrcOperand(0, frames[i - 1]->GetDst(0));
        const uint32_t mode = ModeOf(frame);
        if (mode != kModeStack && mode != kModeChained) continue;
        // The copy takes over the frame instruction's result; the frame
        // instruction writes a temporary of its own.
        SCOperand* result = frame->GetDst(0);
        SCInst* copy = SCInst::Create(*compiler, kOpCombine);
        copy->SetDstOperand(0, result);
        frame->SetDst(0, result->kind, static_cast<int32_t>(ir::NextRegNumber(*compiler, result->kind)),
                      static_cast<int>(result->size));
        copy->SetSrcOperandSub(0, frame->GetDst(0), 0, static_cast<int32_t>(result->size), *compiler, 0);
        SCBlock::InsertAfter(block, placeAfter, copy);
        placeAfter = copy;
        cfg->FindOrAddInstById(copy);
        SCInstRegAllocData* data = CreateInstRegAllocData(records, *compiler, copy, true);
        SCDstAllocRecord& rec = data->dstRecords[0];
        if (rec.constraint != kConstraintFixed && rec.constraint != kConstraintLevel &&
            rec.constraint != kConstraintTied) {
            rec.constraint = kConstraintSourceHint;
            rec.constraintValue = 0;
        }
        DataOf(records, *compiler, frame)->flags |= SCInstRegAllocData::kMadeByAllocator;
        if (mode != kModeStack) continue;
        data->flags |= SCInstRegAllocData::kStackRegister | SCInstRegAllocData::kMadeByAllocator;
        if (!function->mainMarker) continue;
        // The main program's stack starts at the wave's own scratch offset,
        // and its stack register is held to the end of the entry block, so
        // nothing there takes its register while calls still need it.
        if (SCInst* offset = FindScratchSetup(block).offset) frame->SetSrcOperand(0, offset->GetDst(0));
        SCInst* end = SCInst::Create(*compiler, kOpEndUse);
        end->SetDst(0, OPERAND_NONE, 0, std::max(4, static_cast<int>(result->size)));
        end->SetSrcOperand(0, result);
        end->SetSrcSlotSize(0, static_cast<uint32_t>(result->size));
        block->AppendBeforeBranch(end);
        cfg->FindOrAddInstById(end);
        CreateInstRegAllocData(records, *compiler, end, true);
    }
}

void SCRegisterAllocator::PlaceExitReleases(SCBlock* block) {
    SCInst* moved = nullptr;
    for (SCInst* inst = block->LastInst(); inst != nullptr;) {
        SCInst* prev = inst->PrevInBlock();
        if (inst->opcode == kOpFrameRelease) {
            block->Unlink(inst);
            if (moved == nullptr)
                block->InsertBeforeTrailingBranches(inst);
            else
                SCBlock::InsertBefore(block, moved, inst);
            moved = inst;
        }
        inst = prev;
    }
    for (SCInst* inst = moved; inst != nullptr; inst = inst->NextInBlock()) {
        if (inst->opcode != kOpFrameRelease || !IsScalar(inst->GetSrcOperand(0))) continue;
        const SCInst* from = inst->GetSrcOperand(0)->Definer();
        const bool stack =
            from != nullptr &&
            ((from->opcode == kOpFrame && ModeOf(from) == kModeStack) ||
             (InstData(from) != nullptr && (InstData(from)->flags & SCInstRegAllocData::kStackRegister)));
        SCInst* copy = CopySourceToTemp(block, inst, 0);
        if (stack) InstData(copy)->flags |= SCInstRegAllocData::kStackRegister;
    }
}

} // namespace sc
