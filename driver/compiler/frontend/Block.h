#pragma once

#include "support/DListNode.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class CFG;
class FrontEndSession;
class IRInst;

// A block of the front-end graph. Its kind says which structured construct
// of the IL it stands for; its instruction list always begins with an entry
// marker and ends with an exit marker.
class Block : public DListNode {
public:
    enum class Kind : uint8_t {
        kSimple,
        kEntry,
        kExit,
        kAny,
        kMirror,
        kIfHeader,
        kIfHeaderStatic,
        kIfFooter,
        kIfFooterStatic,
        kLoopHeader,
        kLoopFooter,
        kPostLoopFooter,
        kBreakOrContinue,
        kBreak,
        kContinue,
        kJumpTableHeader,
        kJumpTableFooter,
        kSyncBarrier,
        kCall,
        kSubrEntry,
        kSubrExit,
        kInlineFuncEnd,
    };

    static Block* Create(Kind kind, CFG* cfg, FrontEndSession* compiler);
    // An if-header with its condition appended, its then-block (a new plain
    // block when none is given) and its footer.
    static Block* CreateIfHeader(CFG* cfg, FrontEndSession* compiler, IRInst* condition, Block* thenBlock,
                                 bool isStatic);
    Block(Kind kind, CFG* cfg, FrontEndSession* compiler);

    Kind GetKind() const { return kind_; }
    uint32_t Flags() const { return flags_; }
    void SetFlags(uint32_t bits) { flags_ |= bits; }
    const char* KindName() const;
    bool IsEntry() const { return kind_ == Kind::kEntry; }
    bool IsExit() const { return kind_ == Kind::kExit; }
    bool IsIfHeader() const { return kind_ == Kind::kIfHeader || kind_ == Kind::kIfHeaderStatic; }
    bool IsIfFooter() const { return kind_ == Kind::kIfFooter || kind_ == Kind::kIfFooterStatic; }
    bool IsStatic() const { return kind_ == Kind::kIfHeaderStatic || kind_ == Kind::kIfFooterStatic; }
    bool IsLoopHeader() const { return kind_ == Kind::kLoopHeader; }
    bool IsLoopFooter() const { return kind_ == Kind::kLoopFooter; }
    bool IsBreak() const { return kind_ == Kind::kBreak; }
    bool IsContinue() const { return kind_ == Kind::kContinue; }
    bool IsPostLoopFooter() const { return kind_ == Kind::kPostLoopFooter; }
    bool IsJumpTableHeader() const { return kind_ == Kind::kJumpTableHeader; }
    bool IsJumpTableFooter() const { return kind_ == Kind::kJumpTableFooter; }
    bool IsSyncBarrier() const { return kind_ == Kind::kSyncBarrier; }
    bool IsCall() const { return kind_ == Kind::kCall; }
    bool IsSubrEntry() const { return kind_ == Kind::kSubrEntry; }
    bool IsSubrExit() const { return kind_ == Kind::kSubrExit; }
    bool IsInlineFuncEnd() const { return kind_ == Kind::kInlineFuncEnd; }
    bool IsAny() const { return kind_ == Kind::kAny; }
    bool IsMirror() const { return kind_ == Kind::kMirror; }
    bool IsRepeat() const { return repeat_; }
    void SetRepeat(bool on) { repeat_ = on; }

    // Structured-region links: an if-header names its condition, arms and
    // footer; footers, breaks and continues name their header.
    IRInst* Condition() const { return condition_; }
    Block* ThenBlock() const { return thenBlock_; }
    Block* ElseBlock() const { return elseBlock_; }
    void SetElseBlock(Block* block) { elseBlock_ = block; }
    Block* Footer() const { return footer_; }
    Block* Header() const { return header_; }
    void SetHeader(Block* header) { header_ = header; }
    // 0 undecided, 1 only the then arm runs, 2 only the else arm.
    int32_t KnownBranch() const { return knownBranch_; }
    void SetKnownBranch(int32_t branch) { knownBranch_ = branch; }

