#pragma once
// The legaliser repairs each instruction on its own, so a block often holds
// several equal copies of one constant or scalar value, each made for one
// reader. The clean-up merges them within a block: a later single-use copy
// equal to a recent earlier one is replaced at its reader by the earlier one
// and deleted. A buffer access whose address is a moved constant takes a
// recent move of a nearby constant as its address and the difference as its
// immediate offset.
#include "support/PointerFilter.h"

#include <cstdint>
#include <vector>

namespace sc {

class MachineSession;
class SCInst;

class SCLegalizerMoveCleanup {
public:
    // The short lists of recent moves, most recent first.
    struct Window {
        static constexpr uint32_t kMaxSize = 3;
        SCInst* entries[kMaxSize] = {};
        uint32_t size = 0;
        uint32_t capacity = kMaxSize;

        void Clear() { size = 0; }
        void Push(SCInst* inst);
        void Remove(SCInst* inst);
    };

    explicit SCLegalizerMoveCleanup(MachineSession& compiler) : compiler_(compiler) {}

    // The number of replaced uses.
    int Run();
    // The same, walking only the blocks of `firstMoves`, each from that move
    // on, in list order: the first register move of every block that holds
    // one (SCScheduler::FirstMoves, right after the scheduler ran). Before
    // its first move a block has no copy to share and no window for its
    // reads, so it changes nothing; a block without one changes nothing
    // at all. The main function's closing block is walked whole, where it
    // may read the copies kept for it.
    int Run(const std::vector<SCInst*>& firstMoves);
    // The same, asking for the instructions ahead of the walk from `ahead`:
    // those of the blocks of `firstMoves`, each block's from its first move
    // on, block after block (SCScheduler::MoveBlockInsts). A hint only: a
    // block whose walk meets other instructions than it names asks ahead
    // as the walk without one does.
    int Run(const std::vector<SCInst*>& firstMoves, const std::vector<SCInst*>& ahead);

    static bool IsSameCopy(const SCInst* earlier, const SCInst* later);
    // Looks for a copy equal to `copy` among the first `count` entries.
    bool ShareEarlierCopy(SCInst* copy, uint32_t count, Window& window);
    // An earlier vector copy of the literal a single-use scalar `copy` holds
    // that `reader` may read in `slot` instead, or null.
    SCInst* VectorCopyForScalarRead(const SCInst* reader, uint32_t slot, const SCInst* copy,
                                    const Window& vector) const;

private:
    // Every block where `firstMoves` is null.
    int Clean(const std::vector<SCInst*>* firstMoves, const std::vector<SCInst*>* ahead);

    MachineSession& compiler_;
    // A copy given a record of the earlier copy holding its value: those
    // kept for the closing block, then those of the block walked.
    struct Record {
        SCInst* copy;
        SCInst* equal;
    };
    std::vector<Record> records_;
    // The copies `records_` holds, asked before a definer is read.
    PointerFilter given_;
};

} // namespace sc
