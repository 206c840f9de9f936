// Counted loops: a loop left only through one test of a counter against a
// bound the loop does not change. Each lane leaves once its own test fails
// and never comes back, so the test narrows EXEC in place of a loop mask:
//
//   entering:  save = s_mov_b64 exec
//   test:      v_cmpx ... (exec = the lanes that go on)
//   break:     s_cbranch_execz exit
//   ...        (body, back edge a plain jump)
//   exit:      exec = s_mov_b64 save
#include "CFRegion.h"
#include "ExecOperands.h"
#include "IRContext.h"
#include "LaneMaskOps.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"
#include "SCUniformValues.h"
#include "SCWaveCFGen.h"

namespace sc {

namespace {

constexpr uint32_t kOpIfZero = 283;
constexpr uint32_t kOpIfNonZero = 284;
constexpr uint32_t kOpExecZero = 374;
// The walks along chains of blocks give up after this many: a chain that
// runs round without its header is no counted loop.
constexpr uint32_t kLongestWalk = 4096;

bool IsVectorIf(const SCInst* inst) {
    return inst != nullptr && (inst->opcode == kOpIfZero || inst->opcode == kOpIfNonZero);
}

// Whether the block strictly dominates the loop's header.
bool AboveHeader(const SCBlock* block, const CFRegion* loop) {
    for (const SCBlock* b = loop->header->Idom(); b != nullptr; b = b->Idom())
        if (b == block) return true;
    return false;
}

bool IsInvariant(const SCOperand* op, const CFRegion* loop) {
    if (op == nullptr) return false;
    if (op->IsImmediate()) return true;
    const SCInst* def = op->Definer();
    return def != nullptr && def->block != nullptr && AboveHeader(def->block, loop);
}

const SCInst* DefinerOf(const SCOperand* op) { return op == nullptr || op->IsImmediate() ? nullptr : op->Definer(); }

bool IsHeaderPhi(const SCInst* inst, const CFRegion* loop) {
    return inst != nullptr && inst->IsPhi() && inst->block == loop->header;
}

// The walk from the block through empty blocks of one successor; the
// answer is the block it stops at (not empty, or with another number of
// successors, or a break out of a loop), null when it runs on too long.
const SCBlock* PastEmptyBlocks(const SCBlock* b, const CFRegion* loop) {
    for (uint32_t steps = 0; b != nullptr && steps < kLongestWalk; ++steps) {
        if (!b->IsEmpty() || b->SuccessorCount() != 1 || b->IsLoopBreakSource() || b == loop->header) return b;
        b = b->Successor(0);
    }
    return nullptr;
}

} // namespace

bool SCWaveCFGen::IsInductionStep(const SCInst* add, const SCInst* phi, uint32_t invariantSlot, uint32_t phiSlot,
                                  const CFRegion* loop) {
    if (add == nullptr || add->SrcSlotCount() < 2 || invariantSlot > 1 || phiSlot > 1 || invariantSlot == phiSlot)
        return false;
    if (!IsInvariant(add->GetSrcOperand(invariantSlot), loop)) return false;
    if (DefinerOf(add->GetSrcOperand(phiSlot)) != phi) return false;
    switch (add->opcode) {
    case 329:
    case 330:
    case 537:
    case 540:
    case 543:
    case 545: return true;
    // Subtractions step only from the phi: the phi is what they subtract
    // from, or what they subtract, by their form.
    case 959:
    case 962:
    case 964:
    case 965: return invariantSlot == 1;
    case 953:
    case 956: return invariantSlot == 0;
    default: return false;
    }
}

namespace {

// An add or subtract that steps a phi of the loop's header by an
// invariant amount; the phi it steps, or null.
const SCInst* SteppedPhi(const SCInst* add, const CFRegion* loop) {
    if (add == nullptr || add->SrcSlotCount() < 2) return nullptr;
    for (uint32_t phiSlot = 0; phiSlot < 2; ++phiSlot) {
        const SCInst* phi = DefinerOf(add->GetSrcOperand(phiSlot));
        if (IsHeaderPhi(phi, loop) && SCWaveCFGen::IsInductionStep(add, phi, 1 - phiSlot, phiSlot, loop)) return phi;
    }
    return nullptr;
}

// A header phi of two values whose second, carried round the back edge, is
// an invariant step of the phi itself; or such a step read directly.
bool IsInductionValue(const SCOperand* op, const CFRegion* loop) {
    const SCInst* def = DefinerOf(op);
    if (IsHeaderPhi(def, loop)) {
        if (def->SrcSlotCount() != 2) return false;
        const SCInst* step = DefinerOf(def->GetSrcOperand(1));
        return SteppedPhi(step, loop) == def;
    }
    return SteppedPhi(def, loop) != nullptr;
}

} // namespace

SCBlock* SCWaveCFGen::CountedLoopTest(const CFRegion* loop) {
    if (loop == nullptr || !loop->IsWhileLoop() || loop->CountBreakEdges() != 1) return nullptr;
    const SCBlock* latch = static_cast<const WhileLoop*>(loop)->latch;
    if (latch == nullptr || latch->PredecessorCount() > 1) return nullptr;
    // The loop's own blocks from the header, one after the other, up to the
    // test's if.
    SCBlock* t = loop->header;
    for (uint32_t steps = 0; t != nullptr && t->region == loop; ++steps) {
        if (t->SuccessorCount() != 1 || steps == kLongestWalk) return nullptr;
        t = t->Successor(0);
        if (t == loop->header) return nullptr;
    }
    if (t == nullptr || t->region == nullptr || !t->region->IsIfWithBreak() || t->region->header != t ||
        t->region->parent != loop)
        return nullptr;
    const SCInst* branch = t->LastInst();
    if (!IsVectorIf(branch) || t->FirstInst() != branch || branch->SrcSlotCount() < 1) return nullptr;
    const SCInst* test = DefinerOf(branch->GetSrcOperand(0));
    // An ordering compare: a counter tested for equality may step past its
    // bound.
    if (test == nullptr || !test->IsCompare() || test->SrcSlotCount() != 2 || test->GetCondition() <= 2) return nullptr;
    const SCOperand* a = test->GetSrcOperand(0);
    const SCOperand* b = test->GetSrcOperand(1);
    if (!(IsInvariant(a, loop) && IsInductionValue(b, loop)) && !(IsInvariant(b, loop) && IsInductionValue(a, loop)))
        return nullptr;
    // The arm that leaves holds nothing but the way out; the other, when
    // there is one, nothing before the if's join.
    if (t->SuccessorCount() < 1) return nullptr;
    const SCBlock* out = PastEmptyBlocks(t->Successor(0), loop);
    if (out == nullptr || !out->IsEmpty() || !out->IsLoopBreakSource() || out->SuccessorCount() != 1 ||
        out->Successor(0) != loop->closing)
        return nullptr;
    if (t->SuccessorCount() > 1) {
        const SCBlock* join = t->region->closing;
        const SCBlock* on = t->Successor(1);
        for (uint32_t steps = 0; on != join; ++steps) {
            if (on == nullptr || !on->IsEmpty() || on->SuccessorCount() != 1 || on->IsLoopBreakSource() ||
                steps == kLongestWalk)
                return nullptr;
            on = on->Successor(0);
            if (on == t) return nullptr;
        }
    }
    return t;
}

bool SCWaveCFGen::IsCountedLoop(const CFRegion* loop) { return CountedLoopTest(loop) != nullptr; }

bool SCWaveCFGen::IsCounted(const CFRegion* loop) {
    return loop != nullptr && loop->IsWhileLoop() && static_cast<const WhileLoop*>(loop)->loopByte != 0;
}

bool SCWaveCFGen::MarkCounted(CFRegion* loop) {
    SCBlock* test = CountedLoopTest(loop);
    // A test every running lane answers alike leaves the loop on a scalar
    // branch, which needs no mask at all.
    if (test != nullptr && TakesScalarTest(test->LastInst())) test = nullptr;
    static_cast<WhileLoop*>(loop)->loopByte = test != nullptr ? 1 : 0;
    return test != nullptr;
}

// The counted loop's test narrows EXEC to the lanes that go on. The
// compare that makes the test's condition right before it writes EXEC
// itself; otherwise EXEC is narrowed by the condition (a lane that left
// reads a clear bit of the compare it no longer runs, so it stays out).
void SCWaveCFGen::LowerCountedTest(CFRegion* region, SCInst* branch) {
    SCBlock* header = region->header;
    SCInst* test = const_cast<SCInst*>(DefinerOf(branch->GetSrcOperand(0)));
    const uint32_t execOpcode = test != nullptr ? ExecWritingCompareOpcode(test->opcode) : 999;
    SCBlock* before = header->PredecessorCount() == 1 ? header->Predecessor(0) : nullptr;
    if (branch->opcode == kOpIfZero && header->FirstInst() == branch && header->AltPredecessorCount() == 0 &&
        before != nullptr && before->LastInst() == test && test->IsVectorInst() && test->GetDstCount() == 1 &&
        !WritesExec(test) && execOpcode != 999 && !ir::Target(compiler_).CompareWritesExecAlone()) {
        test->opcode = execOpcode;
        test->SetDst(1, OPERAND_EXEC, 0, KindSize(OPERAND_EXEC));
    } else {
        // The lanes that go on: where the bit is set for 283, clear for 284.
        SCInst* keep = SCInst::Create(
            compiler_, lanemask::Opcode(branch->opcode == kOpIfZero ? lanemask::kAnd : lanemask::kAndNot));
        keep->SetDst(0, OPERAND_EXEC, 0, KindSize(OPERAND_EXEC));
        keep->SetSrcOperand(0, entryExec_->GetDst(0));
        keep->CopySrcFrom(1, 0, branch, compiler_);
        keep->sourceLocation[0] = branch->sourceLocation[0];
        keep->sourceLocation[1] = branch->sourceLocation[1];
        SCBlock::InsertBefore(header, branch, keep);
    }
    header->Unlink(branch);
    branch->flags |= SCInst::FlagRemoved;
}

// The break of a counted loop: the test before it left EXEC to the lanes
// that go on; when none does, the wave leaves.
void SCWaveCFGen::LowerCountedBreak(CFRegion* loop, SCBlock* block) {
    const SCBlock* header = block->region != nullptr ? block->region->header : nullptr;
    SCInst* last = nullptr;
    if (header != nullptr)
        last = !header->IsEmpty() ? header->LastInst()
                                  : (header->PredecessorCount() > 0 ? header->Predecessor(0)->LastInst() : nullptr);
    SCOperand* exec = nullptr;
    for (uint32_t d = 0; last != nullptr && d < last->GetDstCount() && exec == nullptr; ++d)
        if (last->GetDstKind(d) == OPERAND_EXEC) exec = last->GetDst(d);
    // No EXEC to test: the break would go on with the lanes that left.
    if (exec == nullptr) ir::RaiseError(compiler_, CompileSession::kErrorGeneric);
    SCInst* leave = NewExecBranch(kOpExecZero, loop->closing, exec);
    leave->sourceLocation[0] = block->sourceLocation[0];
    leave->sourceLocation[1] = block->sourceLocation[1];
    block->Append(leave);
}

} // namespace sc
