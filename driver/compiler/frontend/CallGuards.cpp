/*
 * Limits how deeply calls can nest at run time by wrapping each call block in an if. GuardCalls
 * keeps one counter register for the stage, tests it before a call, and uses StepCounter to raise
 * it on the way in and lower it on the way out. When the limit is reached, control passes through
 * an empty else arm and the call is skipped. Both arms meet in a footer, which takes over the
 * call's old successors.
 */
#include "CFG.h"

#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeTemp = 0;
constexpr int32_t kCallDepthLimit = 32;
// The compare kind of a test that passes where the tested value is set.
constexpr uint32_t kCompareNonZero = 7;
// Writes the first component and leaves the other three alone; the counter and the test result
// live in that component.
constexpr uint64_t kFirstComponent = 0x44444477u;

// counter + `step`, written back into the counter.
IRInst* StepCounter(VRegInfo* counter, int32_t step, CFG* cfg, FrontEndSession* compiler) {
    // The literal setter counts operands with the destination at 0, while SetSrcValue counts
    // sources from 0. Source 0 and literal index 2 are thus the two inputs of the add.
    IRInst* add = IRInst::Create(IrAddInt, compiler, true);
    add->SetDstValue(counter, compiler);
    add->SetOperandSwizzle(0, kFirstComponent);
    add->SetSrcValue(0, counter, compiler);
    add->SetSrcSwizzle(0, 0);
    const uint32_t values[4] = {static_cast<uint32_t>(step), 0, 0, 0};
    add->SetSrcLiteralInt4(cfg, 2, values);
    add->SetOperandCount(2);
    return add;
}

} // namespace

void CFG::GuardCalls() {
    if (!hasSubroutineBlocks_) return;
    VRegInfo* counter = nullptr;
    for (Block* call = entryBlock_; call; call = NextBlock(call)) {
        if (!call->IsCall()) continue;
        // The counter is created at the first call found, so a stage without calls gets neither
        // the register nor its initial move.
        if (!counter) {
            // One counter of active calls per stage, 0 at the start.
            counter = FindOrCreateVReg(kTypeTemp, compiler_->NextDescendingId(), 0);
            IRInst* start = IRInst::Create(IrMovFloat, compiler_, true);
            start->SetDstValue(counter, compiler_);
            start->SetOperandSwizzle(0, kFirstComponent);
            const uint32_t zero[4] = {0, 0, 0, 0};
            start->SetSrcLiteralInt4(this, 1, zero);
            AppendInst(start, entryBlock_);
        }
        const int32_t depth = call->details_->loopDepth_;
        // The test: fewer than 32 calls active.
        Block* before = NewBlockBefore(call);
        VRegInfo* allowed = FindOrCreateVReg(kTypeTemp, compiler_->NextDescendingId(), 0);
        IRInst* compare = IRInst::Create(IrSetGTInt, compiler_, true);
        compare->SetDstValue(allowed, compiler_);
        compare->SetOperandSwizzle(0, kFirstComponent);
        const uint32_t limit[4] = {kCallDepthLimit, kCallDepthLimit, kCallDepthLimit, kCallDepthLimit};
        // Computes 32 > counter, with the limit as the first input. At 31 the call still runs and
        // becomes the 32nd active one; at 32 the test fails.
        compare->SetSrcLiteralInt4(this, 1, limit);
        compare->SetSrcValue(1, counter, compiler_);
        compare->SetSrcSwizzle(1, 0);
        compare->SetOperandCount(2);
        AppendInst(compare, before);
        IRInst* test = IRInst::Create(IrCmp1D, compiler_, true);
        test->SetOperandVReg(1, allowed, compiler_);
        test->SetOperandSwizzle(1, 0);
        test->SetOperandCount(1);
        test->KindData(0) = kCompareNonZero;
        Block* header = Block::CreateIfHeader(this, compiler_, test, nullptr, false);
        RegisterInstOperands(test);
        Block* thenArm = header->Data().thenBlock_;
        Block* footer = header->details_->footer_;
        Block* after = Block::Create(Block::Kind::kSimple, this, compiler_);
        Block* elseArm = Block::Create(Block::Kind::kSimple, this, compiler_);
        header->OwnData().elseBlock_ = elseArm;
        InsertBlockBefore(call, header);
        InsertBlockBefore(call, thenArm);
        InsertBlockAfter(call, after);
        InsertBlockAfter(after, elseArm);
        InsertBlockAfter(elseArm, footer);
        // All new blocks sit at the loop depth of the call they surround.
        for (Block* block : {before, header, thenArm, after, elseArm, footer}) block->details_->loopDepth_ = depth;
        // The new blocks take the call's place in the edges.
        while (call->PredecessorCount() > 0) {
            Block* from = call->Predecessor(0);
            if (from)
                from->ReplaceSuccessor(call, before);
            else
                call->RemovePredecessorAt(0);
        }
        while (call->SuccessorCount() > 0) {
            Block* to = call->Successor(0);
            if (to)
                to->ReplacePredecessor(call, footer);
            else
                call->RemoveSuccessorAt(0);
        }
        // The new edges are added only after the old ones have moved. Otherwise the loops above
        // would also carry off the call's links to thenArm and after.
        before->AddSuccessor(header);
        header->AddSuccessor(thenArm);
        header->AddSuccessor(elseArm);
        thenArm->AddSuccessor(call);
        call->AddSuccessor(after);
        after->AddSuccessor(footer);
        elseArm->AddSuccessor(footer);
        // Both steps lie on the path through the call, so a skipped call leaves the counter
        // unchanged.
        AppendInst(StepCounter(counter, 1, this, compiler_), thenArm);
        AppendInst(StepCounter(counter, -1, this, compiler_), after);
        // Continues from the footer, past the blocks just inserted.
        call = footer;
    }
}

} // namespace sc
