// The code around a pixel shader's ordered section. A wave that no earlier
// wave overlaps runs the section as it stands; one that overlaps first
// waits until the waves ahead of it are done, then runs a copy of the
// section once per group of quads its group mask names, each group alone,
// so overlapping pixels see the section in primitive order. Every wave
// then sends the release that lets the next one in.
//
//   P -> W -> H1 -> E1 -> Be .. Bf -> X1 -> J1 -> release -> A
//               \-> T1: wait; for each group: copy of Be .. Bf -/
#include "SCArdo4Transform.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCInstScalarAlu.h"
#include "SCOperand.h"
#include "SCOperandUseMap.h"
#include "SCSSABuilder.h"
#include "SCTargetInfo.h"
#include "session/CompileSession.h"
#include "support/PointerHashMap.h"

namespace sc {

namespace {

constexpr uint32_t kFlagInOrderedRegion = 0x40000;
constexpr uint32_t kFlagScalarInput = 2;
constexpr uint32_t kOpBranchOnLaneMask = 284;
constexpr uint32_t kOpBranchOnValue = 291;
constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kOpScalarAdd = 329;
constexpr uint32_t kOpScalarAndNot = 334;
constexpr uint32_t kOpScalarAndNot64 = 335;
constexpr uint32_t kOpExtractUnsigned = 351;
constexpr uint32_t kOpSpreadBits = 359;
constexpr uint32_t kOpFindFirstSet = 407;
constexpr uint32_t kOpShiftLeft = 431;
constexpr uint32_t kOpScalarMove64 = 448;
constexpr uint32_t kOpScalarNot = 461;
constexpr uint32_t kOpMessage = 478;
constexpr uint32_t kOpSetRegister = 481;
constexpr uint32_t kOpSleep = 490;
constexpr uint32_t kOpScalarSub = 492;
constexpr uint32_t kCompareEqual = 1, kCompareGreater = 3, kCompareLess = 5;
constexpr uint32_t kMessageOrderedRelease = 6;
// The entry inputs the section reads: the overlap word, the group mask,
// the counter the wait reads and the release message's source.
constexpr uint32_t kInputOverlap = 14, kInputGroups = 13, kInputWaveCounter = 15, kInputRelease = 24;
// Fields of the overlap word: (width << 16) | offset.
constexpr uint32_t kFieldModeBit = 0x1001C, kFieldCurrent = 0xA0000, kFieldTop = 0xA0010, kFieldOverlaps = 0x1001F;
constexpr uint32_t kFieldGroups = 0x100000;
constexpr int kLaneMaskBytes = 8;

bool Contains(const ArenaVector<SCBlock*>& blocks, const SCBlock* block) {
    for (uint32_t i = 0; i < blocks.Size(); ++i)
        if (blocks.At(i) == block) return true;
    return false;
}

bool HeldKind(uint32_t kind) { return (kind >= 19 && kind <= 26) || kind == 40; }

// Builds the section's scalar code, appending at the end of a block (before
// its branch, if it has one).
class Emitter {
public:
    explicit Emitter(MachineSession& c) : c_(c) {}

    SCInst* Scalar(SCBlock* at, uint32_t opcode, int bytes, std::initializer_list<SCOperand*> sources) {
        SCInst* inst = SCInst::Create(c_, opcode);
        inst->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c_, OPERAND_SCALAR_TEMP)), bytes);
        uint32_t slot = 0;
        for (SCOperand* op : sources) inst->SetSrcOperand(slot++, op);
        at->AppendBeforeBranch(inst);
        return inst;
    }
    SCInst* ScalarImm(SCBlock* at, uint32_t opcode, SCOperand* source, uint32_t immediate,
                      bool immediateFirst = false) {
        SCInst* inst = Scalar(at, opcode, 4, {});
        inst->SetSrcOperand(immediateFirst ? 1 : 0, source);
        inst->SetSrcImmed(immediateFirst ? 0 : 1, immediate);
        return inst;
    }
    SCInst* Field(SCBlock* at, SCInst* input, uint32_t field) {
        return ScalarImm(at, kOpExtractUnsigned, input->GetDst(0), field);
    }
    void Branch(SCBlock* at, uint32_t condition, SCOperand* a, SCOperand* b, uint32_t immediate = 0) {
        auto* branch = static_cast<SCInstInternalCF*>(SCInst::Create(c_, kOpBranchOnValue));
        branch->condition = condition;
        branch->SetSrcOperand(0, a);
        if (b != nullptr)
            branch->SetSrcOperand(1, b);
        else
            branch->SetSrcImmed(1, immediate);
        at->Append(branch);
        ir::CurrentCFG(c_)->FindOrAddInstById(branch);
    }
    SCInst* Phi(SCBlock* at, int bytes) {
        SCInst* phi = SCInst::Create(c_, kOpPhi);
        phi->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c_, OPERAND_SCALAR_TEMP)), bytes);
        at->Prepend(phi);
        return phi;
    }

