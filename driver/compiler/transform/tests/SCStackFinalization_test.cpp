// The call stack after register allocation: the call graph sizes each
// frame and the deepest chain, the stack goes behind the scratch arrays,
// and the frame instructions become the scalar arithmetic that sets the
// stack and frame registers, which the evaluator runs.
#include "IRTestHarness.h"
#include "SCCallGraph.h"
#include "SCEvaluator.h"
#include "SCObjectDescriptorExpansion.h"

#include "CFRegion.h"
#include "ObjectDescriptor.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCOpcodes.h"
#include "SCOperand.h"
#include "SCShaderInfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpFrame = 318, kOpFrameRelease = 319;
constexpr uint32_t kFrameAllocate = 1, kFrameStack = 2;

struct Program {
    explicit Program(uint32_t chip) : h(chip) {
        Arena& arena = *h.compiler().GetArena(CompilerBase::kArenaMachineIR);
        h.compiler().SetShaderInfo(arena.New<SCShaderInfo>(h.compiler(), 1, descriptor));
        // The main program's blocks come first: runs start there.
        mainBlocks = h.Graph(2, {{0, 1}});
    }

    // A function of an entry and an exit block with a frame of
    // `frameBytes` aligned to `alignment`.
    FuncRegion* Function(uint64_t frameBytes, uint32_t alignment = 16) {
        SCBlock* entry = h.cfg().AppendNewBlock();
        SCBlock* exit = h.cfg().AppendNewBlock();
        SCBlock::AddSuccessor(entry, exit);
        FuncRegion* f = h.cfg().AddFunction(entry, exit);
        Construct(f, frameBytes, alignment);
        return f;
    }
    void Construct(FuncRegion* f, uint64_t frameBytes, uint32_t alignment) {
        f->construct = h.cfg().NewControlFlowConstruct();
        if (frameBytes == 0) return;
        f->construct->frameArea = h.cfg().NewObjectDescriptor();
        f->construct->frameArea->size = frameBytes;
        f->construct->frameArea->alignment = alignment;
    }
    // The main program: an entry block whose last instruction calls
    // `callee` and an exit block.
    FuncRegion* Main(uint64_t frameBytes, FuncRegion* callee) {
        std::vector<SCBlock*>& blocks = mainBlocks;
        FuncRegion* main = SCCallGraph::FunctionOf(h.cfg(), blocks[0]);
        Construct(main, frameBytes, 16);
        // The wave's scratch offset as the hardware gives it.
        offset = h.Def(447, OPERAND_SCALAR_TEMP, 4);
        offset->SetSrcImmed(0, 0x1000);
        blocks[0]->Append(offset);
        stack = Frame(blocks[0], kOpFrame, kFrameStack, offset);
        frame = Frame(blocks[0], kOpFrame, kFrameAllocate, stack);
        Call(blocks[0], callee);
        return main;
    }
    SCInst* Frame(SCBlock* b, uint32_t opcode, uint32_t type, SCInst* from) {
        SCInst* x = SCInst::Create(h.compiler(), opcode);
        static_cast<SCInstInternalStack*>(x)->stackArgA = type;
        x->SetDst(0, OPERAND_SCALAR_TEMP, nextRegister++, 4);
        x->SetSrcOperand(0, from->GetDst(0));
        x->SetSrcImmed(1, 0);
        b->Append(x);
        return x;
    }
    void Call(SCBlock* b, FuncRegion* callee) {
        SCInst* call = SCInst::Create(h.compiler(), SCOpCallBlock);
        if (callee != nullptr)
            call->SetSrcBlock(0, callee->header);
        else
            call->SetSrcImmed(0, 0);
        b->Append(call);
    }

    IRTestHarness h;
    SCStageDescriptor descriptor;
    std::vector<SCBlock*> mainBlocks;
    SCInst* offset = nullptr;
    SCInst* stack = nullptr;
    SCInst* frame = nullptr;
    int32_t nextRegister = 20;
};

uint32_t Count(SCCFG& cfg, uint32_t opcode) {
    uint32_t n = 0;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) n += i->opcode == opcode;
    return n;
}

