#pragma once
// Value numbering over the SSA machine IR: every destination of a reached
// block gets a number, equal numbers meaning provably equal values, and the
// dominator-scoped step removes an instruction whose number an instruction
// of a dominating block (or an earlier one of its own block) already holds.
// A removed destination is forwarded to the operand that replaces it; its
// readers resolve their sources through the forwards once, at the end.
//
// The block walk (SCSCCBLK.h) numbers the blocks that can execute, one
// component at a time; a loop is numbered optimistically until its numbers
// settle, then once against the table of final numbers.
#include "SCNumberHolders.h"
#include "SCOperandMap.h"
#include "SCValueKey.h"
#include "SCValueTable.h"
#include "support/ArenaVector.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sc {

class Arena;
class MachineSession;
class SCBlock;
class SCCFG;
class SCDominanceInfo;
class SCInst;
class SCOperand;

struct SC_CurrentValue {
    int32_t valueNumber = 0;
    // The optimistic round that built it (0: built against the final table).
    uint32_t round = 0;
    SC_ValueKey* key = nullptr;
    SCOperand* dst = nullptr;
    uint32_t hash = 0; // of the key, once it is complete
    // A loop's round before this one built the record this one follows; the
    // next round builds the destination's value in that one's room, dead by
    // then (the round tables start empty, and the destination holds this).
    SC_CurrentValue* spare = nullptr;
};

// What is known of a destination's value besides its number: its bytes
// (a constant the instruction still computes, or one recorded from the
// embedded constant data), and a range with the count of leading bits known
// to be zero.
struct SC_ValueInfo {
    bool isConstant = false;
    bool hasRange = false;
    uint16_t size = 0;
    uint64_t constant[2] = {0, 0};
    uint64_t low = 0;
    uint64_t high = 0;
    uint32_t knownZeroBits = 0;
};

struct SC_ForwardRecord {
    SCOperand* target = nullptr; // null: not forwarded
    uint16_t offset = 0;
    uint16_t size = 0;
    uint8_t targetFlag = 0; // another destination was forwarded to this one
};

class SC_SCCVN {
public:
    SC_SCCVN(MachineSession& compiler, SCCFG& cfg, Arena& arena);

    // Numbers every block that can execute.
    void NumberAll();
    // Rounds of optimistic numbering a loop gets before it is numbered
    // pessimistically (0: every loop is).
    void SetOptimisticRounds(uint32_t rounds) { optimisticRounds_ = rounds; }
    uint32_t OptimisticRounds() const { return optimisticRounds_; }
    // Loops whose numbering settled, and those numbered pessimistically.
    uint32_t SettledLoops() const { return settledLoops_; }
    uint32_t UnsettledLoops() const { return unsettledLoops_; }
    // Whether the walk found a taken edge into the block.
    bool BlockExecutable(const SCBlock* block) const;

    // The table numbers are looked up in: a fresh optimistic one for each
    // round of a loop, where a value not computed yet equals anything and
    // nothing is rewritten, or the table of final numbers.
    void UseOptimisticTable();
    void UseValidTable() { optimistic_ = false; }
    bool IsOptimisticCurrent() const { return optimistic_; }
    // Numbering pessimistically: a value not computed yet equals nothing.
    void SetPessimistic(bool on) { pessimistic_ = on; }
    int32_t GetNextValue() const { return nextValue_; }
    void SetNextValue(int32_t value) { nextValue_ = value; }
    void ForgetCurrentValues(SCBlock* block);
    // Null drops the destination's current value.
    void SetCurrentValue(const SCOperand* dst, SC_CurrentValue* value);
    // The numbering step of one instruction; true when a number changed.
    bool ProcessInst(SCInst* inst);
    // Starts loading what numbering inst will look up first (the current
    // values of its sources and destinations): the walk asks it one
    // instruction ahead.
    void PrefetchSources(const SCInst* inst) const;
    // Removes instructions whose number a dominating instruction holds;
    // answers how many were removed. Resolves every reader afterwards.
    uint32_t RunDominatorValueNumbering();
    // Under the code-motion modes: every instruction numbered after this is
    // merged into the latest holder of its number when that holder's block
    // dominates its own (SCNumberForMotion.cpp). With loadsAcrossArms (global
    // code motion follows), a load of unchanging memory is also merged into
    // the same load in a sibling arm, which moves up to the arms' common
    // predecessor.
    void EnableMotionMerging(bool loadsAcrossArms = false);
    uint32_t MergedForMotion() const { return mergedForMotion_; }
    // The dominance the merging asked, where it was made over the tree of
    // that build (SCCFG::BuildDominators' count); null otherwise.
    SCDominanceInfo* DominanceOver(uint32_t build) const {
        return dominance_ != nullptr && dominanceBuild_ == build ? dominance_ : nullptr;
    }

