/*
 * Implements the blocks of the control-flow graph: each holds its instructions in a linked list
 * between two marker instructions, and its edges in a successor list mirrored by the predecessor
 * lists of the blocks it leads to. Later insertions go through Link, which also sets the
 * instruction's block. The edge methods keep both ends in step, except the two whose names end in
 * Entry, which change one list only. Records, details and kind-specific data live in arenas.
 */
#include "Block.h"

#include "CFG.h"
#include "IRInst.h"
#include "OpcodeInfo.h"
#include "support/Arena.h"
#include "FrontEndSession.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeEntry = 104;
constexpr int32_t kOpcodeExit = 105;

// What walks over many blocks read stays one small record: list links,
// kind, id, answers, successor list and the details' address.
static_assert(sizeof(Block) <= 80, "the blocks' own record stays dense");

} // namespace

const Block::KindData Block::kNoKindData;

// Makes the kind-specific data on the first call and returns the same object afterwards. Even a
// read through this method allocates, so blocks that need no such data should not come through
// here.
Block::KindData& Block::OwnData() {
    if (!details_->data_)
        details_->data_ =
            new (details_->compiler_->EnsureArena(CompileSession::kArenaFrontEndDetails)->Alloc(sizeof(KindData)))
                KindData();
    return *details_->data_;
}

// The successor list's first room is taken from the blocks' arena right
// after the record, so a walk reads a block and its edges from one stretch.
Block* Block::Create(Kind kind, CFG* cfg, FrontEndSession* compiler) {
    // The record is built in arena memory, so it must not be freed with delete.
    void* room = compiler->EnsureArena(CompileSession::kArenaFrontEndBlocks)->Alloc(sizeof(Block));
    return new (room) Block(kind, cfg, compiler);
}

// The graph may be null; the block then has no dominance answers and is not noted as a subroutine
// block.
Block::Block(Kind kind, CFG* cfg, FrontEndSession* compiler)
    : kind_(kind), id_(compiler->NextBlockNumber()), answers_(cfg ? &cfg->Dominance() : nullptr),
      successors_(compiler->EnsureArena(CompileSession::kArenaFrontEndBlocks)),
      details_(new (compiler->EnsureArena(CompileSession::kArenaFrontEndDetails)->Alloc(sizeof(Details)))
                   Details(compiler->EnsureArena(CompileSession::kArenaFrontEndDetails))) {
    // Has to be set before the switch below, because OwnData finds its arena through this pointer.
    details_->compiler_ = compiler;
    details_->cfg_ = cfg;
    details_->entry_ = IRInst::Create(kOpcodeEntry, compiler, true);
    details_->exit_ = IRInst::Create(kOpcodeExit, compiler, true);
    // The argument goes after the receiver, so an empty block is the entry marker followed by the
    // exit marker. Real instructions therefore have a neighbour on both sides, and insertion needs
    // no special case for the ends of the list.
    details_->entry_->InsertAfter(details_->exit_);
    details_->entry_->SetBlock(this);
    details_->exit_->SetBlock(this);
    reached_ = kind == Kind::kEntry;
    Arena* arena = compiler->EnsureArena(CompileSession::kArenaFrontEnd);
    if (cfg && (kind == Kind::kSubrEntry || kind == Kind::kCall)) cfg->NoteSubroutineBlock();
    // Only the kinds listed here get their own data at once; for the others it waits until OwnData
    // is first called.
    switch (kind) {
    case Kind::kIfHeader:
    case Kind::kIfHeaderStatic: OwnData().callMark_ = true; break;
    case Kind::kAny:
        OwnData().entryValues_ = arena->New<ArenaVector<IRInst*>>(arena);
        OwnData().computedValues_ = arena->New<ArenaVector<IRInst*>>(arena);
        break;
    case Kind::kJumpTableHeader: OwnData().caseValues_ = arena->New<ArenaVector<int32_t>>(arena); break;
    case Kind::kSubrEntry: OwnData().callers_ = arena->New<ArenaVector<Block*>>(arena); break;
    default: break;
    }
}

