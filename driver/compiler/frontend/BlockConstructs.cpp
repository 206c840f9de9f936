/*
 * Makes the blocks that open, close or leave a construct (loops, switches, barriers, calls,
 * subroutines) and answers questions about their shape. Header and footer name each other through
 * footer_ and header_, while links that few kinds need lie in the kind data that OwnData() makes
 * on demand. The construct walks rely on those links: ConstructEnd and FirstBodyBlock tell where a
 * construct stops and starts, and WalkToConstructEnd steps over nested constructs with them.
 * FindControllingHeader reads the last dominator analysis instead, so it needs one that is up to
 * date. The definition lists serve the value-numbering walk, where LeaveWalk must follow the
 * block's AddDefinedRegister and AddFirstDefinition calls.
 */
#include "Block.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "Literals.h"
#include "VRegInfo.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr int32_t kTypeLoopInteger = 4; // I
constexpr int32_t kTypeLoopCondition = 14; // KI
// A clone's iteration bounds stay open until the range copy sets them; one
// below the largest count so that a bound plus one still fits.
constexpr int32_t kOpenBound = 0x7ffffffe;

Arena* FrontEndArena(FrontEndSession* compiler) { return compiler->EnsureArena(CompileSession::kArenaFrontEnd); }

} // namespace

// Either footer may be null, which clears this block's link and skips the back link. Footers
// linked earlier are not touched and go on naming this block as their header.
void Block::SetLoopFooters(Block* footer, Block* postFooter) {
    details_->footer_ = footer;
    OwnData().postFooter_ = postFooter;
    if (footer) footer->details_->header_ = this;
    if (postFooter) postFooter->details_->header_ = this;
}

Block* Block::CreateLoopHeader(CFG* cfg, FrontEndSession* compiler, bool isWhile, int32_t loopRegister) {
    Block* header = Create(Kind::kLoopHeader, cfg, compiler);
    header->OwnData().isWhile_ = isWhile;
    IRInst* control = IRInst::Create(isWhile ? IrWhileStart : IrLoopStart, compiler, false);
    // Operand 0 is the register the control writes. The count that LoopControlCount reads is
    // operand 1, which is not set here.
    control->SetOperandRegister(0, loopRegister, isWhile ? kTypeLoopCondition : kTypeLoopInteger, compiler);
    header->OwnData().loopControl_ = control;
    header->Append(control);
    header->details_->footer_ = Create(Kind::kLoopFooter, cfg, compiler);
    header->details_->footer_->details_->header_ = header;
    header->OwnData().postFooter_ = Create(Kind::kPostLoopFooter, cfg, compiler);
    // Reading through Data() is enough here, because the OwnData() calls above have already given
    // the header its own record.
    header->Data().postFooter_->details_->header_ = header;
    return header;
}

Block* Block::CreateBreakOrContinue(CFG* cfg, FrontEndSession* compiler, Kind kind, Block* header, int32_t level) {
    Block* block = Create(kind, cfg, compiler);
    block->details_->header_ = header;
    block->details_->level_ = level;
    // The header's tally goes up as the block is made, so a caller must not count it again. With a
    // null header the block is made uncounted.
    if (header && kind == Kind::kBreak) header->CountBreak();
    if (header && kind == Kind::kContinue) header->CountContinue();
    return block;
}

Block* Block::CreateJumpTableHeader(CFG* cfg, FrontEndSession* compiler, IRInst* selector) {
    Block* header = Create(Kind::kJumpTableHeader, cfg, compiler);
    // The selector shares the field an if-header uses for its condition, so Condition() returns it
    // for a switch too.
    header->OwnData().condition_ = selector;
    if (selector) header->Append(selector);
    header->details_->footer_ = Create(Kind::kJumpTableFooter, cfg, compiler);
    header->details_->footer_->details_->header_ = header;
    return header;
}

Block* Block::CreateSyncBarrier(CFG* cfg, FrontEndSession* compiler, IRInst* barrier) {
    Block* block = Create(Kind::kSyncBarrier, cfg, compiler);
    block->OwnData().barrier_ = barrier;
    if (barrier) block->Append(barrier);
    return block;
}

Block* Block::CreateCall(CFG* cfg, FrontEndSession* compiler, Block* callee, int32_t number) {
    Block* call = Create(Kind::kCall, cfg, compiler);
    call->OwnData().callee_ = callee;
    call->OwnData().functionNumber_ = number;
    // The call is entered only when the callee already has a caller list; otherwise CallerCount()
    // does not include it.
    if (callee && callee->Data().callers_) callee->Data().callers_->PushBack(call);
    return call;
}

