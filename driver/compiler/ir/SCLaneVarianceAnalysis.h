#pragma once
// Which instructions may give different values in the lanes of one wave.
// Marking starts at the instructions that make per-lane values (lane
// indices, inputs the hardware loads per lane, interpolation, atomics,
// lane-mask constants that are neither none nor all lanes) and follows the
// data forward through the use map; a marked branch on a lane mask also
// marks the phis where its paths meet and the branches of the blocks that
// depend on it. What stays unmarked holds one value for the wave.
//
// Built on the stack of one step, run once, queried, dropped; everything
// it keeps is carved from the pass arena.
#include "support/ArenaAllocator.h"
#include "support/ArenaVector.h"

#include <cstdint>
#include <unordered_set>

namespace sc {

class CFRegion;
class MachineSession;
class SCBlock;
class SCCFG;
class SCInst;
class SCInstPredicate;
class SCOperand;
class SCOperandUseMap;

class SCLaneVarianceAnalysis {
public:
    SCLaneVarianceAnalysis(MachineSession& compiler, SCOperandUseMap* uses, const SCInstPredicate* predicate);
    SCLaneVarianceAnalysis(const SCLaneVarianceAnalysis&) = delete;
    SCLaneVarianceAnalysis& operator=(const SCLaneVarianceAnalysis&) = delete;

    void Run();

    // Also answers for instructions made after Run from what they read; a
    // caller that keeps such an instruction marks it with Mark.
    bool IsVarying(const SCInst* inst) const;
    bool IsTracked(const SCInst* inst) const;
    bool IsOperandUnmarked(const SCOperand* op) const;
    void Mark(const SCInst* inst);
    bool IsUnderVaryingControl(const SCBlock* block) const;

    // Whether the instruction makes a per-lane value whatever it reads.
    static bool IsLaneVarianceSource(MachineSession& compiler, const SCInst& inst);
    // A barrier: its block runs on every lane that reaches the barrier or
    // on none, so no branch puts it under varying control.
    static bool IsMemoryBarrier(const SCInst& inst);

private:
    using Worklist = ArenaVector<SCInst*>;
    using PairSet =
        std::unordered_set<uint64_t, std::hash<uint64_t>, std::equal_to<uint64_t>, ArenaAllocator<uint64_t>>;

    void BuildDominance();
    void BuildControlDependence();
    void CloseControlDependence();
    void MarkJoinPhis(SCBlock* branchBlock, Worklist& worklist);
    bool PredecessorDependsOn(const SCBlock* block, const SCBlock* branchBlock) const;
    void MarkAndPush(SCInst* inst, Worklist& worklist);
    void PropagateControl(SCInst* branch, Worklist& worklist, const ArenaVector<uint8_t>& excluded);
    bool IsMarked(const SCInst* inst) const;
    ArenaVector<SCBlock*>& DependentsOf(const SCBlock* block);
    static uint64_t PairKey(const SCBlock* controlling, const SCBlock* dependent);

    MachineSession& compiler_;
    SCCFG& cfg_;
    SCOperandUseMap* uses_;
    const SCInstPredicate* predicate_;
    ArenaVector<ArenaVector<SCBlock*>*>* frontiers_ = nullptr;
    // By controlling block id: the blocks control-dependent on it, after
    // Run every block transitively so.
    ArenaVector<ArenaVector<SCBlock*>*> dependents_;
    PairSet closure_;
    ArenaVector<uint64_t> marked_;
    ArenaVector<uint8_t> varyingControl_;
    ArenaVector<uint8_t> joinsReached_;
};

// The loop whose iterations a block's branch decides among: the block's
// innermost region, or for a conditional loop exit the loop it leaves.
CFRegion* EnclosingLoopRegion(const SCBlock* block);
// Whether the paths that split at the region's header meet again inside
// `outer` (or the region `outer` lies in).
bool ReconvergesWithin(const CFRegion* region, const CFRegion* outer);

} // namespace sc