// Makes the header and its footer together and points each at the other, creating a simple
// then-block if none is given. No edges are added, so connecting the blocks is left to the caller.
// With a null condition the header starts out without instructions.
Block* Block::CreateIfHeader(CFG* cfg, FrontEndSession* compiler, IRInst* condition, Block* thenBlock, bool isStatic) {
    Block* header = Create(isStatic ? Kind::kIfHeaderStatic : Kind::kIfHeader, cfg, compiler);
    header->OwnData().condition_ = condition;
    if (condition) header->Append(condition);
    header->OwnData().thenBlock_ = thenBlock ? thenBlock : Create(Kind::kSimple, cfg, compiler);
    header->details_->footer_ = Create(isStatic ? Kind::kIfFooterStatic : Kind::kIfFooter, cfg, compiler);
    header->details_->footer_->details_->header_ = header;
    return header;
}

// Does nothing unless this is the entry block. An instruction without operands that has one of the
// tested flags becomes the new declaration point. Any other leaves the point alone, so the next
// one linked at that point lands in front of it.
void Block::InsertDecl(IRInst* inst) {
    if (kind_ != Kind::kEntry) return;
    Link(DeclPoint(), inst);
    const OpcodeInfo* info = inst->Info();
    if (inst->OperandCount() == 0 && info &&
        (info->Flag(0, 3) || info->Flag(0, 7) || info->Flag(0, 4) || info->Flag(1, 7) || info->Flag(4, 1)))
        OwnData().declPoint_ = inst;
}

const char* Block::KindName() const {
    switch (kind_) {
    case Kind::kSimple: return "SIMPLE";
    case Kind::kEntry: return "ENTRY";
    case Kind::kExit: return "EXIT";
    case Kind::kAny: return "ANY";
    case Kind::kMirror: return "MIRROR";
    case Kind::kIfHeader: return "IF_HEADER";
    case Kind::kIfHeaderStatic: return "IF_HEADER_S";
    case Kind::kIfFooter: return "IF_FOOTER";
    case Kind::kIfFooterStatic: return "IF_FOOTER_S";
    case Kind::kLoopHeader: return repeat_ ? "REP_HEADER" : "LOOP_HEADER";
    case Kind::kLoopFooter: return "LOOP_FOOTER";
    case Kind::kPostLoopFooter: return "POST_LOOP_FOOTER";
    // Shares its name with kSimple, as does the fallback at the end, so the text does not identify
    // the kind.
    case Kind::kBreakOrContinue: return "SIMPLE";
    case Kind::kBreak: return "BREAK";
    case Kind::kContinue: return "CONTINUE";
    case Kind::kJumpTableHeader: return "JUMP_TABLE";
    case Kind::kJumpTableFooter: return "JUMP_TABLE_FOOTER";
    case Kind::kSyncBarrier: return "BARRIER";
    case Kind::kCall: return "CALL_BLOCK";
    case Kind::kSubrEntry: return "SUBR_ENTRY";
    case Kind::kSubrExit: return "SUBR_EXIT";
    case Kind::kInlineFuncEnd: return "INLINE_FUNC_END";
    }
    return "SIMPLE";
}

// The markers are not handed out: when the entry marker is followed directly by the exit marker,
// the block is empty and the answer is null.
IRInst* Block::FirstInstruction() const {
    return details_->entry_->next == details_->exit_ ? nullptr : static_cast<IRInst*>(details_->entry_->next);
}

// A cache hint that changes no state. The markers' own links still have to be loaded to find the
// address, and in an empty block that address is the exit marker.
void Block::PrefetchFirstInstruction() const { __builtin_prefetch(details_->entry_->next); }

IRInst* Block::LastInstruction() const {
    return details_->exit_->prev == details_->entry_ ? nullptr : static_cast<IRInst*>(details_->exit_->prev);
}

void Block::Append(IRInst* inst) { Link(static_cast<IRInst*>(details_->exit_->prev), inst); }

void Block::Link(IRInst* after, IRInst* inst) {
    // The qualified call selects the plain list insertion; the block pointer is then set here so
    // that list and owner agree.
    after->DListNode::InsertAfter(inst);
    inst->SetBlock(this);
}