Block* Block::CreateSubrEntry(CFG* cfg, FrontEndSession* compiler, int32_t number) {
    Block* entry = Create(Kind::kSubrEntry, cfg, compiler);
    entry->OwnData().functionNumber_ = number;
    return entry;
}

void Block::RemoveCaller(const Block* call) {
    // The list is tested before its size, so a block without callers falls straight through.
    // Returning after the first match means the index is not used again once RemoveAt has shifted
    // the list.
    for (uint32_t i = 0; Data().callers_ && i < Data().callers_->Size(); ++i)
        if (Data().callers_->At(i) == call) {
            Data().callers_->RemoveAt(i);
            return;
        }
}

Block* Block::CreateSubrExit(CFG* cfg, FrontEndSession* compiler, Block* entry) {
    Block* exit = Create(Kind::kSubrExit, cfg, compiler);
    exit->details_->header_ = entry;
    // The entry's footer_ is what SubrEnd() reads, so the end of a subroutine is unknown until its
    // exit block is made.
    if (entry) entry->details_->footer_ = exit;
    return exit;
}

Block* Block::CreateInlineFuncEnd(CFG* cfg, FrontEndSession* compiler, int32_t callNumber) {
    Block* block = Create(Kind::kInlineFuncEnd, cfg, compiler);
    // The call number is kept in the function number field, so FunctionNumber() gives it back for
    // this kind.
    block->OwnData().functionNumber_ = callNumber;
    return block;
}

// The register's innermost definition entry answers whether this walk of
// the block defined it already, so the block lists each entry it pushed, and
// leaving drops exactly those.
void Block::AddDefinedRegister(VRegInfo* reg, ILCombineContext* record) {
    // A false answer means the record replaced the entry this walk had already pushed. A register
    // defined twice in the block is thus pushed once, listed once and popped once; listing it
    // twice would make LeaveWalk pop a definition that belongs to another block.
    if (reg->PushDefinition(this, record)) ListDefinedRegister(reg);
}

void Block::AddFirstDefinition(VRegInfo* reg, ILCombineContext* record, IRInst* inst) {
    // This test must come before the push below, which would make the register count as defined
    // here. It also lets the register be listed without looking at what PushDefinition answers.
    if (reg->DefinedInWalkOf(this)) return;
    ListDefinedRegister(reg);
    Arena* arena = FrontEndArena(details_->compiler_);
    if (!details_->definingInsts_) details_->definingInsts_ = arena->New<ArenaVector<IRInst*>>(arena);
    details_->definingInsts_->PushBack(inst);
    reg->PushDefinition(this, record);
}

void Block::ListDefinedRegister(VRegInfo* reg) {
    Arena* arena = FrontEndArena(details_->compiler_);
    if (!details_->definedRegs_) details_->definedRegs_ = arena->New<ArenaVector<VRegInfo*>>(arena);
    details_->definedRegs_->PushBack(reg);
}

void Block::LeaveWalk() {
    // Counting from the size down to 1 and reading i - 1 keeps the unsigned index from wrapping,
    // and a missing list counts as size 0. The list keeps its entries, so a second call in a row
    // would pop again.
    for (uint32_t i = DefinedRegisterCount(); i > 0; --i) details_->definedRegs_->At(i - 1)->PopDefinition();
}

void Block::SetNestingLevel(int32_t level) {
    details_->nestingLevel_ = level;
    // Of each arm just the linked first block gets the level, not the blocks behind it. Arms and
    // footer must be linked before the call, since SetThenBlock and SetElseBlock do not pass the
    // level on.
    for (Block* block : {details_->footer_, Data().thenBlock_, Data().elseBlock_}) {
        if (block) block->details_->nestingLevel_ = level;
    }
}

bool Block::LoopControlIsIntLiteral() const {
    if (!IsLoopHeader() || Data().isWhile_ || !Data().loopControl_ || Data().loopControl_->OperandCount() < 1)
        return false;
    uint64_t words[4];
    // The words may be read only after SourceComponents has succeeded, so the order of the two
    // tests matters. Just the first component decides.
    return Literals::SourceComponents(Data().loopControl_, 1, words) && Literals::Kind(words[0]) == Literals::kInteger;
}

int32_t Block::LoopControlCount() const {
    uint64_t words[4];
    // The answer 0 stands both for a literal count of 0 and for no literal count;
    // LoopControlIsIntLiteral tells them apart.
    if (!LoopControlIsIntLiteral() || !Literals::SourceComponents(Data().loopControl_, 1, words)) return 0;
    return static_cast<int32_t>(Literals::Value(words[0]));
}

