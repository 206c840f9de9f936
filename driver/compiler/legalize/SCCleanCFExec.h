#pragma once
// Removes the redundant EXEC code wave control flow leaves, once on virtual
// registers right after it and once on the allocated registers:
//
//   s_cbranch_execz next          (next is the layout successor: removed)
//   exec = s_mov_b64 s             exec = s_and_b64 s, m
//   exec = s_and_b64 exec, m   ->
//   s = s_mov_b64 exec             s = s_and_saveexec_b64 c
//   exec = s_and_b64 s, c      ->  s_cbranch_execz ...
//   s_cbranch_execz ...
//
// and EXEC writes that every path overwrites before reading.
#include "RegisterReadCounts.h"
#include "SCInstPrefetch.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace sc {

class MachineSession;
class SCBlock;
class SCBlockLayout;
class SCCFG;
class SCInst;
class SCOperand;

class SCCleanCFExec {
public:
    SCCleanCFExec(MachineSession& compiler, uint32_t runIndex) : compiler_(compiler), runIndex_(runIndex) {}

    void Run();

#ifndef NDEBUG
    // Debug builds: the id of a block whose entry in the subroutine-exit
    // table each run turns over once the table is made, so that a test sees
    // the check of table against search stop. None by default.
    static inline uint32_t testTurnedExitId = UINT32_MAX;
#endif

private:
    // What the backward walk learnt of a block, kept by block id: a block
    // not cleaned yet has no record (but the closing marks, set at the
    // start). A byte a block: the table is made anew each run and a large
    // program's misses its every line once.
    struct BlockRecord {
        bool cleaned : 1 = false;
        bool execDeadAtEntry : 1 = false;
        bool branchRemoved : 1 = false;
        // Set at the run's start, for every block: it closes a function,
        // and that function is a subroutine.
        bool closingSeen : 1 = false;
        bool subroutineExit : 1 = false;
    };
    static_assert(sizeof(BlockRecord) == 1);

    bool IsMergeBarrier(const SCBlock* block) const;
    // IsSubroutineExit, from the table.
    bool ExitsSubroutine(const SCBlock* block) const;
    bool IsEmptyPathTo(SCBlock* start, SCBlock* target) const;
    // EXEC = mov S: a restore of a saved EXEC.
    static bool IsExecRestore(const SCInst* inst);
    // Whether it went.
    bool RemoveRestoreIfUnchanged(SCInst* restore);
    // Walks every instruction of the block, each read through the one
    // before it: `stream` asks for the memory ahead of the walk it serves.
    void RemoveRestoresOfUnchangedExec(SCBlock* block, StreamAhead& stream);
    // Those of the block at place `at` of the layout that the count listed.
    void RemoveListedRestores(uint32_t at);
    void DropRestoreAfterFallThrough(SCBlock* block);
    SCInst* FindExecMoveFrom(SCInst* from, const SCOperand* reg) const;
    void DropCopiesOfRestoredExec(SCBlock* block);
    // A compare that folds into a save of EXEC and a narrowing of it by the
    // compare's lanes, with what it becomes.
    struct CompareFold {
        SCInst* compare = nullptr;
        uint32_t opcode = 0;
        // Whether anything but the narrowing reads the lanes.
        bool used = false;
    };
    // The compare right before `first`, the narrowing's first instruction,
    // that the narrowing reading `reads` (the lanes first) into `save` lets
    // write EXEC too.
    bool FindCompareFold(const SCInst* first, const SCOperand* const reads[2], const SCOperand* save,
                         CompareFold& fold) const;
    // The compare, writing `exec`, goes right before `before`.
    void PlaceFoldedCompare(SCBlock* block, const CompareFold& fold, SCInst* before, SCOperand* exec);
    bool FoldCompareIntoExec(SCBlock* block);
    // Whether some block ends as FoldCompareIntoExec asks the read counts
    // about: without one the reads are not counted.
    static bool MayFoldCompare(const SCBlockLayout& layout);
    void CleanBlock(SCBlock* block, uint32_t at);
    BlockRecord* Record(const SCBlock* block);
    const BlockRecord* Record(const SCBlock* block) const;
    // A source slot of an instruction.
    struct SlotOf {
        const SCInst* inst;
        uint32_t slot;
    };
    // An instruction made of the given destinations and copies of the given
    // slots, placed before `before` and located where `located` is.
    void InsertMade(SCBlock* block, SCInst* before, uint32_t opcode, std::initializer_list<SCOperand*> dsts,
                    std::initializer_list<SlotOf> srcs, const SCInst* located);
    void Delete(SCInst* inst);

    // A register's key in the read counts: its kind and number.
    static uint64_t ReadKey(const SCOperand* op);

    MachineSession& compiler_;
    uint32_t runIndex_;
    // How often each register that holds lanes is read, counted at the
    // start of the run.
    RegisterReadCounts reads_;
    bool readsCounted_ = false;
    std::vector<BlockRecord> records_;
    uint32_t blockCount_ = 0;
    // The graph's marks by block id (SCCFG::marksById), read in place of
    // the blocks' own.
    const uint8_t* marks_ = nullptr;
    bool branchesRemoved_ = false;
    // After allocation, with the reads counted: the restores in layout
    // order, those of the block at place i at [restoresOf_[i],
    // restoresOf_[i + 1]).
    bool restoresListed_ = false;
    std::vector<SCInst*> restores_;
    std::vector<uint32_t> restoresOf_;
    // For the blocks whose restores the backward walk looks for without a
    // list (after allocation, the reads uncounted): it meets every
    // instruction of each through a miss once the program outgrows the
    // cache. The blocks come up the layout, and their instructions were made
    // mostly in layout order, so the memory they are read from next lies
    // below what the walk reads: the stream asks downwards.
    StreamAhead upwardStream_{true};
};

} // namespace sc