    SC_CurrentValue* BuildCurrentValue(SCInst* inst, uint32_t index);
    // Gives v the number of an equal table element (returned), else, with
    // insert, a number of its own.
    SC_CurrentValue* LookupValue(SC_CurrentValue* v, bool insert);
    void AssignValueNumber(SC_CurrentValue* v);
    // The only way an instruction is removed: its destination is forwarded
    // and the instruction unlinked (repeating it for another destination of
    // the same instruction is harmless).
    void ReplaceDefinition(SCOperand* dst, SCOperand* target, uint16_t offset, uint16_t size);
    void ResolveForwardedSources(SCInst* inst);
    // Every reader of the program, once a record got a target since the
    // last time.
    void ResolveAllForwardedSources();

    // Rewrites an instruction before its value is built, with the final
    // numbers and constants; true when a rule changed or removed it. The
    // instructions a rule made in its place are numbered by the caller.
    bool Simplify(SCInst* inst);
    // Records a range on destination 0 when the instruction's result is
    // bounded by its sources' ranges; true when one was recorded.
    bool PropagateRange(SCInst* inst);
    static bool IsRangeMonotonicOpcode(const SCInst* inst);
    bool IsRangeCandidate(SCInst* inst) const;

    SC_ValueInfo* ValueInfo(const SCOperand* op) const;
    SC_ValueInfo* MakeValueInfo(const SCOperand* op);
    // The value read by a source slot when it is an immediate or a register
    // with a recorded constant (the slot's bytes, up to 8).
    bool KnownConstant(const SCInst* inst, uint32_t slot, uint64_t& value) const;
    bool HasConstantSources(const SCInst* inst) const;
    // Whether a simplifying rule may remove or replace the instruction.
    bool Replaceable(const SCInst* inst) const;

    SC_CurrentValue* CurrentValue(const SCOperand* op) const;
    // A buffer load at a constant address, numbered in the valid phase, has
    // an alias whose number it shares with the loads of the same 16-byte
    // block alike in everything else (SCVNAlignedLoadAlias.cpp); null for
    // any other value.
    const SC_CurrentValue* AlignedLoadAlias(const SC_CurrentValue* v) const;
    SC_ForwardRecord* Forward(const SCOperand* op) const;
    int32_t NewValue() { return ++nextValue_; }

private:
    int32_t SourceNumber(SCInst* inst, uint32_t slot);
    // Every field of a fresh key's entries; the entries start zeroed.
    void FillKeyEntries(SCInst* inst, SC_ValueKeyOperand* entries);
    // The rules of the simplification chain, in the chain's order.
    bool FoldElementAccess(SCInst* inst);
    bool ForwardConstantReads(SCInst* inst);
    bool SimplifyPhi(SCInst* inst);
    // Replaces a phi of one constant held in registers by a move of it.
    bool ReplacePhiByMove(SCInst* phi, uint64_t constant);
    void ForwardRelativeWrite(SCInst* inst);
    bool ForwardMove(SCInst* inst);
    bool SimplifyCombine(SCInst* inst);
    bool DistributeOverAdd(SCInst* inst);
    bool NarrowMultiply(SCInst* inst);
    bool FoldDataShareOffset(SCInst* inst);
    bool FoldCompareSelect(SCInst* inst);
    bool FoldConstants(SCInst* inst);
    bool FoldCompareBranch(SCInst* inst);
    bool RedirectBranchCondition(SCInst* inst);
    // A buffer load of the immediate constant buffer at a known offset: its
    // destination holds the values the stage carries (the load stays).
    bool LoadConstantBufferValue(SCInst* inst);
    bool IsImmediateConstantDescriptor(const SCOperand* resource) const;
    // A parameter export of undefined channels goes (SCVNRemoveUndefExport.cpp).
    bool RemoveUndefOp277(SCInst* inst);
    // Identities of the integer operations with one known source, or two
    // reads of one value (SCVNAlgebraic.cpp).
    bool ApplyAlgebraicRules(SCInst* inst);
    // Built once, when a rule first asks.
    SCDominanceInfo& Dominance();
    // Links a replacement right after the instruction it replaces (or after
    // at), which is removed; the replacement is numbered after it.
    void Replace(SCInst* old, SCInst* replacement, SCInst* at = nullptr);
    void LinkAfter(SCInst* at, SCInst* inst);
    void ForwardDst(SCInst* inst, uint32_t dst, SCOperand* target, uint16_t offset, uint16_t size);
    // One range corner of a source: an immediate stays, a register with a
    // range is replaced by its low or high bound. False: no corner.
    bool SubstituteRangeBound(uint32_t index, SCInst* inst, bool high);
    bool FoldAtCorners(SCInst* inst, const bool* high, uint64_t& result);
    // The low and high corners of sources 0 and 1.
    bool CornersOfTwoSources(SCInst* inst, uint32_t* lows, uint32_t* highs);
    int32_t ConstantNumber(uint64_t value, uint32_t typeClass, uint16_t size);
    static bool IsPlainCopy(const SCInst* inst);
    bool TryPhiRule(SC_CurrentValue* v);
    void AddAlignedLoadAlias(SC_CurrentValue* v);
    // One number taken by an instruction in the dominator walk, with the
    // instruction that held it before (null: none), restored on leaving.
    struct ScopedHold {
        int32_t valueNumber;
        SCInst* previous;
    };
    void ScopedNumberBlock(SCBlock* block, std::vector<ScopedHold>& chain);
    void NumberForMotion(SCInst* inst);
    bool MergeLoadAcrossArms(SCInst* inst, SCInst* leader);
    bool CanMergeScoped(SCInst* inst, SCInst* leader, bool entryLoad = false) const;
    bool Pinned(const SCInst* inst) const;
    bool IsEntryLoad(const SCInst* inst) const;

