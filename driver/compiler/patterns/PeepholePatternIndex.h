#pragma once

#include "PeepholePattern.h"

#include <cstdint>
#include <vector>

namespace sc {

class Arena;

// The compiler's registered patterns. Both id counters only grow and are
// shared by all patterns, so each pattern's ids form one range following the
// previous pattern's. Patterns are kept in registration order, the order in
// which the pass tries them and so the order that settles ties.
class PeepholePatternIndex {
public:
    explicit PeepholePatternIndex(Arena& arena) : arena_(arena) {}

    PeepholePatternIndex(const PeepholePatternIndex&) = delete;
    PeepholePatternIndex& operator=(const PeepholePatternIndex&) = delete;

    // The arena patterns and their graphs are built in; it outlives the index.
    Arena& PatternArena() const { return arena_; }

    // Ids for the graphs a pattern's constructor builds. Instruction id 0
    // belongs to the index's operand-table instruction.
    uint32_t NextDescriptorId() const { return nextDescriptorId_; }
    uint32_t NextInstructionId() const { return nextInstructionId_; }
    uint32_t TakeDescriptorId() { return nextDescriptorId_++; }
    uint32_t TakeInstructionId() { return nextInstructionId_++; }

    // Files a finished pattern and closes its id ranges. Numbers are the
    // constructors' own; Add neither assigns nor checks them.
    void Add(PeepholePattern* pattern);

    const std::vector<PeepholePattern*>& Patterns() const { return patterns_; }
    // The pattern with `number`, or null when its position has not landed.
    PeepholePattern* PatternByNumber(int32_t number) const;

private:
    Arena& arena_;
    uint32_t nextDescriptorId_ = 0;
    uint32_t nextInstructionId_ = 1;
    std::vector<PeepholePattern*> patterns_;
};

} // namespace sc