void Block::SetCase(uint32_t caseIndex, int32_t value) {
    // Indexing with [] grows the list with zeros where At does not: storing 7 as case 3 of an
    // empty list gives 0, 0, 0, 7. A block without a case list ignores the call.
    if (Data().caseValues_) (*Data().caseValues_)[caseIndex] = value;
}

int32_t Block::CaseValue(uint32_t caseIndex) const {
    // An absent case reads as 0, the same as a case whose value is 0.
    return Data().caseValues_ && caseIndex < Data().caseValues_->Size() ? Data().caseValues_->At(caseIndex) : 0;
}

int32_t Block::IndexOfCase(const Block* block) const {
    // For a switch the position counts empty successor slots too, so it can be passed to CaseValue
    // as it is. The first match wins.
    const ArenaVector<Block*>& list = IsSubrEntry() && Data().callers_ ? *Data().callers_ : successors_;
    for (uint32_t i = 0; i < list.Size(); ++i) {
        if (list.At(i) == block) return static_cast<int32_t>(i);
    }
    return -1;
}

void Block::RemoveEntryValue(IRInst* inst) {
    if (!Data().entryValues_) return;
    // The index stays put after a removal because another element now fills that slot. With a, b,
    // b, c, removing b takes slot 1 twice and then keeps c there.
    for (uint32_t i = 0; i < Data().entryValues_->Size();) {
        if (Data().entryValues_->At(i) == inst)
            Data().entryValues_->RemoveAt(i);
        else
            ++i;
    }
}

void Block::RemoveFromCFG() {
    // The mark is set before the early return, so a block that is in no list still counts as
    // removed.
    details_->flags_ |= kFlagRemoved;
    if (!next && !prev) return;
    if (details_->cfg_)
        details_->cfg_->UnlinkBlock(this);
    else
        DListNode::Unlink();
}

Block* Block::Clone() const {
    Block* copy = Create(kind_, details_->cfg_, details_->compiler_);
    // A copy of a removed block starts out as a live one.
    copy->details_->flags_ = details_->flags_ & ~kFlagRemoved;
    copy->details_->loopDepth_ = details_->loopDepth_;
    copy->details_->function_ = details_->function_;
    copy->details_->callPosition_ = details_->callPosition_;
    copy->repeat_ = repeat_;
    copy->details_->nestingLevel_ = details_->nestingLevel_;
    // Store, unlike OwnData(), makes no kind data for a null value, so copies of plain blocks stay
    // small.
    copy->Store(&KindData::creatorData_, Data().creatorData_);
    copy->details_->level_ = details_->level_;
    // Links to other blocks and instructions (arms, footers, header, condition, loop control) are
    // not copied, apart from a call's callee. Whoever clones a construct has to join the copied
    // parts.
    switch (kind_) {
    case Kind::kLoopHeader:
        copy->OwnData().isWhile_ = Data().isWhile_;
        // The tallies are copied because cloning a break or continue does not go through
        // CreateBreakOrContinue and so counts nothing.
        copy->OwnData().breakCount_ = Data().breakCount_;
        copy->OwnData().continueCount_ = Data().continueCount_;
        copy->details_->flags_ |= kFlagCloned;
        copy->OwnData().iterationBound_[0] = kOpenBound;
        copy->OwnData().iterationBound_[1] = kOpenBound;
        break;
    case Kind::kJumpTableHeader:
        // Appending keeps the values at their indices as long as the copy's list starts empty.
        // Both lists are used without a null test, so a switch header must have its list from its
        // making.
        for (int32_t value : *Data().caseValues_) copy->Data().caseValues_->PushBack(value);
        break;
    case Kind::kCall:
        copy->OwnData().callee_ = Data().callee_;
        copy->OwnData().functionNumber_ = Data().functionNumber_;
        break;
    case Kind::kSubrEntry:
    case Kind::kInlineFuncEnd: copy->OwnData().functionNumber_ = Data().functionNumber_; break;
    default: break;
    }
    return copy;
}

namespace {

bool Fault(const char** fault, const char* text) {
    if (fault) *fault = text;
    return false;
}

uint32_t Count(const ArenaVector<Block*>& list, const Block* block) {
    uint32_t count = 0;
    for (const Block* entry : list) count += entry == block ? 1 : 0;
    return count;
}

} // namespace

