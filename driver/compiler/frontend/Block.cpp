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

} // namespace

Block* Block::Create(Kind kind, CFG* cfg, FrontEndSession* compiler) {
    return compiler->EnsureArena(CompileSession::kArenaFrontEndBlocks)->NewAtLine<Block>(kind, cfg, compiler);
}

Block::Block(Kind kind, CFG* cfg, FrontEndSession* compiler)
    : kind_(kind), id_(compiler->NextBlockNumber()), answers_(cfg ? &cfg->Dominance() : nullptr),
      successors_(compiler->EnsureArena(CompileSession::kArenaFrontEnd)), compiler_(compiler), cfg_(cfg),
      predecessors_(compiler->EnsureArena(CompileSession::kArenaFrontEnd)),
      entry_(IRInst::Create(kOpcodeEntry, compiler, true)), exit_(IRInst::Create(kOpcodeExit, compiler, true)) {
    entry_->InsertAfter(exit_);
    entry_->SetBlock(this);
    exit_->SetBlock(this);
    declPoint_ = entry_;
    reached_ = kind == Kind::kEntry;
    Arena* arena = compiler->EnsureArena(CompileSession::kArenaFrontEnd);
    if (cfg && (kind == Kind::kSubrEntry || kind == Kind::kCall)) cfg->NoteSubroutineBlock();
    switch (kind) {
    case Kind::kIfHeader:
    case Kind::kIfHeaderStatic: callMark_ = true; break;
    case Kind::kAny:
        entryValues_ = arena->New<ArenaVector<IRInst*>>(arena);
        computedValues_ = arena->New<ArenaVector<IRInst*>>(arena);
        break;
    case Kind::kJumpTableHeader: caseValues_ = arena->New<ArenaVector<int32_t>>(arena); break;
    case Kind::kSubrEntry: callers_ = arena->New<ArenaVector<Block*>>(arena); break;
    default: break;
    }
}

Block* Block::CreateIfHeader(CFG* cfg, FrontEndSession* compiler, IRInst* condition, Block* thenBlock, bool isStatic) {
    Block* header = Create(isStatic ? Kind::kIfHeaderStatic : Kind::kIfHeader, cfg, compiler);
    header->condition_ = condition;
    if (condition) header->Append(condition);
    header->thenBlock_ = thenBlock ? thenBlock : Create(Kind::kSimple, cfg, compiler);
    header->footer_ = Create(isStatic ? Kind::kIfFooterStatic : Kind::kIfFooter, cfg, compiler);
    header->footer_->header_ = header;
    return header;
}

