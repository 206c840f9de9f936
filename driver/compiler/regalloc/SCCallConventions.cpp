// Kept subroutine calls: every function's arguments, results and return
// address are pinned to the registers its construct names, through copies
// the assignment may coalesce away. Each call copies its arguments into the
// callee's argument registers before it and its results out of the
// callee's result registers after it; the callee copies them in and out at
// its entry and exit. On a call stack the caller's frame register reaches
// the callee the same way, in the callee's stack register, and the callee
// gives its stack back in that register at its exit.
//
// While the registers are assigned, each call block leads into its callee
// and the callee's exit back to the block after the call, so every value
// live across a call is live through the callee: the callee's values never
// take its registers, and nothing needs saving. Every callee has one
// caller from outside its own cycle of calls: a body called from several
// places was copied per call after SSA form. A call inside the cycle (a
// body calling itself) is not linked: the values live across it are saved
// around it on the stack (SCRecursiveCallSaves).
#include "SCRegisterAllocator.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCOpcodes.h"
#include "SCOperand.h"
#include "SCScratchSetup.h"
#include "support/BitVector.h"

#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpSubroutineInputs = 295;
constexpr uint32_t kOpReturnAddress = 298;
constexpr uint32_t kOpSubroutineResults = 317;
constexpr uint32_t kFirstArgumentSlot = 2;
constexpr uint32_t kOpCombine = 307, kOpScalarMove64 = 448;
constexpr uint32_t kEntryScalar = 4, kEntryVector = 5;
constexpr uint32_t kOpEntryDefinition = 297, kOpFrame = 318, kOpFrameRelease = 319, kOpEndUse = 322;
constexpr uint32_t kFrameAllocate = 1;

using Entry = SCControlFlowConstruct::Entry;

bool HasRegister(const Entry& e) { return e.word0 == kEntryScalar || e.word0 == kEntryVector; }
uint32_t RegisterKind(const Entry& e) { return e.word0 == kEntryScalar ? OPERAND_SCALAR_REG : OPERAND_VECTOR_REG; }
uint32_t Dwords(uint32_t bytes) { return (bytes + 3) / 4; }

SCInst* FirstOf(SCBlock* block, uint32_t opcode) {
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (inst->opcode == opcode) return inst;
    return nullptr;
}

SCInst* CallOf(SCBlock* block) {
    SCInst* last = block->LastInst();
    return last != nullptr && last->opcode == SCOpCallBlock ? last : nullptr;
}

} // namespace

// A pair moves whole: a combine of a pair would take its source's
// register as its own and leave nothing to keep apart from the call's
// write of the same register.
SCInst* SCRegisterAllocator::PairMove(SCInst* copy) {
    if (copy->opcode != kOpCombine || copy->GetDst(0) == nullptr || copy->GetDst(0)->size != 8) return copy;
    const uint32_t kind = copy->GetDst(0)->kind;
    if (kind != OPERAND_SCALAR_TEMP && kind != OPERAND_SCALAR_REG) return copy;
    SCInst* move = SCInst::Create(*compiler, kOpScalarMove64);
    move->SetDstOperand(0, copy->GetDst(0));
    move->SetSrcOperandSub(0, copy->GetSrcOperand(0), copy->SrcSubLoc(0), 8, *compiler, 0);
    return move;
}

// The destination's value moves to a fresh definition right after `inst`:
// `inst` writes the pinned register, the copy reads it into the value's
// own operand, so every reader keeps its operand.
void SCRegisterAllocator::PinDestinationThroughCopy(SCBlock* block, SCInst* inst, uint32_t dst, const Entry& e,
                                                    bool copyInSuccessor) {
    SCOperand* value = inst->GetDst(dst);
    if (value == nullptr) return;
    const uint32_t bytes = value->size;
    inst->SetDst(dst, RegisterKind(e), static_cast<int32_t>(e.word1), static_cast<int>(bytes));
    SCInst* copy = MakeCopy(value->kind, value->number, inst->GetDst(dst), 0, Dwords(bytes), false);
    copy->SetDstOperand(0, value);
    copy = PairMove(copy);
    if (copyInSuccessor)
        block->InsertAfterPhis(copy);
    else
        SCBlock::InsertAfter(block, inst, copy);
    cfg->FindOrAddInstById(copy);
}

// The source's value is copied into the pinned register right before
// `inst`, which reads the register instead.
void SCRegisterAllocator::PinSourceThroughCopy(SCBlock* block, SCInst* inst, uint32_t slot, const Entry& e) {
    SCOperand* value = inst->GetSrcOperand(slot);
    if (value == nullptr) return;
    const uint32_t bytes = inst->SrcSlotSize(slot);
    SCInst* copy =
        MakeCopy(RegisterKind(e), static_cast<int32_t>(e.word1), value, inst->SrcSubLoc(slot), Dwords(bytes), false);
    copy = PairMove(copy);
    SCBlock::InsertBefore(block, inst, copy);
    cfg->FindOrAddInstById(copy);
    inst->SetSrcOperandSub(slot, copy->GetDst(0), 0, static_cast<int32_t>(bytes), *compiler, 0);
}