bool Block::Verify(const char** fault) const {
    for (const Block* to : successors_) {
        if (!to) continue;
        // A removed block may still lead to other removed blocks, since RemoveFromCFG leaves its
        // edges in place.
        if (to->IsRemoved() && !IsRemoved()) return Fault(fault, "edge to a removed block");
        // The numbers of entries are compared, not mere presence: two edges to one block need two
        // predecessor entries there.
        if (Count(successors_, to) != Count(to->details_->predecessors_, this))
            return Fault(fault, "successor without its predecessor entry");
    }
    for (const Block* from : details_->predecessors_) {
        if (!from) continue;
        if (from->IsRemoved() && !IsRemoved()) return Fault(fault, "edge from a removed block");
        if (Count(details_->predecessors_, from) != Count(from->successors_, this))
            return Fault(fault, "predecessor without its successor entry");
    }
    if (details_->entry_->GetBlock() != this || details_->exit_->GetBlock() != this)
        return Fault(fault, "marker of another block");
    const DListNode* node = details_->entry_;
    while (node != details_->exit_) {
        if (!node->next) return Fault(fault, "instruction list ends before the exit marker");
        // The back link is checked before stepping, and the owner after it, so the exit marker is
        // checked as well.
        if (node->next->prev != node) return Fault(fault, "instruction list links disagree");
        node = node->next;
        if (static_cast<const IRInst*>(node)->GetBlock() != this)
            return Fault(fault, "instruction owned by another block");
    }
    return true;
}

Block* Block::ConstructEnd() const {
    switch (kind_) {
    case Kind::kIfHeader:
    case Kind::kIfHeaderStatic:
    case Kind::kJumpTableHeader: return details_->footer_;
    // A loop's footer_ is its loop footer, which still belongs to the loop, so the end comes from
    // the post-loop footer.
    case Kind::kLoopHeader: return Data().postFooter_;
    default: return nullptr;
    }
}

Block* Block::FirstBodyBlock() const {
    // An if answers from its stored link, so the order of its successor edges does not matter
    // here; loops and switches depend on that order.
    if (IsIfHeader()) return Data().thenBlock_;
    if (IsLoopHeader() || IsJumpTableHeader()) {
        for (Block* block : successors_) {
            if (block) return block;
        }
    }
    return nullptr;
}

Block* Block::FindControllingHeader() const {
    // The walk starts above the block, so a header does not control itself. Switch headers are
    // passed over, and a block without a dominator gives null.
    for (Block* block = ImmediateDominator(); block && !block->IsSubrEntry();) {
        if (block->IsIfHeader() || block->IsLoopHeader()) return block;
        // Past a construct's end the construct no longer controls: go on
        // above its header.
        if ((block->IsIfFooter() || block->IsPostLoopFooter()) && block->details_->header_) {
            // The footer's dominator chain leads back through its own header, which would wrongly
            // be returned. For a block after an if inside a loop, this jump skips the if and goes
            // on to the loop header.
            block = block->details_->header_->ImmediateDominator();
            continue;
        }
        block = block->ImmediateDominator();
    }
    return nullptr;
}

Block* Block::WalkToConstructEnd() const {
    Block* body = FirstBodyBlock();
    if (!body || body == ConstructEnd() || body == details_->footer_) return const_cast<Block*>(this);
    return WalkToConstructEndFromBody(body);
}

Block* Block::WalkToConstructEndFromBody(Block* body) const {
    const Block* end = ConstructEnd();
    Block* current = body;
    // Each step leaves a block, or a nested construct whole, so the walk
    // takes at most as many steps as the graph has blocks.
    for (int32_t steps = details_->compiler_->BlockNumbersIssued(); current && steps >= 0; --steps) {
        // A break or continue ends the arm, as its edge leaves for the loop and following it would
        // lead out of the construct.
        if (current->IsBreak() || current->IsContinue()) return current;
        if (Block* nestedEnd = current->ConstructEnd()) current = nestedEnd;
        Block* next = nullptr;
        for (Block* successor : current->successors_) {
            if (successor) {
                next = successor;
                break;
            }
        }
        // For a loop, end is the post-loop footer and footer_ the loop footer, so both are tested.
        // If a then arm runs T1, a nested if, T2 and the footer, the walk goes from T1 over the
        // nested if to T2 and returns T2.
        if (!next || next == end || next == details_->footer_ || next == this) return current;
        current = next;
    }
    return current;
}

bool Block::HasTrivialConstructEdges() const {
    Block* body = FirstBodyBlock();
    // For a loop the edges into the loop footer are counted, not those into the post-loop footer
    // that ConstructEnd gives.
    Block* closing = IsLoopHeader() ? details_->footer_ : ConstructEnd();
    if (!body || !closing) return false;
    return closing->PredecessorCount() == 1 && body->PredecessorCount() == 1 && body->SuccessorCount() == 1;
}

} // namespace sc
