#pragma once
// Global code motion after value numbering. Each instruction that may move
// is placed between the earliest block where all its inputs exist and the
// latest block dominating all its readers, in the block of that dominator
// path with the smallest loop depth (the latest on ties):
//
//   B1:  t1 = v_interp ...            B1:
//   B2 (loop):                         B2 (loop):
//   B3:  t2 = op t1                    B3:  t1 = v_interp ...
//                                            t2 = op t1
//
// Plain arithmetic whose readers its own block dominates stays where it is:
// only interpolations go next to their readers, memory loads and writers of
// special registers leave a loop, and arithmetic just below the header of
// an outermost loop goes to the loop's pre-header when its readers are
// elsewhere in the loop. The walk is over block components (SCC_BASE), so
// a loop's blocks are handled together, in reverse layout order.
#include "SCCBase.h"
#include "support/ArenaVector.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace sc {

class CFRegion;
class MachineSession;
class SCCFG;
class SCDominanceInfo;
class FuncRegion;

// Block flag of blocks that take no moved instruction (a loop's header and
// the like): code motion and value numbering's merges place nothing there.
constexpr uint32_t kBlockNoMoveIn = 1u;

class SC_SCCGCM : public SCC_BASE<SCBlock> {
public:
    SC_SCCGCM(MachineSession& compiler, SCCFG& cfg, Arena& arena);

    // Dominance queries over the CFG's current dominator tree.
    void BuildDominanceInfo();
    // The same from dominance already made over the current tree, when
    // there is one (else built).
    void UseDominanceInfo(SCDominanceInfo* current);
    // Gives every instruction that may move its program-order number and its
    // earliest block, as the numbering walk does for the instructions it
    // numbers.
    void PlaceAllEarly();
    // Run straight after PlaceAllEarly, with no instruction made between,
    // finds the records sized by its walk.
    void Run() override {
        if (!sized_) SizeRecords();
        sized_ = false;
        ResetNumbers();
        VisitAll();
    }
    void ProcessSCC() override;
    bool FollowEdge(SCBlock*, int) override { return true; }
    void VisitAll() override;
    void Reserved() override {}
    int LastSuccIndex(SCBlock* block) override { return static_cast<int>(block->SuccessorCount()) - 1; }
    SCBlock* GetSucc(SCBlock* block, int index) override;
    void ResetNumbers() override;

    void PlaceEarly(SCInst* inst, FuncRegion* function);
    SCBlock* PlaceLate(SCInst* inst);
    // A minimum, maximum or median whose readers all flush the denormals
    // they read takes the default denormal mode (SCSCCGCMFloatModes.cpp).
    void AdjustModeForUsers(SCInst* inst);
    void RecordUses(SCInst* inst);

    // How many instructions changed block or place.
    uint32_t Moved() const { return moved_; }
    // Placement records made, one per instruction met: by the sizing walk,
    // and on first ask.
    size_t WalkRecords() const { return records_.size(); }
    size_t RecordsMadeOnFirstAsk() const { return strays_.size(); }

    int32_t motionThreshold = 0;
    uint8_t placeEarly = 0;

private:
    // One per instruction the pass meets, so kept small: the records of a
    // large graph are read in the walks' order and every byte of them is
    // cache.
    struct Placement {
        int32_t order = -1;
        uint8_t placed = 0;
        uint8_t blocked = 0;
        uint8_t moved = 0; // put in front of a reader in this run
        // Whether the instruction is pinned: 0 not asked yet, 1 free to
        // move, 2 pinned. Asked again once the instruction changes block.
        uint8_t pinned = 0;
        SCBlock* early = nullptr;
        ArenaVector<SCInst*>* users = nullptr;
    };
    // With walk, makes the records of every instruction in program order,
    // numbered in that order, and hands back the instructions from the same
    // walk and by block id where each block's run in it begins and ends.
    void SizeRecords(std::vector<SCInst*>* walk = nullptr, std::vector<std::pair<uint32_t, uint32_t>>* runs = nullptr);
    Placement& Record(const SCInst* inst) { return RecordOf(static_cast<size_t>(inst->id)); }
    Placement& RecordOf(size_t id) {
        if (id < index_.size()) {
            // No record (0) wraps past every walked one, as a stray's does.
            const uint32_t slot = index_[id] - 1;
            if (slot < records_.size()) return records_[slot];
        }
        return StrayRecord(id);
    }
    // The record of an instruction outside the walk, made on first ask.
    Placement& StrayRecord(size_t id);
    bool Pinned(const SCInst* inst);
    bool Executable(const SCBlock* block) const;
    int32_t LoopDepth(const SCBlock* block) const;
    bool NearLoopHeader(const SCBlock* block) const;
    bool UsersAllowNearHeaderMove(SCInst* inst, const SCBlock* block);
    SCBlock* ShallowestOnPath(SCBlock* late, SCBlock* early) const;
    void MoveInto(SCInst* inst, SCBlock* from, SCBlock* to);
    void ReorderBeforeFirstUser(SCInst* inst);
    void InsertNearUsers(SCInst* inst, SCBlock* block);
    void InsertInOrderBefore(SCBlock* block, SCInst* reader, SCInst* inst);
    void InsertByOrder(SCInst* inst, SCBlock* block);
    FuncRegion* FunctionOf(const SCBlock* block) const;

    MachineSession& session_;
    SCCFG& cfg_;
    SCDominanceInfo* dominance_ = nullptr;
    // The walked instructions' records in the walk's order, made before any
    // is handed out; those of instructions outside it (made on first ask,
    // while others are held) in a deque, which moves none to make one.
    std::vector<Placement> records_;
    std::deque<Placement> strays_;
    // By instruction id: 0 no record, else one more than its place in the
    // records, or kStray with its place in the strays.
    std::vector<uint32_t> index_;
    static constexpr uint32_t kStray = 0x80000000u;
    // PlaceAllEarly sized the records and nothing ran since.
    bool sized_ = false;
    // Each block's place in the layout, by block id.
    std::vector<uint32_t> layout_;
    uint32_t moved_ = 0;
};

} // namespace sc
