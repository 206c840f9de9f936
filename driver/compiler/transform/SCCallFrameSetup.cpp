// A function's registers on the call stack. The entry function's stack
// register starts at the wave's scratch offset on the older generations and
// at 0 on the newest, whose scratch instructions address each lane's own
// bytes through the flat scratch pair; a subroutine's stack register is the
// one its caller hands it. Each function's frame register lies its frame
// above the stack register, and a subroutine gives its frame back at its
// exit. The sizes are placeholders until the allocation is done and the
// stack finalization knows them.
#include "SCObjectDescriptorExpansion.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "ObjectDescriptor.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCOperand.h"
#include "SCScratchSetup.h"

namespace sc {

namespace {

constexpr uint32_t kOpEntryDefinition = 297, kOpFrame = 318, kOpFrameRelease = 319, kOpEndUse = 322;
constexpr uint32_t kFrameAllocate = 1, kFrameStack = 2;
constexpr uint32_t kStackAlignment = 16;

SCInstInternalStack* NewFrame(MachineSession& compiler, uint32_t opcode, uint32_t type, uint32_t tag,
                              const SCOperand* from, uint64_t bytes) {
    auto* x = static_cast<SCInstInternalStack*>(SCInst::Create(compiler, opcode));
    x->stackArgA = type;
    x->stackArgB = tag;
    x->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler, OPERAND_SCALAR_TEMP)),
              kScratchOffsetBytes);
    if (from != nullptr) x->SetSrcOperand(0, const_cast<SCOperand*>(from));
    x->SetSrcImmed64(1, bytes);
    return x;
}

// The stack register a subroutine's caller hands over (tag 5).
SCInst* NewIncomingStack(MachineSession& compiler, SCBlock* entry) {
    auto* incoming = static_cast<SCInstInternalOp0*>(SCInst::Create(compiler, kOpEntryDefinition));
    incoming->op0ArgA = kScratchDefinition;
    incoming->op0ArgB = kScratchIncomingStackTag;
    incoming->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler, OPERAND_SCALAR_TEMP)),
                     kScratchOffsetBytes);
    entry->Prepend(incoming);
    compiler.MachineCFG()->FindOrAddInstById(incoming);
    return incoming;
}

SCInst* FlatScratchDefinition(SCBlock* entry) {
    for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (inst->GetDstCount() != 0 && inst->GetDst(0) != nullptr && inst->GetDst(0)->kind == OPERAND_FLAT_SCRATCH)
            return inst;
    return nullptr;
}

} // namespace

SCObjectDescriptorExpansion::CallFrame SCObjectDescriptorExpansion::FindCallFrame(SCBlock* entry) {
    CallFrame frame;
    const SCScratchSetup scratch = FindScratchSetup(entry);
    frame.resource = scratch.resource;
    frame.offset = scratch.offset;
    for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        if (inst->opcode != kOpFrame) continue;
        const uint32_t type = static_cast<SCInstInternalStack*>(inst)->stackArgA;
        if (type == kFrameStack && frame.stack == nullptr) frame.stack = inst;
        if (type == kFrameAllocate && frame.frame == nullptr) frame.frame = inst;
    }
    return frame;
}

// The newest generation's set-up: the entry function's stack starts at 0 of
// each lane's scratch bytes, and the frame sizes are bytes of one lane.
SCObjectDescriptorExpansion::CallFrame
SCObjectDescriptorExpansion::GetScratchInstructionCallFrame(FuncRegion* function) {
    SCBlock* entry = function->header;
    CallFrame frame;
    if (function->mainMarker) {
        frame.stack = NewFrame(compiler_, kOpFrame, kFrameStack, 1, nullptr, 0);
        frame.stack->SetSrcImmed(0, 0);
    } else {
        SCInst* incoming = NewIncomingStack(compiler_, entry);
        frame.stack = NewFrame(compiler_, kOpFrame, kFrameStack, 1, incoming->GetDst(0), 0);
    }
    // A subroutine reaches the lanes' scratch bytes through the same pair.
    if (!function->mainMarker && FlatScratchDefinition(entry) == nullptr) {
        auto* pair = static_cast<SCInstInternalOp0*>(SCInst::Create(compiler_, kOpEntryDefinition));
        pair->op0ArgA = kScratchDefinition;
        pair->SetDst(0, OPERAND_FLAT_SCRATCH, 0, 8);
        entry->Prepend(pair);
        compiler_.MachineCFG()->FindOrAddInstById(pair);
    }
    frame.resource = FlatScratchDefinition(entry);
    entry->InsertAfterHeaderPseudos(frame.stack);
    return frame;
}

SCObjectDescriptorExpansion::CallFrame SCObjectDescriptorExpansion::GetCallFrameSetup(FuncRegion* function) {
    SCBlock* entry = function->header;
    CallFrame frame = FindCallFrame(entry);
    if (frame.stack != nullptr) return frame;
    const uint32_t scale = GetScratchOffsetScale();
    SCControlFlowConstruct* construct = function->construct;
    if (UsesScratchInstructions(ir::Target(compiler_))) {
        frame = GetScratchInstructionCallFrame(function);
    } else if (function->mainMarker) {
        const SCScratchSetup scratch = GetScratchSetup(compiler_, entry);
        frame.resource = scratch.resource;
        frame.offset = scratch.offset;
        // The stack starts at the wave's own scratch offset.
        frame.stack = NewFrame(compiler_, kOpFrame, kFrameStack, 1, scratch.offset->GetDst(0), 0);
        SCBlock::InsertAfter(entry, scratch.offset, frame.stack);
    } else {
        const SCScratchSetup scratch = GetScratchSetup(compiler_, entry);
        frame.resource = scratch.resource;
        frame.offset = scratch.offset;
        SCInst* incoming = NewIncomingStack(compiler_, entry);
        frame.stack = NewFrame(compiler_, kOpFrame, kFrameStack, 1, incoming->GetDst(0), 0);
        entry->InsertAfterHeaderPseudos(frame.stack);
    }
    const ObjectDescriptor* local = construct != nullptr ? construct->localArea : nullptr;
    const ObjectDescriptor* area = construct != nullptr ? construct->frameArea : nullptr;
    frame.frame = NewFrame(compiler_, kOpFrame, kFrameAllocate, local != nullptr ? local->alignment : kStackAlignment,
                           frame.stack->GetDst(0), uint64_t{scale} * (area != nullptr ? area->size : 0));
    SCBlock::InsertAfter(entry, frame.stack, frame.frame);
    compiler_.MachineCFG()->FindOrAddInstById(frame.stack);
    compiler_.MachineCFG()->FindOrAddInstById(frame.frame);
    if (!function->mainMarker) {
        // The frame is given back at the exit; the end use keeps the
        // stack register live to there.
        SCInst* release = NewFrame(compiler_, kOpFrameRelease, kFrameAllocate, 1, frame.stack->GetDst(0), 0);
        function->closing->InsertBeforeTrailingBranches(release);
        SCInst* end = SCInst::Create(compiler_, kOpEndUse);
        end->SetDst(0, OPERAND_NONE, 0, 4);
        end->SetSrcOperand(0, release->GetDst(0));
        function->closing->AppendBeforeBranch(end);
        compiler_.MachineCFG()->FindOrAddInstById(end);
    }
    return frame;
}

} // namespace sc