// main (32 bytes) calls f (16), which calls g (48): 96 bytes a lane, a
// stack array of 24 dwords behind the scratch arrays; the stack register
// is the wave's offset plus the arrays' bytes for the whole wave, the
// main program's frame register that plus its frame.
TEST(StackFinalization, TheDeepestChainSizesTheStackBehindTheArrays) {
    for (uint32_t chip : {IRTestHarness::kChipFamily4, IRTestHarness::kChipFamily7}) {
        Program p(chip);
        FuncRegion* g = p.Function(48);
        FuncRegion* f = p.Function(16);
        p.Call(f->header, g);
        p.Main(32, f);
        // Scratch arrays of 40 bytes a lane: the stack starts at 48.
        p.h.cfg().NewScratchObjectDescriptor(10, 1);
        SCObjectDescriptorExpansion expansion(p.h.compiler());
        const uint32_t w = expansion.GetScratchOffsetScale();
        EXPECT_EQ(w, chip == IRTestHarness::kChipFamily7 ? 1u : 64u);
        const SCOperand* stackReg = p.stack->GetDst(0);
        const SCOperand* frameReg = p.frame->GetDst(0);
        ASSERT_TRUE(expansion.FinalizeStack());
        EXPECT_EQ(p.h.cfg().ScratchSize(), 40u + 96u);
        EXPECT_EQ(Count(p.h.cfg(), kOpFrame) + Count(p.h.cfg(), kOpFrameRelease), 0u);
        EXPECT_EQ(p.h.compiler().ShaderInfo()->unboundedStack, 0);

        SCEvaluator run;
        ASSERT_TRUE(run.Run(p.h.cfg())) << run.Error();
        EXPECT_EQ(run.Value(stackReg), 0x1000u + 48u * w);
        EXPECT_EQ(run.Value(frameReg), 0x1000u + 48u * w + 32u * w);
    }
}

// Frames are rounded to 16 bytes, a larger alignment pads the frame; the
// saved registers count whole dwords (vector lanes by the wave).
TEST(StackFinalization, FrameSizesPadToTheirAlignment) {
    Program p(IRTestHarness::kChipFamily4);
    FuncRegion* f = p.Function(20);
    SCCallGraph::Node node;
    node.construct = f->construct;
    node.function = f;
    SCCallGraph graph(p.h.cfg(), 64);
    EXPECT_EQ(graph.FrameSize(node, 16), 32u);
    f->construct->frameArea->alignment = 64;
    // 20 + 64 - 16 - 1 = 67, rounded up to 80.
    EXPECT_EQ(graph.FrameSize(node, 16), 80u);
    f->construct->frameArea->alignment = 16;
    // Three scalar dwords and 65 vector lanes (two registers' worth) saved.
    f->construct->frameCounters[0] = 3;
    f->construct->frameCounters[2] = 65;
    EXPECT_EQ(graph.FrameSize(node, 16), 48u);
}

// A frame aligned beyond the stack's 16 bytes: the frame register is
// rounded up to that alignment of the whole wave after its addition.
TEST(StackFinalization, AFrameAlignedBeyondSixteenBytesRoundsItsRegisterUp) {
    Program p(IRTestHarness::kChipFamily4);
    FuncRegion* f = p.Function(16);
    FuncRegion* main = p.Main(32, f);
    main->construct->frameArea->alignment = 64;
    SCObjectDescriptorExpansion expansion(p.h.compiler());
    const SCOperand* stackReg = p.stack->GetDst(0);
    const SCOperand* frameReg = p.frame->GetDst(0);
    ASSERT_TRUE(expansion.FinalizeStack());
    SCEvaluator run;
    ASSERT_TRUE(run.Run(p.h.cfg())) << run.Error();
    // The main frame of 32 bytes padded by 64 - 16 - 1: 80 bytes.
    const uint64_t added = 0x1000 + 80 * 64;
    EXPECT_EQ(run.Value(frameReg), (added + 4095) & ~uint64_t{4095});
    EXPECT_EQ(run.Value(stackReg), 0x1000u);
}

// Recursion and a call through a register bound nothing: 16000 bytes a
// lane and the record's flag (neither is run: one would not end, the
// other has no target). Frames of 0 everywhere: no stack, and the stack
// register is 0.
TEST(StackFinalization, UnboundedChainsAndEmptyFrames) {
    for (int shape = 0; shape < 3; ++shape) {
        Program p(IRTestHarness::kChipFamily4);
        FuncRegion* f = p.Function(shape == 2 ? 0 : 16);
        if (shape == 0) p.Call(f->header, f);
        p.Main(shape == 2 ? 0 : 32, shape == 1 ? nullptr : f);
        SCObjectDescriptorExpansion expansion(p.h.compiler());
        const SCOperand* stackReg = p.stack->GetDst(0);
        ASSERT_TRUE(expansion.FinalizeStack()) << shape;
        EXPECT_EQ(Count(p.h.cfg(), kOpFrame), 0u) << shape;
        if (shape != 2) {
            EXPECT_EQ(p.h.cfg().ScratchSize(), SCCallGraph::kUnboundedDepth) << shape;
            EXPECT_EQ(p.h.compiler().ShaderInfo()->unboundedStack, 1) << shape;
            continue;
        }
        SCEvaluator run;
        ASSERT_TRUE(run.Run(p.h.cfg())) << shape << ": " << run.Error();
        EXPECT_EQ(p.h.cfg().ScratchSize(), 0u);
        EXPECT_TRUE(p.h.cfg().flagWord.test(2));
        EXPECT_EQ(run.Value(stackReg), 0u);
        EXPECT_EQ(p.h.compiler().ShaderInfo()->unboundedStack, 0);
    }
}