    // Entry block: links a declaration-like instruction after the
    // declaration point, which moves to it when it is a plain load,
    // arithmetic, gradient sample, memory initialisation or undefined value
    // without operands.
    void InsertDecl(IRInst* inst);
    bool HasBodyInsts() const { return FirstInstruction() != nullptr; }

    // Instructions between the markers.
    IRInst* EntryMarker() const { return entry_; }
    IRInst* ExitMarker() const { return exit_; }
    IRInst* FirstInstruction() const;
    IRInst* LastInstruction() const;
    // Appends in front of the exit marker.
    void Append(IRInst* inst);
    void InsertInstAfter(IRInst* position, IRInst* inst);
    uint32_t InstructionCount() const;

    // Edges are kept in both lists (successors here, predecessors there).
    // Adding an edge that exists changes nothing.
    void AddSuccessor(Block* block);
    void RemoveSuccessor(Block* block);
    // The entry for `old` in this block's successor (predecessor) list
    // becomes `replacement`, and the other side's lists follow.
    void ReplaceSuccessor(Block* old, Block* replacement);
    void ReplacePredecessor(Block* old, Block* replacement);
    // Puts `middle` on the edge from this block to `successor`.
    void InsertBetween(Block* successor, Block* middle);
    // Takes this block out from between `pred` and `succ`, joining them.
    bool MergeInto(Block* pred, Block* succ);
    uint32_t CountSuccessorEdgesTo(const Block* block) const;
    uint32_t CountPredecessorEdgesFrom(const Block* block) const;
    // Element i of the list; the list grows zero-filled to reach it.
    Block* GetSuccessor(uint32_t i) { return successors_[i]; }
    Block* GetPredecessor(uint32_t i) { return predecessors_[i]; }
    bool IsSimple() const { return kind_ == Kind::kSimple || kind_ == Kind::kBreakOrContinue; }
    // The first successor that is a plain block or the exit block; the
    // first predecessor that is a plain block or the entry block.
    Block* FirstSimpleSuccessor() const;
    Block* FirstSimplePredecessor() const;
    uint32_t PredecessorCount() const { return predecessors_.Size(); }
    uint32_t SuccessorCount() const { return successors_.Size(); }
    Block* Predecessor(uint32_t i) const { return predecessors_.At(i); }
    Block* Successor(uint32_t i) const { return successors_.At(i); }

    int32_t Id() const { return id_; }
    CFG* Cfg() const { return cfg_; }
    FrontEndSession* GetCompiler() const { return compiler_; }
    int32_t Visit() const { return visit_; }
    void SetVisit(int32_t mark) { visit_ = mark; }
    int32_t LoopDepth() const { return loopDepth_; }
    void SetLoopDepth(int32_t depth) { loopDepth_ = depth; }
    int32_t CallPosition() const { return callPosition_; }
    Block* Function() const { return function_; }
    void SetFunction(Block* function) { function_ = function; }
    Block* ImmediateDominator() const { return idom_; }
    bool Reached() const { return reached_; }
    void SetReached(bool reached) { reached_ = reached; }

private:
    Kind kind_;
    bool repeat_ = false;
    uint32_t flags_ = 0;
    FrontEndSession* compiler_;
    CFG* cfg_;
    int32_t id_;
    int32_t visit_ = -1;
    int32_t loopDepth_ = 0;
    int32_t domDepth_ = 0;
    Block* function_ = nullptr;
    int32_t callPosition_ = -1;
    Block* idom_ = nullptr;
    bool reached_ = false;
    IRInst* condition_ = nullptr;
    Block* thenBlock_ = nullptr;
    Block* elseBlock_ = nullptr;
    Block* footer_ = nullptr;
    Block* header_ = nullptr;
    int32_t knownBranch_ = 0;
    IRInst* declPoint_ = nullptr;
    IRInst* entry_;
    IRInst* exit_;
    ArenaVector<Block*> predecessors_;
    ArenaVector<Block*> successors_;
};

} // namespace sc
