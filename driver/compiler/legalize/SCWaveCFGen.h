#pragma once
// Wave control flow: the structured regions of the graph become code that a
// wave of lanes running in lockstep can execute. A branch on a per-lane
// condition becomes EXEC manipulation (save, narrow, switch, restore) and
// branches that skip code no lane runs:
//
//   header:  save = s_mov_b64 exec          then:  ...
//            exec = s_and_b64 save, cond    split: exec = s_andn2_b64 save, exec
//            s_cbranch_execz split                 s_cbranch_execz join
//                                           else:  ...
//                                           join:  exec = s_mov_b64 save
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class CFRegion;
class FuncRegion;
class JumpTableRegion;
class MachineSession;
class SCBlock;
class SCBlockLayout;
class SCCFG;
class SCInst;
class SCOperand;
class SCUniformValues;
class WhileLoop;

class SCWaveCFGen {
public:
    explicit SCWaveCFGen(MachineSession& compiler);

    // What the graph holds that this lowering does not handle yet (jump
    // tables on a per-lane selector, loop-header tests, subroutines,
    // live-mask phis), or null when Run can lower all of it.
    static const char* Unsupported(SCCFG& cfg);
    // The lane-mask operation of a generic operation number (LaneMaskOps.h);
    // 310, which makes no instruction, for one without.
    static uint32_t LaneMaskOpcode(uint32_t genericOperation);
    // The instruction ending a jump table's header that names its selector
    // (source 0), or null.
    static SCInst* JumpTableSelector(const SCBlock* header);

    void Run();

    // The instructions the lowering makes: none is linked.
    SCInst* NewExecSave();
    SCInst* NewExecRestore(SCInst* save);
    SCInst* SaveExecAt(SCInst* before);
    SCInst* AppendJump(SCBlock* block, SCBlock* target);
    SCInst* EntryExecDef() const { return entryExec_; }
    // A target's own set-up of EXEC at the entry (a half of a merged
    // program runs on its own threads only), taken before Run as EXEC's
    // entry definition instead of the wave's input.
    void TakeEntryExecDef(SCInst* def) { entryExec_ = def; }
    // EXEC widened to every lane of each quad that has a live lane.
    SCInst* NewWholeQuadEnter();
    // The nearest definition of the pixel live mask in the block or up its
    // dominators; null outside the pixel stage or when there is none.
    SCInst* FindLiveMaskDef(SCBlock* block) const;
    // The EXEC in effect before the instruction (at the block's end when
    // null): the nearest EXEC written or read, in the block and up its
    // dominators, else the entry's.
    SCOperand* ReachingExec(SCBlock* block, SCInst* inst) const;
    // Stores and atomics of memory the shader can see, scans and reductions:
    // a lane that only completes a quad must not run them.
    static bool NeedsExactLanes(const SCInst* inst);
    // The live mask a loop carries in a phi of its header (source 0 the
    // mask entering it), found from `block` up to the header; null outside
    // the pixel stage or when the header has no such phi.
    SCInst* FindLiveMaskDefAfterPhi(SCBlock* header, SCBlock* block) const;
    // Whether the innermost loop around the block runs anything for which
    // NeedsExactLanes holds; answered once per loop.
    bool LoopNeedsExactLanes(SCBlock* block);
    // The layout edges: each block falls through to the next unless it
    // jumps or ends its function, and reaches every block its last branch
    // names.
    static void RebuildAltEdges(SCCFG& cfg);
    // The same over the graph's layout recorded by the caller.
    static void RebuildAltEdges(SCCFG& cfg, const SCBlockLayout& layout);
    // What the rebuild would change once `from`, whose layout edges stood as
    // the rebuild makes them, no longer ends in its branch to `target` (it
    // ends in an instruction that neither branches nor jumps), done on the
    // two blocks alone. Answers false where the target is left with no way
    // in: the rebuild gives it one from its region's header, placed among
    // the header's edges by the layout, so the caller must rebuild them all.
    static bool DropBranchAltEdge(SCBlock* from, SCBlock* target);
    // The same, asking `endAsked` of each block while the walk has its last
    // instruction at hand: whether it held for any.
    static bool RebuildAltEdges(SCCFG& cfg, const SCBlockLayout& layout, bool (*endAsked)(const SCBlock*));
    // Whether the loop is left only through one test of a value it steps
    // by an invariant amount against a bound it does not change: each lane
    // leaves once its test fails, and the test narrows EXEC in place of a
    // loop mask.
    static bool IsCountedLoop(const CFRegion* loop);
    // Whether the add or subtract steps the phi by the invariant source
    // in `invariantSlot`, the phi read in `phiSlot`.
    static bool IsInductionStep(const SCInst* add, const SCInst* phi, uint32_t invariantSlot, uint32_t phiSlot,
                                const CFRegion* loop);
    // The counted loop's test block (its if-with-break's header), or null.
    static SCBlock* CountedLoopTest(const CFRegion* loop);