void Block::InsertDecl(IRInst* inst) {
    if (kind_ != Kind::kEntry) return;
    Link(declPoint_, inst);
    const OpcodeInfo* info = inst->Info();
    if (inst->OperandCount() == 0 && info &&
        (info->Flag(0, 3) || info->Flag(0, 7) || info->Flag(0, 4) || info->Flag(1, 7) || info->Flag(4, 1)))
        declPoint_ = inst;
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

IRInst* Block::FirstInstruction() const { return entry_->next == exit_ ? nullptr : static_cast<IRInst*>(entry_->next); }

IRInst* Block::LastInstruction() const { return exit_->prev == entry_ ? nullptr : static_cast<IRInst*>(exit_->prev); }

void Block::Append(IRInst* inst) { Link(static_cast<IRInst*>(exit_->prev), inst); }

void Block::Link(IRInst* after, IRInst* inst) {
    after->DListNode::InsertAfter(inst);
    inst->SetBlock(this);
}

void Block::InsertInstAfter(IRInst* position, IRInst* inst) {
    Link(position, inst);
    if (inst->ILPosition() == -1) inst->SetILPosition(position->ILPosition());
}

void Block::InsertBefore(IRInst* where, IRInst* inst) {
    Link(static_cast<IRInst*>(where->prev), inst);
    if (inst->ILPosition() == -1) inst->SetILPosition(where->ILPosition());
}

void Block::InsertAtStart(IRInst* inst) {
    constexpr int32_t kOpcodePhi = 108;
    IRInst* position = entry_;
    while (position->next != exit_ && static_cast<IRInst*>(position->next)->Opcode() == kOpcodePhi)
        position = static_cast<IRInst*>(position->next);
    Link(position, inst);
}

uint32_t Block::InstructionCount() const {
    uint32_t count = 0;
    for (DListNode* node = entry_->next; node != exit_; node = node->next) ++count;
    return count;
}

namespace {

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
    if (Contains(successors_, block)) return;
    successors_.PushBack(block);
    block->predecessors_.PushBack(this);
}

void Block::RemoveSuccessor(Block* block) {
    RemoveEntry(successors_, block);
    RemoveEntry(block->predecessors_, this);
}

// An edge that already exists is not made twice: the old entry goes
// instead, so both lists keep one entry per edge.
void Block::ReplaceSuccessor(Block* old, Block* replacement) {
    for (uint32_t i = 0; i < successors_.Size(); ++i) {
        if (successors_.At(i) != old) continue;
        RemoveEntry(old->predecessors_, this);
        if (Contains(successors_, replacement)) {
            successors_.RemoveAt(i);
            return;
        }
        successors_.At(i) = replacement;
        replacement->predecessors_.PushBack(this);
        return;
    }
}

void Block::ReplacePredecessor(Block* old, Block* replacement) {
    for (uint32_t i = 0; i < predecessors_.Size(); ++i) {
        if (predecessors_.At(i) != old) continue;
        RemoveEntry(old->successors_, this);
        if (Contains(predecessors_, replacement)) {
            predecessors_.RemoveAt(i);
            return;
        }
        predecessors_.At(i) = replacement;
        replacement->successors_.PushBack(this);
        return;
    }
}

void Block::ReplaceSuccessorEntry(Block* old, Block* replacement) {
    for (Block*& entry : successors_) {
        if (entry == old) {
            entry = replacement;
            return;
        }
    }
}

void Block::ReplacePredecessorEntry(Block* old, Block* replacement) {
    for (Block*& entry : predecessors_) {
        if (entry == old) {
            entry = replacement;
            return;
        }
    }
}

void Block::RemoveSuccessorAt(uint32_t i) {
    if (i >= successors_.Size()) return;
    Block* to = successors_.At(i);
    successors_.RemoveAt(i);
    if (to) RemoveEntry(to->predecessors_, this);
}

void Block::RemovePredecessorAt(uint32_t i) {
    if (i >= predecessors_.Size()) return;
    Block* from = predecessors_.At(i);
    predecessors_.RemoveAt(i);
    if (from) RemoveEntry(from->successors_, this);
}

void Block::InsertBetween(Block* successor, Block* middle) {
    for (Block*& entry : successors_) {
        if (entry == successor) {
            entry = middle;
            middle->predecessors_.PushBack(this);
            for (Block*& pred : successor->predecessors_) {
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
    for (uint32_t i = 0; i < succ->predecessors_.Size(); ++i) {
        if (succ->predecessors_.At(i) == this) {
            if (joined)
                succ->predecessors_.RemoveAt(i);
            else
                succ->predecessors_.At(i) = pred;
            break;
        }
    }
    RemoveEntry(successors_, succ);
    RemoveEntry(predecessors_, pred);
    return true;
}

uint32_t Block::CountSuccessorEdgesTo(const Block* block) const { return CountOf(successors_, block); }

uint32_t Block::CountPredecessorEdgesFrom(const Block* block) const { return CountOf(predecessors_, block); }

Block* Block::FirstSimpleSuccessor() const {
    for (Block* block : successors_) {
        if (block && (block->IsSimple() || block->IsExit())) return block;
    }
    return nullptr;
}

Block* Block::FirstSimplePredecessor() const {
    for (Block* block : predecessors_) {
        if (block && (block->IsSimple() || block->IsEntry())) return block;
    }
    return nullptr;
}

} // namespace sc
