#pragma once

#include "DominatorAnswers.h"
#include "support/DListNode.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class CFG;
class FrontEndSession;
class Arena;
class BitVector;
class ILCombineContext;
class IRInst;
class LiveSet;
class TranslationContext;
class VRegInfo;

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
    // A loop header with its loop control appended (`IrWhileStart` writing
    // a `KI` register for a whileloop, else `IrLoopStart` writing the loop's
    // `I` register) and its loop footer and post-loop footer, both naming
    // it back.
    static Block* CreateLoopHeader(CFG* cfg, FrontEndSession* compiler, bool isWhile, int32_t loopRegister);
    // A break or continue block leaving `header`'s construct; `level` is
    // the if depth it sits at.
    static Block* CreateBreakOrContinue(CFG* cfg, FrontEndSession* compiler, Kind kind, Block* header, int32_t level);
    // A switch header on `selector` with its footer.
    static Block* CreateJumpTableHeader(CFG* cfg, FrontEndSession* compiler, IRInst* selector);
    // A barrier block holding `barrier`.
    static Block* CreateSyncBarrier(CFG* cfg, FrontEndSession* compiler, IRInst* barrier);
    // A call of subroutine `number`, entered in `callee`'s caller list.
    static Block* CreateCall(CFG* cfg, FrontEndSession* compiler, Block* callee, int32_t number);
    // A subroutine entry; its exit block comes with the end of the body.
    static Block* CreateSubrEntry(CFG* cfg, FrontEndSession* compiler, int32_t number);
    static Block* CreateSubrExit(CFG* cfg, FrontEndSession* compiler, Block* entry);
    static Block* CreateInlineFuncEnd(CFG* cfg, FrontEndSession* compiler, int32_t callNumber);
    Block(Kind kind, CFG* cfg, FrontEndSession* compiler);

    // Flag bits the graph's own operations set.
    static constexpr uint32_t kFlagCloned = 1u << 5;
    // The block dominates the exit block: it runs on every path.
    static constexpr uint32_t kFlagAlwaysExecuted = 1u << 6;
    // The phis the block asked for are made (CFG::InsertPhis).
    static constexpr uint32_t kFlagPhisInserted = 1u << 9;
    // If headers after the pixel branch phases: the condition depends on
    // both a derivative user and an interpolated input (mixed), or not.
    static constexpr uint32_t kFlagPlainCondition = 1u << 10;
    static constexpr uint32_t kFlagMixedCondition = 1u << 11;
    // Something the stage hands on depends on whether the block runs.
    static constexpr uint32_t kFlagOutputRelevant = 1u << 16;
    static constexpr uint32_t kFlagRemoved = 1u << 31;

    // Hands the block to the context's translator by its kind: plain
    // blocks translate their instructions, construct headers and footers
    // their construct's own operation.
    void Translate(TranslationContext* context);

    Kind GetKind() const { return kind_; }
    uint32_t Flags() const { return details_->flags_; }
    void SetFlags(uint32_t bits) { details_->flags_ |= bits; }
    void ClearFlags(uint32_t bits) { details_->flags_ &= ~bits; }
    bool IsRemoved() const { return (details_->flags_ & kFlagRemoved) != 0; }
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
    IRInst* Condition() const { return Data().condition_; }
    Block* ThenBlock() const { return Data().thenBlock_; }
    Block* ElseBlock() const { return Data().elseBlock_; }
    void SetThenBlock(Block* block) { Store(&KindData::thenBlock_, block); }
    void SetElseBlock(Block* block) { Store(&KindData::elseBlock_, block); }
    Block* Footer() const { return details_->footer_; }
    Block* Header() const { return details_->header_; }
    void SetHeader(Block* header) { details_->header_ = header; }
    // 0 undecided, 1 only the then arm runs, 2 only the else arm.
    int32_t KnownBranch() const { return knownBranch_; }
    void SetKnownBranch(int32_t branch) { knownBranch_ = static_cast<int8_t>(branch); }

    // If-headers: the nesting level of the construct (header, footer and
    // arms follow), the mark a call inside the construct clears, the
    // creator's word and the switch-case mark.
    int32_t NestingLevel() const { return details_->nestingLevel_; }
    void SetNestingLevel(int32_t level);
    bool CallMark() const { return Data().callMark_; }
    void ClearCallMark() { Store(&KindData::callMark_, false); }
    void* CreatorData() const { return Data().creatorData_; }
    void SetCreatorData(void* data) { Store(&KindData::creatorData_, data); }
    bool SwitchCase() const { return Data().switchCase_; }
    // Exchanges the then and else arms (moving the old then arm's blocks in
    // front of the footer) and inverts the condition.
    void SwapArms();
    void SetSwitchCase(bool on) { Store(&KindData::switchCase_, on); }

    // Loop headers: the loop control, the footers, break and continue
    // counts. Break and continue blocks name their loop through Header()
    // and keep their if depth in Level().
    bool IsWhile() const { return Data().isWhile_; }
    void SetWhile(bool on) { Store(&KindData::isWhile_, on); }
    IRInst* LoopControl() const { return Data().loopControl_; }
    Block* PostLoopFooter() const { return Data().postFooter_; }
    // Links a loop header made as a plain kind to its footers, which name
    // it back.
    void SetLoopFooters(Block* footer, Block* postFooter);
    int32_t BreakCount() const { return Data().breakCount_; }
    int32_t ContinueCount() const { return Data().continueCount_; }
    void CountBreak() { ++OwnData().breakCount_; }
    void CountContinue() { ++OwnData().continueCount_; }
    int32_t Level() const { return details_->level_; }
    // The break a loop takes at the top of its body while a flag that
    // leaves it is set (made by the first such flag); null until then.
    Block* FlagBreakBlock() const { return Data().flagBreak_; }
    // Set on a loop whose every break from inside an if is to go through
    // the loop's flag, however few breaks it has (option 72 lowers them).
    // A copy of the loop starts clear.
    bool Restructure() const { return Data().restructure_; }
    void SetRestructure(bool on) { Store(&KindData::restructure_, on); }
    // Whether the loop control's count operands are integer literals, as a
    // counted loop asks (a whileloop answers false), and that count.
    bool LoopControlIsIntLiteral() const;
    int32_t LoopControlCount() const;
    // The iteration bounds a clone starts from (0 and 1 when made, an open
    // bound on a clone until the range copy sets them).
    int32_t IterationBound(int32_t i) const { return Data().iterationBound_[i]; }

    // Jump-table headers: one case value per successor; position of a block
    // in the case list (subroutine entries: in the caller list), -1 when
    // absent.
    void SetCase(uint32_t caseIndex, int32_t value);
    int32_t CaseValue(uint32_t caseIndex) const;
    int32_t IndexOfCase(const Block* block) const;

    // Barriers, calls, subroutines and inlined-call ends.
    IRInst* Barrier() const { return Data().barrier_; }
    Block* Callee() const { return Data().callee_; }
    int32_t FunctionNumber() const { return Data().functionNumber_; }
    int32_t CallState() const { return Data().callState_; }
    void SetCallState(int32_t state) { Store(&KindData::callState_, state); }
    Block* SubrEnd() const { return details_->footer_; }
    void SetSubrEnd(Block* exit) { details_->footer_ = exit; }
    Block* Alias() const { return Data().alias_; }
    void SetAlias(Block* alias) { Store(&KindData::alias_, alias); }
    uint32_t CallerCount() const { return Data().callers_ ? Data().callers_->Size() : 0; }
    Block* Caller(uint32_t i) const { return Data().callers_->At(i); }
    // Takes `call` off a subroutine entry's caller list.
    void RemoveCaller(const Block* call);

    // Any-blocks: the values the block reads from outside and those it
    // computes.
    ArenaVector<IRInst*>* EntryValues() const { return Data().entryValues_; }
    ArenaVector<IRInst*>* ComputedValues() const { return Data().computedValues_; }
    // Removes every occurrence of `inst` from the entry values.
    void RemoveEntryValue(IRInst* inst);

    // Entry block: links a declaration-like instruction after the
    // declaration point, which moves to it when it is a plain load,
    // arithmetic, gradient sample, memory initialisation or undefined value
    // without operands.
    void InsertDecl(IRInst* inst);
    IRInst* DeclPoint() const { return Data().declPoint_ ? Data().declPoint_ : details_->entry_; }
    bool HasBodyInsts() const { return FirstInstruction() != nullptr; }

    // Instructions between the markers.
    IRInst* EntryMarker() const { return details_->entry_; }
    IRInst* ExitMarker() const { return details_->exit_; }
    IRInst* FirstInstruction() const;
    IRInst* LastInstruction() const;
    // Appends in front of the exit marker.
    void Append(IRInst* inst);
    void InsertInstAfter(IRInst* position, IRInst* inst);
    // Links `inst` before `where`, taking `where`'s IL position when it has
    // none of its own.
    void InsertBefore(IRInst* where, IRInst* inst);
    // Links `inst` first, after the block's leading phis.
    void InsertAtStart(IRInst* inst);
    uint32_t InstructionCount() const;

    // Edges are kept in both lists (successors here, predecessors there).
    // Adding an edge that exists changes nothing.
    void AddSuccessor(Block* block);
    void RemoveSuccessor(Block* block);
    // The entry for `old` in this block's successor (predecessor) list
    // becomes `replacement`, and the other side's lists follow.
    void ReplaceSuccessor(Block* old, Block* replacement);
    void ReplacePredecessor(Block* old, Block* replacement);
    // Remove entry i of the successor (predecessor) list and the matching
    // entry on the other side; an empty slot just goes.
    void RemoveSuccessorAt(uint32_t i);
    void RemovePredecessorAt(uint32_t i);
    // Replace this block's own list entry only (first match); the other
    // side's lists are the caller's business.
    void ReplaceSuccessorEntry(Block* old, Block* replacement);
    void ReplacePredecessorEntry(Block* old, Block* replacement);
    // Puts `middle` on the edge from this block to `successor`.
    void InsertBetween(Block* successor, Block* middle);
    // Takes this block out from between `pred` and `succ`, joining them.
    bool MergeInto(Block* pred, Block* succ);
    uint32_t CountSuccessorEdgesTo(const Block* block) const;
    uint32_t CountPredecessorEdgesFrom(const Block* block) const;
    // Element i of the list; the list grows zero-filled to reach it.
    Block* GetSuccessor(uint32_t i) { return successors_[i]; }
    Block* GetPredecessor(uint32_t i) { return details_->predecessors_[i]; }
    bool IsSimple() const { return kind_ == Kind::kSimple || kind_ == Kind::kBreakOrContinue; }
    // The first successor that is a plain block or the exit block; the
    // first predecessor that is a plain block or the entry block.
    Block* FirstSimpleSuccessor() const;
    Block* FirstSimplePredecessor() const;
    uint32_t PredecessorCount() const { return details_->predecessors_.Size(); }
    uint32_t SuccessorCount() const { return successors_.Size(); }
    Block* Predecessor(uint32_t i) const { return details_->predecessors_.At(i); }
    Block* Successor(uint32_t i) const { return successors_.At(i); }

    // Takes the block out of the block list and marks it removed; its
    // edges stay for the caller to reroute.
    void RemoveFromCFG();
    // A block of the same kind and kind data with a fresh number and no
    // edges or instructions.
    Block* Clone() const;
    // Checks that both edge lists agree with the neighbours' lists, that no
    // edge leads to a removed block and that the instruction list is whole;
    // on a fault answers false and names it in `fault` when given.
    bool Verify(const char** fault = nullptr) const;

    // Value-numbering walk: the registers the block defines, in first
    // definition order, one for each definition entry the block's walk
    // pushed (a definition that replaces the walk's own entry is not listed
    // again). AddDefinedRegister makes the record the register's current
    // definition in the block in any case; AddFirstDefinition does so (and
    // lists the record's instruction among the block's defining
    // instructions) only for a register not yet defined here. LeaveWalk
    // drops, last first, each entry the block pushed.
    void AddDefinedRegister(VRegInfo* reg, ILCombineContext* record);
    void AddFirstDefinition(VRegInfo* reg, ILCombineContext* record, IRInst* inst);
    void LeaveWalk();
    // Asks for what a walk reads of the block before it gets there, one
    // link at a time, each after the one before it has arrived: the
    // details (with the markers beside them), then the first instruction.
    void PrefetchDetails() const {
        __builtin_prefetch(details_);
        __builtin_prefetch(&details_->exit_);
    }
    void PrefetchFirstInstruction() const;
    uint32_t DefinedRegisterCount() const { return details_->definedRegs_ ? details_->definedRegs_->Size() : 0; }
    VRegInfo* DefinedRegister(uint32_t i) const { return details_->definedRegs_->At(i); }
    uint32_t DefiningInstructionCount() const {
        return details_->definingInsts_ ? details_->definingInsts_->Size() : 0;
    }
    IRInst* DefiningInstruction(uint32_t i) const { return details_->definingInsts_->At(i); }

    // Structure walks over the dominator tree and the constructs.
    // The nearest if- or loop header whose construct holds this block, below
    // the block's subroutine entry; null when there is none.
    Block* FindControllingHeader() const;
    // The last block of the header's first branch (an if's then arm, a
    // loop's body, a switch's first case), stepping over nested constructs;
    // the header itself when it has no body.
    Block* WalkToConstructEnd() const;
    Block* WalkToConstructEndFromBody(Block* body) const;
    // The construct's closing block (if footer, post-loop footer, switch
    // footer); null for a block that opens none.
    Block* ConstructEnd() const;
    // The first block of the construct's body: an if's then arm, a loop's
    // first successor, a switch's first case.
    Block* FirstBodyBlock() const;
    // The construct's footer has one edge in and its body one edge in and
    // one out.
    bool HasTrivialConstructEdges() const;
    // Whether the block lies in an arm of an if construct below `stop` on
    // its dominator chain (nested constructs passed over), outside loops.
    bool IsInsideIfBranch(const Block* stop) const;

    int32_t Id() const { return id_; }
    CFG* Cfg() const { return details_->cfg_; }
    FrontEndSession* GetCompiler() const { return details_->compiler_; }
    int32_t Visit() const { return details_->visit_; }
    void SetVisit(int32_t mark) { details_->visit_ = mark; }
    int32_t LoopDepth() const { return details_->loopDepth_; }
    void SetLoopDepth(int32_t depth) { details_->loopDepth_ = depth; }
    int32_t CallPosition() const { return details_->callPosition_; }
    Block* Function() const { return details_->function_; }
    void SetFunction(Block* function) { details_->function_ = function; }
    // The graph's last dominator analysis (CFG::ComputeDominators); a block
    // it did not reach, or made since, has none of these.
    Block* ImmediateDominator() const { return answers_ ? answers_->ImmediateDominator(id_) : nullptr; }
    int32_t DominatorDepth() const { return answers_ ? answers_->Depth(id_) : 0; }
    DominatorAnswers::Span DominatorChildren() const {
        return answers_ ? answers_->Children(id_) : DominatorAnswers::Span();
    }
    DominatorAnswers::Span DominanceFrontier() const {
        return answers_ ? answers_->Frontier(id_) : DominatorAnswers::Span();
    }
    void SetImmediateDominator(Block* idom) {
        if (answers_) answers_->SetImmediateDominator(id_, idom);
    }
    bool Reached() const { return reached_; }
    // Function entries (the entry block, subroutine entries): the list
    // entries of the function's blocks, markers included.
    int32_t FunctionInstCount() const { return details_->functionInsts_; }
    void SetReached(bool reached) { reached_ = reached; }

    // Liveness of temporaries by register id (CFG::ComputeLiveness): the
    // ids the block reads before writing them, those it writes, and those
    // live at its start and end; null until computed.
    LiveSet* UseSet() const { return details_->use_; }
    LiveSet* DefSet() const { return details_->def_; }
    LiveSet* LiveIn() const { return details_->liveIn_; }
    LiveSet* LiveOut() const { return details_->liveOut_; }
    // The value-numbered form's sets (ComputeUseDefByNumber).
    BitVector* ValueUseSet() const { return details_->valueUse_; }
    BitVector* ValueDefSet() const { return details_->valueDef_; }
    // Registers that need a phi at the block's start, in the order phi
    // placement found them; CFG::InsertPhis empties the list.
    void RequestPhi(VRegInfo* reg);
    uint32_t PhiRequestCount() const { return details_->phiRequests_ ? details_->phiRequests_->Size() : 0; }
    VRegInfo* TakePhiRequest() { return details_->phiRequests_->PopBack(); }

    // Use and def sets for the value-numbered form, by instruction number:
    // values read before the block defines them, and values it defines.
    // They live in the pass arena, for the phase that asks for them.
    void ComputeUseDefByNumber();