    // Whole-wave instructions and ballots, which the instruction pass lowers
    // (the legaliser, which runs before it, leaves them to it).
    static bool HasLanesOfItsOwn(const SCInst* inst);

private:
    void FindEntryExec();
    void LowerBlock(SCBlock* block);
    void LowerIf(CFRegion* region);
    void LowerLoopHeader(CFRegion* loop);
    void LowerBreak(CFRegion* loop, SCBlock* block);
    void LowerContinue(CFRegion* loop, SCBlock* block);
    void LowerLoopEnd(CFRegion* loop);
    void ReapplyLoopMasks(SCBlock* block);
    void LowerIfWithBreakBlock(CFRegion* region, SCBlock* block);
    // Counted loops (SCWaveCFGenCountedLoop.cpp): the loop's mark, written
    // at its header, and the lowering of its test and break.
    bool MarkCounted(CFRegion* loop);
    static bool IsCounted(const CFRegion* loop);
    void LowerCountedTest(CFRegion* region, SCInst* branch);
    void LowerCountedBreak(CFRegion* loop, SCBlock* block);
    SCInst* SaveAtLoopEntry(CFRegion* loop);
    void LowerFuncEnd(SCBlock* exit);
    // A subroutine's exit returns through the address its entry received.
    void LowerSubroutineEnd(FuncRegion* function);
    // A jump table (SCWaveCFGenJumpTable.cpp): a chain of scalar tests of
    // the selector, one per case.
    void LowerJumpTable(JumpTableRegion* table);
    void MergeLoopLaneMasks(const SCBlockLayout& layout);
    // The pixel stage's live mask and whole-quad mode (SCWaveCFGenLiveMask.cpp).
    void SetUpLiveMask();
    // Under late whole-quad mode (option 82) the shader switches to its live
    // lanes once nothing later needs whole quads.
    void PlanLateExactMode();
    void InsertLateExactSwitch(SCBlock* block);
    void LowerWholeQuadBlock(SCBlock* block);
    void LowerLiveMaskUses(SCBlock* block);
    // A kill takes the lanes it kills out of the live mask and out of EXEC;
    // under whole-quad mode the helpers of the quads left come back.
    void LowerKill(SCBlock* block, SCInst* kill, bool topLevel);
    void DropUnreadLiveMask();
    void DropLiveMaskReads(SCBlock* block);
    void KeepLiveLanesInLoop(SCInst* back, CFRegion* loop);
    // The live mask a break out of the loop reads (its fourth source), or
    // null when it reads none.
    SCInst* BreakLiveMaskDef(CFRegion* loop, SCBlock* block);
    // Instructions with lanes of their own (SCWaveCFGenBracketing.cpp): the
    // geometry emits and cuts that carry a lane mask, whole-wave
    // instructions and ballots.
    void LowerEmitMasks(SCBlock* block);
    void LowerEmitMask(SCInst* message);
    void LowerPredicatedMemory(SCBlock* block);
    void LowerLaneMaskInstructions();
    void LowerBallot(SCInst* ballot);
    void BracketWithExec(SCInst* inst, uint32_t opcode, uint32_t saveKind, SCOperand* mask);
    // The target's size of a register kind (8 when it names none).
    int KindSize(uint32_t kind) const;
    // A branch on a value every lane holds alike: a scalar or vector compare
    // and a branch on SCC or VCC to the pseudo's last source.
    void LowerUniformBranch(SCInst* branch);
    void LowerUniformIf(CFRegion* region, SCInst* branch);
    SCInst* ScalarTest(SCInst* branch);
    // Whether the if's test is one every running lane answers alike, which
    // ScalarTest may take over.
    bool TakesScalarTest(const SCInst* branch) const;
    void MergeLoopLaneMask(SCInst* use, uint32_t slot);
    void PopRegion(bool loop = false);
    SCInst* FindReusableExecSave(SCInst* branch) const;
    SCInst* NewLaneMaskOp(uint32_t opcode, SCInst* a, SCInst* b);
    SCInst* NewExecBranch(uint32_t opcode, SCBlock* target, SCInst* exec);
    SCInst* NewExecBranch(uint32_t opcode, SCBlock* target, SCOperand* exec);

    MachineSession& compiler_;
    SCCFG& cfg_;
    SCInst* entryExec_ = nullptr;
    // The copy of the entry EXEC that keeps the live lanes, and whether the
    // shader runs in whole-quad mode, kills lanes and anything read the copy.
    SCInst* liveMask_ = nullptr;
    bool wholeQuad_ = false;
    bool kills_ = false;
    bool dropLiveMaskReads_ = false;
    bool ownLanes_ = false;
    bool liveMaskRead_ = false;
    // Whether an if's test may be one every running lane answers alike.
    bool scalarTestCandidate_ = false;
    // Where the late switch to the live lanes goes (before the instruction,
    // or at the block's end when null), the switch once made, and whether
    // the walk of the blocks has passed it: from there on EXEC holds live
    // lanes only and whole quads never come back.
    // Which values every running lane holds alike, found on the structured
    // graph when an if's test may be one (null otherwise).
    const SCUniformValues* uniform_ = nullptr;
    SCBlock* lateExactBlock_ = nullptr;
    SCInst* lateExactBefore_ = nullptr;
    SCInst* lateExact_ = nullptr;
    bool exactZone_ = false;
    // Per open if-region: 1 lowered with EXEC masking, 0 with a uniform branch.
    ArenaVector<uint8_t> ifKinds_;
    // Per open loop (and one entry for the shader): open masked if-regions.
    ArenaVector<int32_t> divergence_;
    // Per open loop: the save of EXEC at its entry, the mask of the lanes
    // that have not left it, the mask of the lanes still in this iteration.
    ArenaVector<SCInst*> loopSaves_;
    ArenaVector<SCInst*> breakMasks_;
    ArenaVector<SCInst*> continueMasks_;
    // Lane masks made in a loop and read after it: their pass-data link
    // holds the merged value, cleared at the end.
    ArenaVector<SCOperand*> mergedMasks_;
    // The loops LoopNeedsExactLanes has answered, by header.
    struct LoopExactLanes {
        SCBlock* header;
        bool needs;
    };
    ArenaVector<LoopExactLanes> loopAnswers_;
};

} // namespace sc
