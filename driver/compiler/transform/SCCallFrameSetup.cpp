// A function's registers on the call stack (older generations). The entry
// function's stack register starts at the wave's scratch offset; a
// subroutine's at the stack register its caller hands it. Each function's
// frame register lies its frame above the stack register, and a
// subroutine gives its frame back at its exit. The sizes are placeholders
// until the allocation is done and the stack finalization knows them.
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
    x->SetSrcOperand(0, const_cast<SCOperand*>(from));
    x->SetSrcImmed64(1, bytes);
    return x;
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

SCObjectDescriptorExpansion::CallFrame SCObjectDescriptorExpansion::GetCallFrameSetup(FuncRegion* function) {
    SCBlock* entry = function->header;
    CallFrame frame = FindCallFrame(entry);
    if (frame.stack != nullptr) return frame;
    const SCScratchSetup scratch = GetScratchSetup(compiler_, entry);
    frame.resource = scratch.resource;
    frame.offset = scratch.offset;
    const uint32_t scale = GetScratchOffsetScale();
    SCControlFlowConstruct* construct = function->construct;
    if (function->mainMarker) {
        // The stack starts at the wave's own scratch offset.
        frame.stack = NewFrame(compiler_, kOpFrame, kFrameStack, 1, scratch.offset->GetDst(0), 0);
        SCBlock::InsertAfter(entry, scratch.offset, frame.stack);
    } else {
        // The stack register the caller hands over.
        auto* incoming = static_cast<SCInstInternalOp0*>(SCInst::Create(compiler_, kOpEntryDefinition));
        incoming->op0ArgA = kScratchDefinition;
        incoming->op0ArgB = kScratchIncomingStackTag;
        incoming->SetDst(0, OPERAND_SCALAR_TEMP,
                         static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)), kScratchOffsetBytes);
        entry->Prepend(incoming);
        compiler_.MachineCFG()->FindOrAddInstById(incoming);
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