// In a recursive function every reader of a value pinned at the entry reads
// a copy of it instead: the copy is a temporary, which the saves around the
// recursive calls keep, where the interface register is written by every
// nested call.
SCOperand* SCRegisterAllocator::ReadPinnedThroughCopy(FuncRegion* function, SCOperand* value) {
    if (value == nullptr || value->Definer() == nullptr ||
        (value->kind != OPERAND_VECTOR_REG && value->kind != OPERAND_SCALAR_REG))
        return value;
    const bool vector = value->kind == OPERAND_VECTOR_REG;
    const uint32_t kind = vector ? OPERAND_VECTOR_TEMP : OPERAND_SCALAR_TEMP;
    SCInst* copy =
        MakeCopy(kind, static_cast<int32_t>(ir::NextRegNumber(*compiler, kind)), value, 0, Dwords(value->size), false);
    copy = PairMove(copy);
    SCBlock::InsertAfter(function->header, value->Definer(), copy);
    cfg->FindOrAddInstById(copy);
    const SCInst* pin = value->Definer();
    for (SCBlock* b = function->header; b != nullptr; b = b->NextBlock()) {
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            for (uint32_t s = 0; s < inst->SrcSlotCount() && inst != copy && inst != pin && inst->opcode != kOpFrame;
                 ++s)
                if (inst->GetSrcOperand(s) == value)
                    inst->SetSrcOperandSub(s, copy->GetDst(0), static_cast<int32_t>(inst->SrcSubLoc(s)),
                                           static_cast<int32_t>(inst->SrcSlotSize(s)), *compiler,
                                           inst->GetSrcExtend(s));
        if (b == function->closing) break;
    }
    return copy->GetDst(0);
}

void SCRegisterAllocator::PrepareFunction(FuncRegion* function) {
    const SCControlFlowConstruct* c = function->construct;
    if (c == nullptr || !c->registersAssigned) ir::RaiseError(*compiler, kErrorInternal);
    const bool recursive = cfg->CallsThrough(function, function);
    if (SCInst* inputs = FirstOf(function->header, kOpSubroutineInputs))
        for (uint32_t i = inputs->GetDstCount(); i-- > 0;)
            if (i < c->FirstListSize() && HasRegister(c->FirstListAt(i))) {
                SCOperand* value = inputs->GetDst(i);
                PinDestinationThroughCopy(function->header, inputs, i, c->FirstListAt(i), false);
                if (recursive) ReadPinnedThroughCopy(function, value);
            }
    if (SCInst* address = FirstOf(function->header, kOpReturnAddress))
        if (HasRegister(c->returnAddress)) {
            SCOperand* value = address->GetDst(0);
            PinDestinationThroughCopy(function->header, address, 0, c->returnAddress, false);
            if (recursive) ReadPinnedThroughCopy(function, value);
        }
    if (SCInst* results = FirstOf(function->closing, kOpSubroutineResults))
        for (uint32_t i = 0; i < results->SrcSlotCount() && i < c->SecondListSize(); ++i)
            if (HasRegister(c->SecondListAt(i)))
                PinSourceThroughCopy(function->closing, results, i, c->SecondListAt(i));
    if (!c->hasStackRegister || !HasRegister(c->stackRegister)) return;
    // The stack arrives in its register and is given back in it as it
    // came (the release's result is the stack less the frame's size): the
    // end use after the release reads the incoming value there too.
    SCOperand* incoming = nullptr;
    for (SCInst* inst = function->header->FirstInst(); inst != nullptr && incoming == nullptr;
         inst = inst->NextInBlock())
        if (inst->opcode == kOpEntryDefinition &&
            static_cast<SCInstInternalOp0*>(inst)->op0ArgA == kScratchDefinition &&
            static_cast<SCInstInternalOp0*>(inst)->op0ArgB == kScratchIncomingStackTag) {
            incoming = inst->GetDst(0);
            PinDestinationThroughCopy(function->header, inst, 0, c->stackRegister, false);
            if (recursive) incoming = ReadPinnedThroughCopy(function, incoming);
        }
    for (SCInst* inst = function->closing->FirstInst(); inst != nullptr && incoming != nullptr;
         inst = inst->NextInBlock()) {
        const SCInst* from = inst->opcode == kOpEndUse && inst->SrcSlotCount() > 0 && inst->GetSrcOperand(0) != nullptr
                                 ? inst->GetSrcOperand(0)->Definer()
                                 : nullptr;
        if (from != nullptr && from->opcode == kOpFrameRelease) {
            const uint32_t slot = inst->SrcSlotCount();
            inst->SetSrcOperandSub(slot, incoming, 0, static_cast<int32_t>(kScratchOffsetBytes), *compiler, 0);
            PinSourceThroughCopy(function->closing, inst, slot, c->stackRegister);
            break;
        }
    }
}

