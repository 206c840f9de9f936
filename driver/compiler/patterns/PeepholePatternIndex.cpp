#include "PeepholePatternIndex.h"

namespace sc {

void PeepholePatternIndex::Add(PeepholePattern* pattern) {
    pattern->endDescriptorId_ = nextDescriptorId_;
    pattern->endInstructionId_ = nextInstructionId_;
    patterns_.push_back(pattern);
}

PeepholePattern* PeepholePatternIndex::PatternByNumber(int32_t number) const {
    // Registration order is number order, with gaps where families are absent.
    for (PeepholePattern* pattern : patterns_) {
        if (pattern->Number() == number) return pattern;
        if (pattern->Number() > number) break;
    }
    return nullptr;
}

} // namespace sc