    MachineSession& compiler_;
    SCCFG& cfg_;
    Arena& arena_;
    using Table = SCValueTable;
    Table& CurTable() { return optimistic_ ? optimisticTable_ : validTable_; }
    Table validTable_;
    Table optimisticTable_;
    bool optimistic_ = false;
    uint32_t round_ = 0; // optimistic rounds begun, over all loops
    bool pessimistic_ = false;
    uint32_t optimisticRounds_ = 64;
    uint32_t settledLoops_ = 0;
    uint32_t unsettledLoops_ = 0;
    std::vector<uint8_t> executable_; // by block id, after the walk
    SCOperandMap<SC_CurrentValue> current_;
    SCOperandMap<SC_ForwardRecord> forwards_;
    std::unordered_map<const SCOperand*, SC_ValueInfo*> infos_;
    // Few values have one: kept beside them rather than in every value.
    std::unordered_map<const SC_CurrentValue*, SC_CurrentValue*> aliases_;
    // Made by the last simplification, to be numbered next.
    std::vector<SCInst*> created_;
    bool simplifiedAny_ = false;
    // A record was given a target since the last walk resolved every
    // reader: until one is, another such walk would change nothing.
    bool unresolvedForwards_ = false;
    // The last corner SubstituteRangeBound found.
    uint64_t corner_ = 0;
    // The instruction holding each number in the scopes of the dominator walk.
    // The innermost holder only: the ones it hides are in the walk's chain.
    SCNumberHolders scoped_;
    // By number (a constant's, below zero, apart): how many destinations
    // took it in the final numbering, counted up to two as each takes it. A
    // number only one has can neither be merged into a holder nor hold one
    // for another instruction, so the walk passes its instruction by without
    // asking whether it is pinned. A destination numbered again, or whose
    // instruction went since, is counted again or still: that can only make
    // a number look shared.
    std::vector<uint8_t> takenFromZero_;
    std::vector<uint8_t> takenBelowZero_;
    int32_t lowestNumber_ = 0;
    void CountTaken(int32_t number);
    bool NumberShared(int32_t number) const;
    SCConstantNumbers constants_;
    uint32_t merged_ = 0;
    // The merging of the code-motion modes: the latest holder of each
    // number, and the dominance it asks.
    SCDominanceInfo* dominance_ = nullptr;
    uint32_t dominanceBuild_ = 0;
    SCNumberHolders motionHolders_;
    uint32_t mergedForMotion_ = 0;
    bool motionMerging_ = false;
    bool loadsAcrossArms_ = false;
    // Loads are equal values only where nothing in the program writes memory.
    bool writesMemory_ = false;
    int32_t nextValue_ = kFirstValue - 1;
};

} // namespace sc
