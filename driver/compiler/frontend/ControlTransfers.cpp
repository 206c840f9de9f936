#include "CFG.h"

#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "VRegInfo.h"
#include "support/Arena.h"
#include "support/PointerHashMap.h"

#include <cstdint>

namespace sc {

namespace {

constexpr int32_t kTypeTemp = 0;
constexpr uint64_t kFirstComponent = 0x44444477u;
// Every flag test runs its then arm where the flag is clear.
constexpr uint32_t kRunsWhereZero = 6;
// A loop keeps up to this many breaks from inside ifs as they are.
constexpr int32_t kBreaksLeftAlone = 3;
constexpr int32_t kHullStage = 4;

bool IsLoopExit(const Block* block) { return block->IsBreak() || block->IsContinue(); }

// What the compile names where a transfer has no lowering yet.
constexpr const char* kNoFlagHome = "a break before its switch's first case, or a return with no construct to leave";
constexpr const char* kChainBroken = "a return or break from an if that a flag cannot carry out of its constructs";

bool IsReached(const Block* block) {
    for (uint32_t i = 0; i < block->PredecessorCount(); ++i)
        if (block->Predecessor(i)) return true;
    return false;
}

// The block a loop is entered from (not its footer's back edge).
Block* InFrontOf(const Block* loop) {
    for (uint32_t i = 0; i < loop->PredecessorCount(); ++i) {
        Block* from = loop->Predecessor(i);
        if (from && from != loop->Footer()) return from;
    }
    return nullptr;
}

// dst.x = src.x, as every flag is cleared, set and summed.
IRInst* FlagMove(int32_t opcode, VRegInfo* dst, VRegInfo* src, FrontEndSession* compiler) {
    IRInst* move = IRInst::Create(opcode, compiler, true);
    move->SetDstValue(dst, compiler);
    move->SetOperandSwizzle(0, kFirstComponent);
    move->SetSrcValue(0, src, compiler);
    move->SetSrcSwizzle(0, 0);
    move->SetOperandCount(1);
    return move;
}

// The test of a flag: the then arm runs where it is clear.
IRInst* FlagTest(VRegInfo* flag, FrontEndSession* compiler) {
    IRInst* test = IRInst::Create(IrCmp1D, compiler, true);
    test->SetOperandVReg(1, flag, compiler);
    test->SetOperandSwizzle(1, 0);
    test->SetOperandCount(1);
    test->KindData(0) = kRunsWhereZero;
    return test;
}

} // namespace

IRInst* CFG::FlagConstant(float value) {
    IRInst* constant = IRInst::Create(IrMovFloat, compiler_, true);
    constant->SetDstValue(FindOrCreateVReg(kTypeTemp, compiler_->NextDescendingId(), 0), compiler_);
    constant->SetOperandSwizzle(0, kFirstComponent);
    const float values[4] = {value, value, value, value};
    constant->SetSrcLiteralFloat4(this, 1, values);
    AppendInst(constant, entryBlock_);
    return constant;
}

void CFG::SetChainLimit() {
    // A chain climbs one construct a step; the constructs can nest no
    // deeper than the blocks a phase can make from those it starts with
    // (each transfer wraps the rest in one more if). The blocks numbered so
    // far bound those in the graph without a walk over all of them, which
    // on a large graph costs a cache miss a block.
    chainLimit_ = 8 * static_cast<uint32_t>(compiler_->BlockNumbersIssued()) + 16;
}

void CFG::AddPendingTransfer(IRInst* transfer) {
    if (!pendingTransfers_) {
        Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
        pendingTransfers_ = arena->New<ArenaVector<IRInst*>>(arena);
    }
    pendingTransfers_->PushBack(transfer);
}

Block* CFG::FindConstructExitWithLast(Block* start, Block** last, Block** beforeLast) {
    Block* previous = nullptr;
    Block* before = nullptr;
    Block* block = start;
    // A walk that meets a block twice goes round in a graph that is no
    // structure; it finds nothing.
    const int32_t mark = NextVisitMark();
    while (block && block->Visit() != mark) {
        block->SetVisit(mark);
        if (block->IsIfFooter() || block->IsLoopFooter() || block->IsPostLoopFooter() || block->IsJumpTableFooter() ||
            block->IsSubrExit() || block->IsExit() || EndsWalk(block)) {
            *last = previous;
            if (beforeLast) *beforeLast = before;
            return block;
        }
        // Nested constructs are stepped over as a whole.
        Block* over = block;
        if (block->IsIfHeader() || block->IsJumpTableHeader())
            over = block->Footer();
        else if (block->IsLoopHeader())
            over = block->PostLoopFooter();
        if (!over) return nullptr;
        before = previous;
        previous = over;
        block = over->SuccessorCount() > 0 ? over->Successor(0) : nullptr;
    }
    return nullptr;
}

Block* CFG::FindEnclosingHeader(Block* block, Block** arm) {
    const int32_t mark = NextVisitMark();
    while (block && block->Visit() != mark) {
        block->SetVisit(mark);
        Block* up = block->PredecessorCount() > 0 ? block->Predecessor(0) : nullptr;
        if (!up) return nullptr;
        if (up->IsIfHeader() || up->IsLoopHeader() || up->IsEntry() || up->IsSubrEntry()) {
            if (arm) *arm = block;
            return up;
        }
        // A construct closed below the block is stepped over from its footer.
        if (up->IsIfFooter() || up->IsJumpTableFooter() || up->IsPostLoopFooter()) up = up->Header();
        block = up;
    }
    return nullptr;
}

bool CFG::EndsWalk(const Block* block) const {
    // The end of a body inlined deeper than the transfer's own is a block
    // like any other to it: that body's returns have their own flag.
    return block->IsInlineFuncEnd() && block->FunctionNumber() <= walkDepth_;
}

bool CFG::EndsInlinedBody(Block* construct, int32_t depth) {
    if (depth <= 0) return false;
    Block* last = nullptr;
    const Block* end = FindConstructExitWithLast(construct, &last, nullptr);
    return end && end->IsInlineFuncEnd() && end->FunctionNumber() == depth;
}

Block* CFG::FindEnclosingIfHeader(Block* block, Block** arm) {
    Block* header = FindEnclosingHeader(block, arm);
    return header && header->IsIfHeader() ? header : nullptr;
}

VRegInfo* CFG::NewFlag(Block* home) {
    if (!falseValue_) falseValue_ = FlagConstant(0.0f);
    VRegInfo* flag = FindOrCreateVReg(kTypeTemp, compiler_->NextDescendingId(), 0);
    AppendInst(FlagMove(IrMovFloat, flag, falseValue_->GetDstValue(), compiler_), home);
    return flag;
}

void CFG::SetFlagAfter(VRegInfo* flag, Block* block, IRInst* after) {
    if (!trueValue_) trueValue_ = FlagConstant(1.0f);
    IRInst* set = FlagMove(IrMovFloat, flag, trueValue_->GetDstValue(), compiler_);
    if (after) {
        block->InsertInstAfter(after, set);
        RegisterInstOperands(set);
    } else {
        AppendInst(set, block);
    }
}

Block* CFG::EnsureSimpleSuccessor(Block* block) {
    Block* next = block->SuccessorCount() > 0 ? block->Successor(0) : nullptr;
    if (!next) compiler_->Fail(CompileSession::kErrorGeneric, -1);
    if (next->GetKind() == Block::Kind::kSimple && !next->HasBodyInsts() && next->PredecessorCount() == 1) return next;
    Block* middle = Block::Create(Block::Kind::kSimple, this, compiler_);
    middle->details_->loopDepth_ = block->details_->loopDepth_;
    InsertBlockAfter(block, middle);
    block->InsertBetween(next, middle);
    return middle;
}

Block* CFG::WrapUnderFlag(Block* before, Block* start, Block* last, Block* end, VRegInfo* flag) {
    IRInst* test = FlagTest(flag, compiler_);
    Block* header = Block::CreateIfHeader(this, compiler_, test, start, false);
    RegisterInstOperands(test);
    Block* footer = header->details_->footer_;
    Block* elseArm = Block::Create(Block::Kind::kSimple, this, compiler_);
    header->OwnData().elseBlock_ = elseArm;
    InsertBlockBefore(start, header);
    InsertBlockAfter(last, elseArm);
    InsertBlockAfter(elseArm, footer);
    for (Block* block : {header, elseArm, footer}) block->details_->loopDepth_ = start->details_->loopDepth_;
    before->InsertBetween(start, header);
    header->AddSuccessor(elseArm);
    // A break or continue that ends the rest leaves by itself; anything
    // else now falls into the footer, in the construct end's place.
    if (IsLoopExit(last))
        footer->AddSuccessor(end);
    else
        last->InsertBetween(end, footer);
    elseArm->AddSuccessor(footer);
    return header;
}

void CFG::LowerControlTransferChain(Block* target, Block* from, VRegInfo* flag, bool continueMode) {
    Block* block = from;
    for (uint32_t steps = 0; block != target; ++steps) {
        // The chain climbs from construct to construct; one that ends
        // anywhere else than at its target is a graph this phase does not
        // understand, and no broken graph is left behind.
        if (steps > chainLimit_ || block->IsExit() || block->IsSubrExit() || block->IsInlineFuncEnd())
            compiler_->Refuse(kChainBroken);
        Block* start = EnsureSimpleSuccessor(block);
        Block* last = nullptr;
        Block* beforeLast = nullptr;
        Block* end = FindConstructExitWithLast(start, &last, &beforeLast);
        if (!end || !last) compiler_->Refuse(kChainBroken);
        if (end->IsPostLoopFooter()) {
            // The rest reaches a break: a continue runs up to the loop's
            // footer around it; anything else stops in front of the break.
            if (continueMode) {
                end = end->Header()->Footer();
            } else {
                end = last;
                last = beforeLast;
            }
        }
        if (last && last != start) WrapUnderFlag(block, start, last, end, flag);
        if (end->IsLoopFooter() || end->IsBreak()) {
            Block* loop = end->Header();
            if (!loop || !loop->IsLoopHeader()) compiler_->Refuse(kChainBroken);
            if (!continueMode && end->IsLoopFooter()) LowerBreakToFlag(flag, end);
            block = loop->PostLoopFooter();
        } else {
            block = end;
        }
    }
}

void CFG::LowerBreakToFlag(VRegInfo* flag, Block* loopEnd) {
    if (!loopEnd->IsLoopFooter() && !loopEnd->IsPostLoopFooter()) return;
    Block* loop = loopEnd->Header();
    if (!loop) return;
    if (loop->Data().flagBreak_) {
        AddBreakFlagUpdate(loop, flag);
        return;
    }
    Block* body = loop->SuccessorCount() > 0 ? loop->Successor(0) : nullptr;
    if (!body) compiler_->Fail(CompileSession::kErrorGeneric, -1);
    loop->OwnData().loopFlag_ = FindOrCreateVReg(kTypeTemp, compiler_->NextDescendingId(), 0);
    // At the top of the body: while the flag is clear the body runs, else
    // the loop breaks.
    IRInst* test = FlagTest(flag, compiler_);
    Block* front = Block::Create(Block::Kind::kSimple, this, compiler_);
    Block* header = Block::CreateIfHeader(this, compiler_, test, nullptr, false);
    RegisterInstOperands(test);
    Block* thenArm = header->Data().thenBlock_;
    Block* elseArm = Block::Create(Block::Kind::kSimple, this, compiler_);
    header->OwnData().elseBlock_ = elseArm;
    Block* brk = Block::CreateBreakOrContinue(this, compiler_, Block::Kind::kBreak, loop, 1);
    Block* footer = header->details_->footer_;
    Block* where = loop;
    for (Block* block : {front, header, thenArm, elseArm, brk, footer}) {
        block->details_->loopDepth_ = loop->details_->loopDepth_;
        InsertBlockAfter(where, block);
        where = block;
    }
    loop->InsertBetween(body, front);
    front->InsertBetween(body, header);
    header->InsertBetween(body, thenArm);
    thenArm->InsertBetween(body, footer);
    header->AddSuccessor(elseArm);
    elseArm->AddSuccessor(brk);
    brk->AddSuccessor(loop->Data().postFooter_);
    loop->OwnData().flagBreak_ = brk;
    loop->OwnData().flagTest_ = header;
}

void CFG::AddBreakFlagUpdate(Block* loop, VRegInfo* flag) {
    Block* test = loop->Data().flagTest_;
    Block* front = test && test->PredecessorCount() > 0 ? test->Predecessor(0) : nullptr;
    IRInst* condition = test ? test->Data().condition_ : nullptr;
    if (!front || !condition) compiler_->Fail(CompileSession::kErrorGeneric, -1);
    VRegInfo* sum = loop->Data().loopFlag_;
    if (condition->GetOperand(1)->vreg != sum) {
        // Once per loop: the test reads the sum of every flag that leaves
        // the loop, starting from the one it read.
        AppendInst(FlagMove(IrMovFloat, sum, condition->GetOperand(1)->vreg, compiler_), front);
        condition->ReadInstead(1, sum, 0, compiler_);
    }
    IRInst* add = FlagMove(IrAddFloat, sum, sum, compiler_);
    add->SetSrcValue(1, flag, compiler_);
    add->SetSrcSwizzle(1, 0);
    add->SetOperandCount(2);
    AppendInst(add, front);
}

void CFG::FoldEmptyTransfer(Block* transfer, Block* footer) {
    Block* loop = transfer->details_->header_;
    const Block::Kind kind = transfer->kind_;
    Block* out = transfer->Successor(0);
    transfer->kind_ = Block::Kind::kSimple;
    transfer->details_->header_ = nullptr;
    transfer->ReplaceSuccessor(out, footer);
    if (kind == Block::Kind::kBreak)
        --loop->OwnData().breakCount_;
    else
        --loop->OwnData().continueCount_;
    // The arm falls into the footer, which leaves in its place; a footer
    // that leaves this way already takes the next one too.
    Block* after = footer->SuccessorCount() > 0 ? footer->Successor(0) : nullptr;
    if (after && after->kind_ == kind && after->details_->header_ == loop) return;
    Block* copy = Block::CreateBreakOrContinue(this, compiler_, kind, loop,
                                               transfer->details_->level_ > 0 ? transfer->details_->level_ - 1 : 0);
    copy->details_->loopDepth_ = footer->details_->loopDepth_;
    InsertBlockAfter(footer, copy);
    footer->AddSuccessor(copy);
    copy->AddSuccessor(out);
}

Block* CFG::PlainBlockInFront(Block* header) {
    Block* from = header->IsLoopHeader() ? InFrontOf(header) : header->Predecessor(0);
    if (!from) return nullptr;
    if (from->kind_ == Block::Kind::kSimple || from->IsEntry()) return from;
    Block* plain = Block::Create(Block::Kind::kSimple, this, compiler_);
    plain->details_->loopDepth_ = from->details_->loopDepth_;
    InsertBlockBefore(header, plain);
    from->InsertBetween(header, plain);
    return plain;
}

bool CFG::RestructureLoopExits(bool breaks) {
    const Block::Kind kind = breaks ? Block::Kind::kBreak : Block::Kind::kContinue;
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    ArenaVector<Block*> exits(scratch);
    for (Block* block = entryBlock_; block; block = NextBlock(block))
        if (block->kind_ == kind && block->details_->header_ && block->details_->header_->Data().flagBreak_ != block &&
            IsReached(block))
            exits.PushBack(block);
    // A loop with few breaks keeps them unless it asks for its breaks to be
    // restructured; its continues are always lowered.
    // The count of a loop's exits rides in the map's value word.
    PointerHashMap counts(scratch);
    for (Block* exit : exits) {
        PointerHashMap::Node* count = counts.Find(exit->details_->header_);
        if (count)
            count->value = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(count->value) + 1);
        else
            counts.Insert(exit->details_->header_, reinterpret_cast<void*>(uintptr_t{1}));
    }
    ArenaVector<Block*> lowered(scratch);
    for (Block* exit : exits) {
        const uintptr_t count = reinterpret_cast<uintptr_t>(counts.Find(exit->details_->header_)->value);
        if (!breaks || count > static_cast<uintptr_t>(kBreaksLeftAlone) || exit->details_->header_->Data().restructure_)
            lowered.PushBack(exit);
    }
    if (lowered.Empty()) return false;
    SetChainLimit();
    // What follows a break or continue in its arm never runs; it goes
    // first, so each arm ends where its transfer is.
    RemoveUnreachableBlocks();
    falseValue_ = nullptr;
    trueValue_ = nullptr;
    bool changed = false;
    for (Block* transfer : lowered) {
        if (transfer->IsRemoved() || transfer->kind_ != kind) continue;
        Block* header = FindEnclosingIfHeader(transfer, nullptr);
        if (!header || !header->details_->footer_) continue;
        Block* loop = transfer->details_->header_;
        Block* footer = header->details_->footer_;
        Block* after = footer->SuccessorCount() > 0 ? footer->Successor(0) : nullptr;
        if (!after || (after->kind_ == kind && after->details_->header_ == loop)) {
            FoldEmptyTransfer(transfer, footer);
            changed = true;
            continue;
        }
        // A break's flag is cleared in front of the loop; a continue's at
        // the start of every iteration.
        Block* home = breaks ? PlainBlockInFront(loop) : (loop->SuccessorCount() > 0 ? loop->Successor(0) : nullptr);
        if (!home) compiler_->Fail(CompileSession::kErrorGeneric, -1);
        if (!breaks && home->kind_ != Block::Kind::kSimple) {
            Block* plain = Block::Create(Block::Kind::kSimple, this, compiler_);
            plain->details_->loopDepth_ = loop->details_->loopDepth_;
            InsertBlockAfter(loop, plain);
            loop->InsertBetween(home, plain);
            home = plain;
        }
        VRegInfo* flag = NewFlag(home);
        // The transfer becomes the end of its arm, setting the flag.
        Block* out = transfer->Successor(0);
        transfer->kind_ = Block::Kind::kSimple;
        transfer->details_->header_ = nullptr;
        transfer->ReplaceSuccessor(out, footer);
        SetFlagAfter(flag, transfer, nullptr);
        if (breaks)
            --loop->OwnData().breakCount_;
        else
            --loop->OwnData().continueCount_;
        LowerControlTransferChain(loop->Data().postFooter_, footer, flag, !breaks);
        ++transfersLowered_;
        changed = true;
    }
    if (changed) NormalizeStructuredBlocks();
    return changed;
}