// On a call stack the caller's frame register is the callee's stack
// register at its entry: it is copied into the callee's stack register
// right before the call, which reads it there.
void SCRegisterAllocator::HandOverStack(SCBlock* block, SCInst* call, FuncRegion* callee) {
    const SCControlFlowConstruct* c = callee->construct;
    if (!c->hasStackRegister || !HasRegister(c->stackRegister)) return;
    FuncRegion* caller = nullptr;
    for (CFRegion* r = block->region; r != nullptr && caller == nullptr; r = r->parent)
        if (r->IsFunc()) caller = static_cast<FuncRegion*>(r);
    for (FuncRegion* f = cfg->FirstFunction(); f != nullptr && caller == nullptr; f = cfg->NextFunction(f))
        if (f->mainMarker) caller = f;
    SCInst* frame = nullptr;
    for (SCInst* inst = caller != nullptr ? caller->header->FirstInst() : nullptr; inst != nullptr && frame == nullptr;
         inst = inst->NextInBlock())
        if (inst->opcode == kOpFrame && static_cast<SCInstInternalStack*>(inst)->stackArgA == kFrameAllocate)
            frame = inst;
    if (frame == nullptr) ir::RaiseError(*compiler, kErrorInternal);
    const uint32_t slot = call->SrcSlotCount();
    call->SetSrcOperandSub(slot, frame->GetDst(0), 0, static_cast<int32_t>(kScratchOffsetBytes), *compiler, 0);
    PinSourceThroughCopy(block, call, slot, c->stackRegister);
}

void SCRegisterAllocator::LowerCallBlock(SCBlock* block, FuncRegion* callee) {
    SCInst* call = CallOf(block);
    const SCControlFlowConstruct* c = callee->construct;
    if (call == nullptr || c == nullptr || !c->registersAssigned || block->SuccessorCount() != 1)
        ir::RaiseError(*compiler, kErrorInternal);
    for (uint32_t i = 0; i < c->FirstListSize() && kFirstArgumentSlot + i < call->SrcSlotCount(); ++i)
        if (HasRegister(c->FirstListAt(i)))
            PinSourceThroughCopy(block, call, kFirstArgumentSlot + i, c->FirstListAt(i));
    HandOverStack(block, call, callee);
    // The call writes the return address where the callee's entry finds it.
    if (HasRegister(c->returnAddress) && call->GetDstCount() > 0 && call->GetDst(0) != nullptr)
        call->SetDst(0, RegisterKind(c->returnAddress), static_cast<int32_t>(c->returnAddress.word1),
                     static_cast<int>(Dwords(c->returnAddress.bytes) * 4));
    SCBlock* back = block->Successor(0);
    for (uint32_t j = 0; j < c->SecondListSize() && j + 1 < call->GetDstCount(); ++j)
        if (HasRegister(c->SecondListAt(j))) PinDestinationThroughCopy(back, call, j + 1, c->SecondListAt(j), true);
}

// The convention's registers were chosen above every register the program
// named then; a pass since may have named more. An argument in a register
// the program holds a value of its own in would overwrite it.
void SCRegisterAllocator::CheckConventionRegisters() {
    BitVector* named[2] = {BitVector::Create(budget.hwCount[0] + 64, scratchArena),
                           BitVector::Create(budget.hwCount[1] + 64, scratchArena)};
    auto note = [&](const SCOperand* op, uint32_t bytes) {
        if (op == nullptr || op->number < 0 || (op->kind != OPERAND_SCALAR_REG && op->kind != OPERAND_VECTOR_REG))
            return;
        BitVector& v = *named[op->kind == OPERAND_SCALAR_REG ? 0 : 1];
        for (uint32_t r = static_cast<uint32_t>(op->number); r < op->number + Dwords(bytes) && r < v.BitCount(); ++r)
            v.Set(r);
    };
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (inst->GetDst(d)) note(inst->GetDst(d), inst->GetDst(d)->size);
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
                note(inst->GetSrcOperand(s), inst->SrcSlotSize(s) + inst->SrcSubLoc(s));
        }
    auto check = [&](const Entry& e) {
        if (!HasRegister(e)) return;
        const BitVector& v = *named[e.word0 == kEntryScalar ? 0 : 1];
        for (uint32_t r = e.word1; r < e.word1 + Dwords(e.bytes); ++r)
            if (r >= v.BitCount() || v.Test(r)) ir::RaiseError(*compiler, kErrorNotSupported);
    };
    for (FuncRegion* f = cfg->FirstFunction(); f != nullptr; f = cfg->NextFunction(f)) {
        const SCControlFlowConstruct* c = f->construct;
        if (f->mainMarker || c == nullptr) continue;
        if (c->hasReturnAddress) check(c->returnAddress);
        if (c->hasStackRegister) check(c->stackRegister);
        for (uint32_t i = 0; i < c->FirstListSize(); ++i) check(c->FirstListAt(i));
        for (uint32_t i = 0; i < c->SecondListSize(); ++i) check(c->SecondListAt(i));
    }
}