private:
    friend class CFG;
    friend class Dominator;

    void Link(IRInst* after, IRInst* inst);
    void ListDefinedRegister(VRegInfo* reg);

    // What the dominator analysis's walk reads of every block (kind, id,
    // successor list) and what the answers' accessors read (id, answers),
    // after the list links; everything else lies in the block's details.
    // The blocks' arena holds these records alone, side by side, so a walk
    // over many blocks reads a few dense lines instead of one line in each
    // of records hundreds of bytes long, which a large graph spreads past
    // the caches. Nothing asks a block its arena, so it has no owner word.
    Kind kind_;
    bool repeat_ = false;
    bool reached_ = false;
    // 0 undecided, 1 or 2 (KnownBranch).
    int8_t knownBranch_ = 0;
    int32_t id_;
    DominatorAnswers* answers_;
    ArenaVector<Block*> successors_;

    // What only some kinds keep: construct links and counts, the entry
    // block's declaration point, calls and subroutines, case values and
    // any-block values. Made on the first store, since most blocks of a
    // large stage (plain blocks, footers, breaks) never store one; until
    // then every field reads as its default.
    struct KindData {
        IRInst* condition_ = nullptr;
        Block* thenBlock_ = nullptr;
        Block* elseBlock_ = nullptr;
        IRInst* declPoint_ = nullptr;
        bool callMark_ = false;
        bool switchCase_ = false;
        bool isWhile_ = false;
        bool restructure_ = false;
        void* creatorData_ = nullptr;
        IRInst* loopControl_ = nullptr;
        Block* postFooter_ = nullptr;
        int32_t breakCount_ = 0;
        int32_t continueCount_ = 0;
        int32_t iterationBound_[2] = {0, 1};
        Block* flagTest_ = nullptr;
        Block* flagBreak_ = nullptr;
        VRegInfo* loopFlag_ = nullptr;
        IRInst* barrier_ = nullptr;
        Block* callee_ = nullptr;
        Block* alias_ = nullptr;
        int32_t functionNumber_ = -1;
        int32_t callState_ = 0;
        ArenaVector<int32_t>* caseValues_ = nullptr;
        ArenaVector<Block*>* callers_ = nullptr;
        ArenaVector<IRInst*>* entryValues_ = nullptr;
        ArenaVector<IRInst*>* computedValues_ = nullptr;
    };
    static const KindData kNoKindData;
    const KindData& Data() const { return details_->data_ ? *details_->data_ : kNoKindData; }
    KindData& OwnData();
    // Stores `value`, leaving a block without kind data so when it is the
    // default.
    template <class T, class V> void Store(T KindData::*field, V value) {
        if (details_->data_ || value != kNoKindData.*field) OwnData().*field = value;
    }

    // The rest of the block, made with it in the arena of block details
    // (with its markers, predecessor list and kind data, apart from the
    // instructions); the fields the walks over the edges read come first. The markers come
    // last: the entry marker is made right after the details, so a walk that
    // reads a block's first instruction finds the marker's address and its
    // link mostly on one line.
    struct Details {
        explicit Details(Arena* arena) : predecessors_(arena) {}

        uint32_t flags_ = 0;
        int32_t visit_ = -1;
        ArenaVector<Block*> predecessors_;
        int32_t loopDepth_ = 0;
        int32_t level_ = 0;
        FrontEndSession* compiler_ = nullptr;
        CFG* cfg_ = nullptr;
        // Dominator numbering of the analysis that stamped it last, for the
        // analysis's walk over the blocks themselves (a graph its walk over the
        // ids cannot take); the number and its stamp side by side.
        uint32_t domNumber_ = 0;
        int32_t domStamp_ = 0;
        LiveSet* use_ = nullptr;
        LiveSet* def_ = nullptr;
        LiveSet* liveIn_ = nullptr;
        LiveSet* liveOut_ = nullptr;
        BitVector* valueUse_ = nullptr;
        BitVector* valueDef_ = nullptr;
        Block* function_ = nullptr;
        int32_t callPosition_ = -1;
        int32_t functionInsts_ = 0;
        int32_t nestingLevel_ = 0;
        Block* footer_ = nullptr;
        Block* header_ = nullptr;
        ArenaVector<VRegInfo*>* definedRegs_ = nullptr;
        ArenaVector<VRegInfo*>* phiRequests_ = nullptr;
        ArenaVector<IRInst*>* definingInsts_ = nullptr;
        KindData* data_ = nullptr;
        IRInst* exit_ = nullptr;
        IRInst* entry_ = nullptr;
    };
    Details* details_;
};

} // namespace sc