void Block::InsertInstAfter(IRInst* position, IRInst* inst) {
    Link(position, inst);
    // A position of -1 means none was set, so the neighbour's is taken; an instruction that has
    // one keeps it. Append and InsertAtStart do no such copying.
    if (inst->ILPosition() == -1) inst->SetILPosition(position->ILPosition());
}

void Block::InsertBefore(IRInst* where, IRInst* inst) {
    // Works for the first instruction, whose predecessor is the entry marker, and for the exit
    // marker, but not for the entry marker itself.
    Link(static_cast<IRInst*>(where->prev), inst);
    if (inst->ILPosition() == -1) inst->SetILPosition(where->ILPosition());
}

void Block::InsertAtStart(IRInst* inst) {
    constexpr int32_t kOpcodePhi = 108;
    IRInst* position = details_->entry_;
    // Phis stay together at the head of the block: with phi, phi, add, the new instruction goes
    // between the second phi and the add. If there are only phis, the walk stops at the last one.
    while (position->next != details_->exit_ && static_cast<IRInst*>(position->next)->Opcode() == kOpcodePhi)
        position = static_cast<IRInst*>(position->next);
    Link(position, inst);
}

uint32_t Block::InstructionCount() const {
    uint32_t count = 0;
    // Walks the whole list on every call, so the cost grows with the block; the markers are not
    // counted.
    for (DListNode* node = details_->entry_->next; node != details_->exit_; node = node->next) ++count;
    return count;
}

namespace {

// Removes the first match only, so a block listed twice is still listed once afterwards.
bool RemoveEntry(ArenaVector<Block*>& list, const Block* block) {
    for (uint32_t i = 0; i < list.Size(); ++i) {
        if (list.At(i) == block) {
            list.RemoveAt(i);
            return true;
        }
    }
    return false;
}

bool Contains(const ArenaVector<Block*>& list, const Block* block) {
    for (const Block* entry : list) {
        if (entry == block) return true;
    }
    return false;
}

uint32_t CountOf(const ArenaVector<Block*>& list, const Block* block) {
    uint32_t count = 0;
    for (const Block* entry : list) count += entry == block ? 1 : 0;
    return count;
}

} // namespace

void Block::AddSuccessor(Block* block) {
    // Checking one side is enough while the two lists mirror each other. A branch whose arms both
    // lead to the same block has a single edge.
    if (Contains(successors_, block)) return;
    successors_.PushBack(block);
    block->details_->predecessors_.PushBack(this);
}

void Block::RemoveSuccessor(Block* block) {
    RemoveEntry(successors_, block);
    RemoveEntry(block->details_->predecessors_, this);
}

// An edge that already exists is not made twice: the old entry goes
// instead, so both lists keep one entry per edge.
void Block::ReplaceSuccessor(Block* old, Block* replacement) {
    // The replacement takes over the old slot, so the order of successors holds: in {A, B},
    // replacing A by C gives {C, B}, and replacing A by B gives {B}. The two blocks must differ,
    // because the duplicate check would otherwise find the old entry itself.
    for (uint32_t i = 0; i < successors_.Size(); ++i) {
        if (successors_.At(i) != old) continue;
        RemoveEntry(old->details_->predecessors_, this);
        if (Contains(successors_, replacement)) {
            successors_.RemoveAt(i);
            return;
        }
        successors_.At(i) = replacement;
        replacement->details_->predecessors_.PushBack(this);
        return;
    }
}

// The mirror of ReplaceSuccessor: the slot in this block's predecessor list is kept, while this
// block goes to the end of the replacement's successors.
void Block::ReplacePredecessor(Block* old, Block* replacement) {
    for (uint32_t i = 0; i < details_->predecessors_.Size(); ++i) {
        if (details_->predecessors_.At(i) != old) continue;
        RemoveEntry(old->successors_, this);
        if (Contains(details_->predecessors_, replacement)) {
            details_->predecessors_.RemoveAt(i);
            return;
        }
        details_->predecessors_.At(i) = replacement;
        replacement->successors_.PushBack(this);
        return;
    }
}

