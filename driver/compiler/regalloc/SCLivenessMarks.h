#pragma once
// The backward walk of one block of a class's operand record that marks last
// uses and dead definitions from the block's live-out set. The pressure walk
// reads the same records in the same order, so it runs each block's marks
// right before its own walk of the block, while the records are still in the
// caches.
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class BitVector;
class SCBlockRegAllocData;
struct SCClassOperands;

class SCLivenessMarks {
public:
    // Over the values below `values` of class `cls`; the record's marks are
    // current once every block of the class's order has been marked.
    SCLivenessMarks(SCClassOperands& rec, int cls, uint32_t values, Arena* scratch);

    void MarkBlock(const SCBlockRegAllocData& bd);

private:
    SCClassOperands& rec_;
    int cls_;
    uint32_t values_;
    BitVector* live_;
    ArenaVector<uint32_t> touched_;
};

} // namespace sc