private:
    MachineSession& c_;
};

void PlaceAfterLeadingPhis(SCBlock* block, SCInst* inst) {
    SCInst* at = block->FirstInst();
    while (at != nullptr && at->IsPhi()) at = at->NextInBlock();
    if (at != nullptr)
        SCBlock::InsertBefore(block, at, inst);
    else
        block->AppendBeforeBranch(inst);
}

} // namespace

void SCArdo4Transform::CollectRegionLiveOuts(ArenaVector<SCOperand*>& out) {
    if (orderedRegion == nullptr) return;
    SCOperandUseMap uses(*compiler);
    uses.Build();
    const ArenaVector<SCBlock*>& blocks = orderedRegion->blocks;
    for (uint32_t b = 0; b < blocks.Size(); ++b)
        for (SCInst* inst = blocks.At(b)->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (inst->GetDstCount() == 0 || inst->GetDst(0) == nullptr) continue;
            SCOperand* dst = inst->GetDst(0);
            bool live = HeldKind(dst->kind);
            for (auto [it, end] = uses.EqualRange(dst); !live && it != end; ++it)
                live = it->second.inst->block != nullptr && !Contains(blocks, it->second.inst->block);
            if (live) out.PushBack(dst);
        }
}

void SCArdo4Transform::EmitOrderedRegion() {
    if (orderedRegion == nullptr || orderedRegion->entry == nullptr || orderedRegion->exit == nullptr) return;
    SCCFG& cfg = *ir::CurrentCFG(*compiler);
    Arena& pass = ir::PassArena(*compiler);
    const SCTargetInfo& target = *compiler->TargetInfo();
    SCInst* overlap = cfg.MarkedSlot(kInputOverlap);
    SCInst* groupInput = cfg.MarkedSlot(kInputGroups);
    SCInst* counter = cfg.MarkedSlot(kInputWaveCounter);
    SCInst* release = cfg.MarkedSlot(kInputRelease);
    SCBlock* be = orderedRegion->entry;
    SCBlock* bf = orderedRegion->exit;
    // Without the entry inputs the wait has nothing to read.
    if (overlap == nullptr || groupInput == nullptr || counter == nullptr || release == nullptr ||
        be->PredecessorCount() == 0)
        compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(kOpExtractUnsigned));

    ArenaVector<SCOperand*> liveOuts(&pass);
    CollectRegionLiveOuts(liveOuts);

    Emitter emit(*compiler);
    SCBlock* p = be->Predecessor(0);
    SCBlock* w = p->SplitEdgeTo(be, false);
    w->region = p->region;
    SCInst* k28 = emit.Field(w, overlap, kFieldModeBit);
    SCInst* k1 = emit.ScalarImm(w, kOpScalarAdd, k28->GetDst(0), 1);
    SCInst* mode = SCInst::Create(*compiler, kOpSetRegister);
    mode->SetDst(0, OPERAND_HW_REG, static_cast<int32_t>(target.OrderedModeRegister()), 4);
    mode->SetSrcImmed(0, SCTargetInfo::ModeRegisterField(target.OrderedModeRegister(), target.OrderedModeFieldSize(),
                                                         target.OrderedModeFieldOffset()));
    mode->SetSrcOperand(1, k1->GetDst(0));
    w->AppendBeforeBranch(mode);
    SCInst* cur = emit.Field(w, overlap, kFieldCurrent);
    SCInst* top = emit.Field(w, overlap, kFieldTop);
    SCInst* ovl = emit.Field(w, overlap, kFieldOverlaps);
    SCInst* groups = emit.Field(w, groupInput, kFieldGroups);

    // The two ways through: E1 runs the section, T1 waits and runs copies.
    IfThenElse* choice = cfg.InsertIfThenElse(w, nullptr);
    SCBlock* h1 = choice->header;
    SCBlock* t1 = h1->Successor(0);
    SCBlock* e1 = h1->Successor(1);
    SCBlock* j1 = choice->closing;
    SCBlock* a = bf->SuccessorCount() > 0 ? bf->Successor(0) : nullptr;
    if (a == nullptr) {
        a = cfg.NewBlockAfter(bf);
        a->region = bf->region;
        SCBlock::AddSuccessor(bf, a);
        SCBlock::SetIdom(bf, a);
    }
    j1->RemoveSuccessor(be);
    SCBlock::RedirectPredecessor(a, bf, j1);
    j1->RemoveDomChild(be);
    if (a->Idom() != nullptr) a->Idom()->RemoveDomChild(a);
    SCBlock::SetIdom(j1, a);
    SCBlock* x1 = e1->SplitEdgeTo(j1, false);
    e1->RemoveSuccessor(x1);
    SCBlock::AddSuccessor(e1, be);
    SCBlock::AddSuccessor(bf, x1);
    x1->region = choice;
    if (be->Idom() != nullptr) be->Idom()->RemoveDomChild(be);
    SCBlock::SetIdom(e1, be);
    if (x1->Idom() != nullptr) x1->Idom()->RemoveDomChild(x1);
    SCBlock::SetIdom(bf, x1);
    for (uint32_t i = 0; i < orderedRegion->blocks.Size(); ++i) {
        SCBlock* b = orderedRegion->blocks.At(i);
        cfg.MoveBlockBefore(b, x1);
        if (b->region == p->region) b->region = choice;
    }
    emit.Branch(h1, kCompareEqual, ovl->GetDst(0), nullptr, 1);

    // The top number may have wrapped past the current one: then it counts
    // one more.
    SCOperand* t = top->GetDst(0);
    if (target.UsesOrderedWaveWrap()) {
        SCBlock* b2 = h1->SplitEdgeTo(t1, false);
        b2->region = choice;
        IfThenElse* wrap = cfg.InsertIfThenElse(b2, nullptr);
        SCBlock* t2 = wrap->header->Successor(0);
        emit.Branch(wrap->header, kCompareGreater, top->GetDst(0), cur->GetDst(0));
        SCInst* adj = emit.ScalarImm(t2, kOpScalarAdd, top->GetDst(0), 1);
        SCInst* merged = emit.Phi(wrap->closing, 4);
        const bool fromThen = wrap->closing->Predecessor(0) == t2;
        merged->SetSrcOperand(0, fromThen ? adj->GetDst(0) : top->GetDst(0));
        merged->SetSrcOperand(1, fromThen ? top->GetDst(0) : adj->GetDst(0));
        t = merged->GetDst(0);
    }

    // The wait: until the counter passes this wave's number, sleep and read
    // it again.
    SCInst* nc = emit.Scalar(t1, kOpScalarNot, 4, {cur->GetDst(0)});
    SCInst* a1 = emit.Scalar(t1, kOpScalarAdd, 4, {t, nc->GetDst(0)});
    SCInst* b1 = emit.Scalar(t1, kOpScalarAdd, 4, {counter->GetDst(0), nc->GetDst(0), mode->GetDst(0)});
    b1->flags |= kFlagScalarInput;
    IfThenElse* waitIf = cfg.InsertIfThenElse(t1, nullptr);
    SCBlock* j3 = waitIf->closing;
    emit.Branch(waitIf->header, kCompareLess, a1->GetDst(0), b1->GetDst(0));
    WhileLoop* wait = cfg.InsertWhileLoop(waitIf->header->Successor(1), nullptr, false);
    SCBlock* waitBody = wait->header->Successor(0);
    SCInst* f = emit.Scalar(waitBody, kOpScalarAdd, 4, {counter->GetDst(0), nc->GetDst(0), mode->GetDst(0)});
    f->flags |= kFlagScalarInput;
    cfg.FindOrAddInstById(f);
    SCInst* sleep = SCInst::Create(*compiler, kOpSleep);
    sleep->SetDst(0, OPERAND_NONE, 0, 4);
    sleep->SetSrcImmed(0, target.OrderedWaitImmediate());
    SCBlock::InsertBefore(waitBody, f, sleep);
    cfg.FindOrAddInstById(sleep);
    IfWithBreak* waited = cfg.InsertIfWithBreak(wait, waitBody, nullptr);
    emit.Branch(waited->header, kCompareLess, a1->GetDst(0), f->GetDst(0));

    // One group of quads at a time: the lowest group left, its lanes not
    // yet done.
    SCBlock* d = j3->SplitEdgeTo(j3->Successor(0), false);
    d->region = p->region;
    SCInst* z = emit.Scalar(d, kOpScalarMove64, 8, {});
    z->SetSrcImmed(0, 0);
    WhileLoop* perGroup = cfg.InsertWhileLoop(d, nullptr, false);
    SCBlock* h4 = perGroup->header;
    SCBlock* g4 = h4->Successor(0);
    SCInst* done = emit.Phi(h4, 8);
    SCInst* rest = emit.Phi(h4, 4);
    rest->SetSrcOperand(0, groups->GetDst(0));
    done->SetSrcOperand(0, z->GetDst(0));
    SCInst* k = emit.Scalar(g4, kOpFindFirstSet, 4, {rest->GetDst(0)});
    SCInst* m = emit.ScalarImm(g4, kOpShiftLeft, k->GetDst(0), 1, true);
    SCInst* below = emit.ScalarImm(g4, kOpScalarSub, m->GetDst(0), 1);
    SCInst* x = emit.Scalar(g4, kOpSpreadBits, 8, {below->GetDst(0)});
    SCInst* lanes = emit.Scalar(g4, kOpSpreadBits, 8, {x->GetDst(0)});
    SCInst* left = emit.Scalar(g4, kOpScalarAndNot, 4, {rest->GetDst(0), m->GetDst(0)});
    rest->SetSrcOperand(1, left->GetDst(0));
    SCInst* fresh = emit.Scalar(g4, kOpScalarAndNot64, 8, {lanes->GetDst(0), done->GetDst(0)});
    SCInst* mask = SCInst::Create(*compiler, kOpScalarMove64);
    mask->SetDst(0, OPERAND_LANE_MASK_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler, OPERAND_LANE_MASK_TEMP)),
                 kLaneMaskBytes);
    mask->SetSrcOperand(0, fresh->GetDst(0));
    g4->AppendBeforeBranch(mask);
    IfThenElse* group = cfg.InsertIfThenElse(g4, nullptr);
    SCBlock* t5 = group->header->Successor(0);
    SCInst* onMask = SCInst::Create(*compiler, kOpBranchOnLaneMask);
    onMask->SetDst(0, OPERAND_NONE, 0, 4);
    onMask->SetSrcOperand(0, mask->GetDst(0));
    group->header->Append(onMask);
    cfg.FindOrAddInstById(onMask);

    for (uint32_t i = 0; i < orderedRegion->blocks.Size(); ++i)
        for (SCInst* inst = orderedRegion->blocks.At(i)->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            inst->flags |= kFlagInOrderedRegion;
    PointerHashMap blockMap(&pass);
    PointerHashMap valueMap(&pass);
    cfg.CloneBlocksAfter(orderedRegion->blocks, t5, be, bf, blockMap, valueMap);
    for (uint32_t i = 0; i < orderedRegion->blocks.Size(); ++i)
        orderedRegion->copyBlocks.PushBack(blockMap.Lookup<SCBlock>(orderedRegion->blocks.At(i)));
    orderedRegion->copyEntry = blockMap.Lookup<SCBlock>(be);
    orderedRegion->copyExit = blockMap.Lookup<SCBlock>(bf);

    // The set bits split the wave: each round runs the quads below the
    // lowest split left that have not run yet, and the round after the last
    // split (none left) runs the quads above it.
    SCBlock* latch = perGroup->latch;
    SCBlock* y = latch->Predecessor(0)->SplitEdgeTo(latch, false);
    y->region = perGroup;
    SCInst* doneNext = emit.Scalar(y, kOpScalarMove64, 8, {lanes->GetDst(0)});
    done->SetSrcOperand(1, doneNext->GetDst(0));
    IfWithBreak* last = cfg.InsertIfWithBreak(perGroup, y, nullptr);
    emit.Branch(last->header, kCompareEqual, rest->GetDst(0), nullptr, 0);

    // The release lets the next overlapping wave in, once per wave.
    auto* message = static_cast<SCInstScalarOppMisc*>(SCInst::Create(*compiler, kOpMessage));
    message->oppArgA = kMessageOrderedRelease;
    message->SetDst(0, OPERAND_NONE, 0, 4);
    message->SetSrcOperand(0, release->GetDst(0));
    const int32_t depth = a->region != nullptr ? a->region->LoopDepth() : 0;
    if (depth == 0) {
        PlaceAfterLeadingPhis(a, message);
    } else if (depth == 1 && a->region->IsWhileLoop() && a->region->header == a) {
        SCBlock* before = a->Predecessor(0)->SplitEdgeTo(a, false);
        before->region = a->region->parent;
        before->AppendBeforeBranch(message);
    } else {
        FuncRegion* main = nullptr;
        for (FuncRegion* fn = cfg.FirstFunction(); fn != nullptr; fn = cfg.NextFunction(fn))
            if (fn->mainMarker) main = fn;
        SCBlock* closing = main != nullptr ? main->closing : nullptr;
        if (closing == nullptr || closing->PredecessorCount() == 0)
            compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(kOpMessage));
        PlaceAfterLeadingPhis(closing->Predecessor(0), message);
    }
    cfg.FindOrAddInstById(message);
    cfg.BuildDominators();
    // A value the section makes and later code reads comes from the region
    // or from one of the copy's rounds: each and its copy are one variable,
    // merged where their paths meet.
    if (!liveOuts.Empty()) RelinkSymbolsForCopies(cfg, liveOuts, valueMap);
}

} // namespace sc