// Changes this list alone. The old block still names this one as a predecessor and the replacement
// does not, so the caller must bring those lists into line; duplicates are not looked for either.
void Block::ReplaceSuccessorEntry(Block* old, Block* replacement) {
    for (Block*& entry : successors_) {
        if (entry == old) {
            entry = replacement;
            return;
        }
    }
}

// Also one-sided: the successor lists of both blocks stay as they were.
void Block::ReplacePredecessorEntry(Block* old, Block* replacement) {
    for (Block*& entry : details_->predecessors_) {
        if (entry == old) {
            entry = replacement;
            return;
        }
    }
}

void Block::RemoveSuccessorAt(uint32_t i) {
    if (i >= successors_.Size()) return;
    // Read before the removal, after which slot i no longer holds this block. A null entry has no
    // other end to update.
    Block* to = successors_.At(i);
    successors_.RemoveAt(i);
    if (to) RemoveEntry(to->details_->predecessors_, this);
}

void Block::RemovePredecessorAt(uint32_t i) {
    if (i >= details_->predecessors_.Size()) return;
    Block* from = details_->predecessors_.At(i);
    details_->predecessors_.RemoveAt(i);
    if (from) RemoveEntry(from->successors_, this);
}

// Turns the edge to the successor into two edges through the middle block. The outer entries are
// rewritten in place, so their order in both lists is kept. Without such an edge nothing changes,
// and the middle block's new entries are added without a duplicate check.
void Block::InsertBetween(Block* successor, Block* middle) {
    for (Block*& entry : successors_) {
        if (entry == successor) {
            entry = middle;
            middle->details_->predecessors_.PushBack(this);
            for (Block*& pred : successor->details_->predecessors_) {
                if (pred == this) {
                    pred = middle;
                    break;
                }
            }
            middle->successors_.PushBack(successor);
            return;
        }
    }
}

// Takes this block out of the path by joining its predecessor straight to its successor.
// Instructions are not moved, and edges to other blocks stay. The result is true in every case.
bool Block::MergeInto(Block* pred, Block* succ) {
    // A predecessor that already leads to `succ` keeps its one edge; this
    // block's entries then simply go.
    bool joined = Contains(pred->successors_, succ);
    for (uint32_t i = 0; i < pred->successors_.Size(); ++i) {
        if (pred->successors_.At(i) == this) {
            if (joined)
                pred->successors_.RemoveAt(i);
            else
                pred->successors_.At(i) = succ;
            break;
        }
    }
    // Relies on the answer found before the first loop: by now the predecessor may list the
    // successor because of that loop, and asking again would drop the entry instead of redirecting
    // it.
    for (uint32_t i = 0; i < succ->details_->predecessors_.Size(); ++i) {
        if (succ->details_->predecessors_.At(i) == this) {
            if (joined)
                succ->details_->predecessors_.RemoveAt(i);
            else
                succ->details_->predecessors_.At(i) = pred;
            break;
        }
    }
    // The neighbours have let go of this block; now its own lists let go of them.
    RemoveEntry(successors_, succ);
    RemoveEntry(details_->predecessors_, pred);
    return true;
}

// Edges made by AddSuccessor count at most once, but the one-sided Entry methods can leave a block
// listed more often.
uint32_t Block::CountSuccessorEdgesTo(const Block* block) const { return CountOf(successors_, block); }

uint32_t Block::CountPredecessorEdgesFrom(const Block* block) const { return CountOf(details_->predecessors_, block); }

// Goes by list order and passes over null entries; an exit block counts as well. Null means there
// is no such successor.
Block* Block::FirstSimpleSuccessor() const {
    for (Block* block : successors_) {
        if (block && (block->IsSimple() || block->IsExit())) return block;
    }
    return nullptr;
}

// Here the entry block counts in place of the exit block.
Block* Block::FirstSimplePredecessor() const {
    for (Block* block : details_->predecessors_) {
        if (block && (block->IsSimple() || block->IsEntry())) return block;
    }
    return nullptr;
}

} // namespace sc