// The frame set-up made at each function's entry, finished after
// allocation: the entry function's stack register is the wave's scratch
// offset plus the scratch arrays of the whole wave, its frame register its
// frame above; a subroutine's stack register is the one its caller hands
// it, its frame above that, and its exit gives the frame back.
TEST(StackFinalization, EachFunctionsFrameSetUpIsFinishedAfterAllocation) {
    Program p(IRTestHarness::kChipFamily4);
    FuncRegion* f = p.Function(16);
    std::vector<SCBlock*>& blocks = p.mainBlocks;
    FuncRegion* main = SCCallGraph::FunctionOf(p.h.cfg(), blocks[0]);
    p.Construct(main, 32, 16);
    p.Call(blocks[0], f);
    p.h.cfg().NewScratchObjectDescriptor(8, 1);
    SCObjectDescriptorExpansion expansion(p.h.compiler());
    const SCObjectDescriptorExpansion::CallFrame top = expansion.GetCallFrameSetup(main);
    const SCObjectDescriptorExpansion::CallFrame sub = expansion.GetCallFrameSetup(f);
    ASSERT_NE(top.offset, nullptr);
    ASSERT_NE(top.stack, nullptr);
    ASSERT_NE(sub.frame, nullptr);
    EXPECT_EQ(expansion.GetCallFrameSetup(main).stack, top.stack);
    EXPECT_EQ(Count(p.h.cfg(), kOpFrameRelease), 1u);
    const SCOperand* incoming = sub.stack->GetSrcOperand(0);
    const SCOperand* stackReg = top.stack->GetDst(0);
    const SCOperand* frameReg = top.frame->GetDst(0);
    const SCOperand* subFrame = sub.frame->GetDst(0);
    const SCOperand* released = nullptr;
    for (SCInst* i = f->closing->FirstInst(); i != nullptr; i = i->NextInBlock())
        if (i->opcode == kOpFrameRelease) released = i->GetDst(0);
    ASSERT_NE(released, nullptr);
    ASSERT_TRUE(expansion.FinalizeStack());
    EXPECT_EQ(Count(p.h.cfg(), kOpFrame) + Count(p.h.cfg(), kOpFrameRelease), 0u);
    // Arrays of 32 bytes; frames of 32 and 16 bytes.
    EXPECT_EQ(p.h.cfg().ScratchSize(), 32u + 48u);

    SCEvaluator run;
    for (const SCObjectDescriptorExpansion::CallFrame* at : {&top, &sub}) {
        run.SetValue(at->offset->GetDst(0), 0x1000);
        run.SetValue(at->resource->GetDst(0), 0);
    }
    run.SetValue(incoming, 0x3000);
    ASSERT_TRUE(run.Run(p.h.cfg())) << run.Error();
    EXPECT_EQ(run.Value(stackReg), 0x1000u + 32u * 64u);
    EXPECT_EQ(run.Value(frameReg), 0x1000u + 32u * 64u + 32u * 64u);
    EXPECT_EQ(run.Value(subFrame), 0x3000u + 16u * 64u);
    // The stack register goes back to the caller as it came.
    EXPECT_EQ(run.Value(released), 0x3000u);
}

// A subroutine whose entry block is its exit: its frame, stack and release
// instructions are each replaced once, the release last in the block.
TEST(StackFinalization, AOneBlockSubroutineIsFinishedOnce) {
    Program p(IRTestHarness::kChipFamily4);
    SCBlock* block = p.h.cfg().AppendNewBlock();
    FuncRegion* f = p.h.cfg().AddFunction(block, block);
    p.Construct(f, 16, 16);
    FuncRegion* main = p.Main(32, f);
    SCObjectDescriptorExpansion expansion(p.h.compiler());
    expansion.GetCallFrameSetup(f);
    ASSERT_EQ(Count(p.h.cfg(), kOpFrame), 4u);
    ASSERT_EQ(Count(p.h.cfg(), kOpFrameRelease), 1u);
    ASSERT_TRUE(expansion.FinalizeStack());
    EXPECT_EQ(Count(p.h.cfg(), kOpFrame) + Count(p.h.cfg(), kOpFrameRelease), 0u);
    // Stack, frame and release: a move, an add and a move; the end use after.
    std::vector<uint32_t> opcodes;
    for (SCInst* i = block->FirstInst(); i != nullptr; i = i->NextInBlock())
        if (i->opcode == 447 || i->opcode == 330 || i->opcode == 493 || i->opcode == 322) opcodes.push_back(i->opcode);
    EXPECT_EQ(opcodes, (std::vector<uint32_t>{447, 330, 447, 322}));
}

} // namespace
} // namespace sc
