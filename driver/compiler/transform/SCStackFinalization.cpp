// After register allocation the frames are known: the call graph gives
// every function's frame instruction its size and the deepest chain the
// stack's size, the stack is placed behind the scratch arrays, and the
// frame instructions become scalar arithmetic on the stack and frame
// registers.
#include "SCCallGraph.h"
#include "SCObjectDescriptorExpansion.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCOperand.h"
#include "SCScratchSetup.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpFrame = 318, kOpFrameRelease = 319;
constexpr uint32_t kOpScalarAdd = 330, kOpScalarAndNot = 334, kOpScalarMove = 447, kOpScalarSub = 493;
constexpr uint32_t kFrameStack = 2;
constexpr uint32_t kStackAlignment = 16;
// The lanes of a wave on the older generations.
constexpr uint32_t kWaveLanes = 64;
// Property bit: the shader's calls need no stack.
constexpr uint32_t kNoStackBit = 2;

bool IsImmediateZero(const SCOperand* op) { return op != nullptr && op->kind == OPERAND_IMMEDIATE && op->payload == 0; }

SCInst* NewScalar(MachineSession& compiler, uint32_t opcode, const SCOperand* dst) {
    SCInst* inst = SCInst::Create(compiler, opcode);
    inst->SetDst(0, dst->kind, dst->number, dst->size);
    return inst;
}

} // namespace

uint32_t SCObjectDescriptorExpansion::GetScratchOffsetScale() const {
    return UsesScratchInstructions(ir::Target(compiler_)) ? 1 : kWaveLanes;
}

// X becomes Y: stack or frame register plus its size (318), minus it
// (319), or a plain copy for a size of 0; a frame asking for more than the
// stack's alignment is aligned up after it.
void SCObjectDescriptorExpansion::LowerFrameInstruction(SCInst* x, uint32_t scale) {
    SCBlock* block = x->block;
    SCOperand* dst = x->GetDst(0);
    SCInst* y = nullptr;
    const SCOperand* from = x->GetSrcOperand(0);
    if (IsImmediateZero(x->GetSrcOperand(1))) {
        y = NewScalar(compiler_, kOpScalarMove, dst);
        y->SetSrcOperand(0, x->GetSrcOperand(0));
    } else if (x->opcode == kOpFrame && from->kind == OPERAND_IMMEDIATE &&
               x->GetSrcOperand(1)->kind == OPERAND_IMMEDIATE) {
        // A stack that starts at a fixed place (the newest generation's).
        y = NewScalar(compiler_, kOpScalarMove, dst);
        y->SetSrcImmed(0, static_cast<uint32_t>(from->payload + x->GetSrcOperand(1)->payload));
    } else {
        y = NewScalar(compiler_, x->opcode == kOpFrame ? kOpScalarAdd : kOpScalarSub, dst);
        y->SetSrcOperand(0, x->GetSrcOperand(0));
        y->SetSrcOperand(1, x->GetSrcOperand(1));
    }
    SCBlock::InsertAfter(block, x, y);
    SCInst* last = y;
    const uint32_t tag = static_cast<SCInstInternalStack*>(x)->stackArgB;
    if (x->opcode == kOpFrame && tag > kStackAlignment) {
        const uint32_t mask = tag * scale - 1;
        SCInst* up = NewScalar(compiler_, kOpScalarAdd, dst);
        up->SetSrcOperand(0, y->GetDst(0));
        up->SetSrcImmed(1, mask);
        SCBlock::InsertAfter(block, y, up);
        SCInst* down = NewScalar(compiler_, kOpScalarAndNot, dst);
        down->SetSrcOperand(0, up->GetDst(0));
        down->SetSrcImmed(1, mask);
        SCBlock::InsertAfter(block, up, down);
        last = down;
    }
    // The last step defines the operand every reader of X reads.
    last->SetDstOperand(0, dst);
    compiler_.MachineCFG()->RemoveInstById(x);
    block->Unlink(x);
}

bool SCObjectDescriptorExpansion::FinalizeStack() {
    SCCFG& graph = *compiler_.MachineCFG();
    const uint32_t scale = GetScratchOffsetScale();
    SCCallGraph calls(graph, kWaveLanes);
    calls.Build();
    calls.SetFrameSizes(kStackAlignment, scale);
    const uint64_t depth = calls.MaxStackDepth(kStackAlignment, ir::ShaderInfo(compiler_));
    const uint64_t arrays = (graph.ScratchSize() + 3) / 4 * 4;
    const uint64_t stackStart = (arrays + kStackAlignment - 1) / kStackAlignment * kStackAlignment;
    if (depth != 0)
        graph.NewScratchObjectDescriptor(static_cast<uint32_t>(depth / 4), 1);
    else
        graph.flagWord.set(kNoStackBit);

    bool replaced = false;
    for (FuncRegion* f = graph.FirstFunction(); f != nullptr; f = graph.NextFunction(f)) {
        SCBlock* blocks[2] = {f->closing, f->header};
        for (int i = 0; i < 2; ++i) {
            if (i == 1 && blocks[1] == blocks[0]) break;
            std::vector<SCInst*> frames;
            for (SCInst* inst = blocks[i]->LastInst(); inst != nullptr; inst = inst->PrevInBlock())
                if (inst->opcode == kOpFrame || inst->opcode == kOpFrameRelease) frames.push_back(inst);
            for (SCInst* x : frames) {
                auto* frame = static_cast<SCInstInternalStack*>(x);
                if (f->mainMarker && blocks[i] == f->header && frame->stackArgA == kFrameStack) {
                    if (depth == 0) {
                        // No frame anywhere: the stack register is 0.
                        SCInst* zero = NewScalar(compiler_, kOpScalarMove, x->GetDst(0));
                        zero->SetSrcImmed(0, 0);
                        zero->SetDstOperand(0, x->GetDst(0));
                        SCBlock::InsertAfter(blocks[i], x, zero);
                        graph.RemoveInstById(x);
                        blocks[i]->Unlink(x);
                        replaced = true;
                        continue;
                    }
                    // The stack starts behind the scratch arrays.
                    x->SetSrcImmed(1, static_cast<uint32_t>(stackStart * scale));
                    frame->stackArgB = kStackAlignment;
                }
                LowerFrameInstruction(x, scale);
                replaced = true;
            }
        }
    }
    return replaced;
}

} // namespace sc