void SCRegisterAllocator::LowerCallSites() {
    callLinks = records.New<ArenaVector<SCBlock*>>(&records);
    bool anyFunction = false;
    for (FuncRegion* f = cfg->FirstFunction(); f != nullptr && !anyFunction; f = cfg->NextFunction(f))
        anyFunction = !f->mainMarker;
    if (!anyFunction) return;
    CheckConventionRegisters();
    for (FuncRegion* f = cfg->FirstFunction(); f != nullptr; f = cfg->NextFunction(f))
        if (!f->mainMarker) PrepareFunction(f);
    ArenaVector<RecursiveCallSite> recursive(scratchArena);
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock()) {
        SCInst* call = CallOf(b);
        if (call == nullptr) continue;
        FuncRegion* callee = cfg->CalleeOf(b);
        // Only calls of a function's entry are kept by the expansion.
        if (callee == nullptr) ir::RaiseError(*compiler, kErrorNotSupported);
        FuncRegion* caller = FunctionOf(b);
        if (caller != nullptr && (callee == caller || cfg->CallsThrough(callee, caller))) {
            SCInst* prev = call->PrevInBlock();
            SCBlock* back = b->Successor(0);
            SCInst* after = back->FirstInst();
            while (after != nullptr && after->IsPhi()) after = after->NextInBlock();
            const uint32_t stackSlot = call->SrcSlotCount();
            LowerCallBlock(b, callee);
            SCInst* first = prev != nullptr ? prev->NextInBlock() : b->FirstInst();
            while (first != nullptr && first->IsPhi()) first = first->NextInBlock();
            recursive.PushBack({b, call, caller, callee, first, after, stackSlot});
            recursiveCalls = true;
            continue;
        }
        LowerCallBlock(b, callee);
        callLinks->PushBack(b);
        callLinks->PushBack(b->Successor(0));
        callLinks->PushBack(callee->header);
        callLinks->PushBack(callee->closing);
    }
    SaveAroundRecursiveCalls(recursive);
    PlaceMainStackBase();
    LinkCallEdges(true);
    KeepOuterValuesThroughCycles();
}

// The function whose blocks hold the block; null for the main program's.
FuncRegion* SCRegisterAllocator::FunctionOf(const SCBlock* block) const {
    for (FuncRegion* f = cfg->FirstFunction(); f != nullptr; f = cfg->NextFunction(f))
        if (!f->mainMarker && f->HoldsBlock(block)) return f;
    return nullptr;
}

// On the older generations the main program's stack starts at the wave's
// scratch offset, which the hardware writes after the inputs whatever the
// frames' sizes turn out to be.
void SCRegisterAllocator::PlaceMainStackBase() {
    SCBlock* entry = cfg->MainFuncEntry();
    if (entry == nullptr || UsesScratchInstructions(ir::Target(*compiler))) return;
    const SCInst* offset = FindScratchSetup(entry).offset;
    if (offset == nullptr) return;
    for (const SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (inst->opcode == kOpFrame && inst->SrcSlotCount() > 0 && inst->GetSrcOperand(0) == offset->GetDst(0)) {
            PlacedMainScratchSetup();
            return;
        }
}

void SCRegisterAllocator::LinkCallEdges(bool link) {
    if (callLinks == nullptr) return;
    for (uint32_t i = 0; i + 3 < callLinks->Size(); i += 4) {
        SCBlock* call = callLinks->At(i);
        SCBlock* back = callLinks->At(i + 1);
        SCBlock* entry = callLinks->At(i + 2);
        SCBlock* exit = callLinks->At(i + 3);
        if (link) {
            call->RemoveSuccessor(back);
            SCBlock::AddSuccessor(call, entry);
            SCBlock::AddSuccessor(exit, back);
        } else {
            call->RemoveSuccessor(entry);
            exit->RemoveSuccessor(back);
            SCBlock::AddSuccessor(call, back);
        }
    }
}

} // namespace sc