bool CFG::RestructureLoopBreaks() { return RestructureLoopExits(true); }

bool CFG::RestructureContinues() { return RestructureLoopExits(false); }

Block* CFG::SplitAfter(IRInst* inst) {
    Block* block = inst->GetBlock();
    if (inst->next == block->ExitMarker()) return nullptr;
    Block* rest = Block::Create(Block::Kind::kSimple, this, compiler_);
    rest->details_->loopDepth_ = block->details_->loopDepth_;
    InsertBlockAfter(block, rest);
    IRInst* next = nullptr;
    for (IRInst* moved = static_cast<IRInst*>(inst->next); moved && moved != block->ExitMarker(); moved = next) {
        next = static_cast<IRInst*>(moved->next);
        moved->Unlink();
        rest->Append(moved);
    }
    for (Block* to : block->successors_) {
        if (!to) continue;
        to->ReplacePredecessorEntry(block, rest);
        rest->successors_.PushBack(to);
    }
    block->successors_.Clear();
    block->AddSuccessor(rest);
    return rest;
}

void CFG::LowerControlTransfers() {
    if (!pendingTransfers_ || pendingTransfers_->Empty()) return;
    SetChainLimit();
    falseValue_ = nullptr;
    trueValue_ = nullptr;
    while (!pendingTransfers_->Empty()) {
        IRInst* transfer = pendingTransfers_->PopBack();
        Block* block = transfer->GetBlock();
        if (!block || block->IsRemoved() || !(transfer->Flags() & IRInst::kFlagLive)) continue;
        // A return stops at the end of its own body; a case's break meets
        // only the ends of bodies called in its case.
        const int32_t depth =
            transfer->Opcode() == IrDynamicReturn ? static_cast<int32_t>(transfer->KindData(0)) : kNoBodyEnds;
        walkDepth_ = depth;
        Block* arm = nullptr;
        Block* header = block->IsEntry() ? block : FindEnclosingHeader(block, &arm);
        if (!header) {
            // Nothing reaches it.
            transfer->Destroy();
            continue;
        }
        if (header->IsEntry() || header->IsSubrEntry()) {
            if (stageKind_ == kHullStage && keepAfterReturn_ == 0) {
                for (IRInst* inst = block->LastInstruction(); inst && inst != transfer;) {
                    IRInst* previous = static_cast<IRInst*>(inst->prev);
                    if (inst->Flags() & IRInst::kFlagLive) {
                        UnmarkInst(inst);
                        inst->Destroy();
                    }
                    inst = previous;
                }
                if (block->SuccessorCount() > 0 && block->Successor(0) && block->Successor(0) != exitBlock_)
                    block->ReplaceSuccessor(block->Successor(0), exitBlock_);
            }
            transfer->Destroy();
            RemoveUnreachableBlocks();
            continue;
        }
        // The flag's home: the arm of the switch case a case's return
        // leaves; for a return, the block in front of the construct at the
        // top level of its function that holds it, so the flag is clear on
        // every way to each of its tests, up to the function's end.
        Block* home = nullptr;
        if (transfer->Opcode() == IrDynamicReturnSwitch) {
            Block* caseIf = header;
            Block* caseArm = arm;
            while (caseIf && caseIf->IsIfHeader() && !caseIf->SwitchCase())
                caseIf = FindEnclosingHeader(caseIf, &caseArm);
            if (caseIf && caseIf->IsIfHeader())
                home = caseArm == caseIf->Data().thenBlock_ ? caseIf->Data().thenBlock_ : caseIf->Data().elseBlock_;
        } else {
            Block* top = header;
            Block* around = FindEnclosingHeader(top, nullptr);
            // An inlined body's return leaves that body only: the climb
            // stops at the construct at the body's top level, the one the
            // body's end follows.
            while (around && !around->IsEntry() && !around->IsSubrEntry() && !EndsInlinedBody(top, depth)) {
                top = around;
                around = FindEnclosingHeader(top, nullptr);
            }
            if (around) home = PlainBlockInFront(top);
        }
        // Without a home the chain has nowhere to clear its flag; the
        // compile stops, naming the transfer, rather than leave it in the
        // graph.
        if (!home || home == block || home->SuccessorCount() == 0) compiler_->Refuse(kNoFlagHome, transfer->Opcode());
        Block* last = nullptr;
        Block* target = FindConstructExitWithLast(home->Successor(0), &last, nullptr);
        if (!target) compiler_->Refuse(kNoFlagHome, transfer->Opcode());
        VRegInfo* flag = NewFlag(home);
        SplitAfter(transfer);
        SetFlagAfter(flag, block, transfer);
        transfer->Destroy();
        LowerControlTransferChain(target, block, flag, false);
        ++transfersLowered_;
    }
    walkDepth_ = kNoBodyEnds;
    NormalizeStructuredBlocks();
}

} // namespace sc
