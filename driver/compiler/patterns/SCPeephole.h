#pragma once

#include "PeepholeMatcher.h"
#include "PeepholePattern.h"
#include "PeepholeReplacer.h"
#include "SCOperandUseMap.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace sc {

class MachineSession;
class PeepholePattern;
class PeepholePatternIndex;
class SCInst;

// What one pattern did over a shader, for the pass's dump.
struct PeepholePatternCounters {
    uint32_t tried = 0; // match attempts (one per swap combination)
    uint32_t matched = 0; // attempts whose graph matched and whose condition held
    uint32_t applied = 0; // rewrites made
    uint32_t rejected = 0; // attempts whose graph matched but whose condition refused it
    uint32_t negativeGain = 0; // matched, but worth less than what it replaces
};

// Applies the peephole patterns to a whole shader: every instruction once in
// reverse post-order, then the instructions a rewrite may have made
// matchable, until nothing is queued or the rewrite budget (four rewrites per
// instruction of the input) is spent. The budget also ends a rewrite and its
// inverse chasing each other.
class SCPeephole {
public:
    SCPeephole(MachineSession& compiler, PeepholePatternIndex& index);

    // Switches a pattern off by its number or its class name; false when no
    // registered pattern has it.
    bool Disable(const std::string& numberOrName);

    // True when the budget stopped the work with instructions still queued.
    bool Run();

    int32_t TryPatternsAt(SCInst& inst, int32_t sweep);

    uint32_t InstructionCount() const { return instCount_; }
    uint32_t RewriteCount() const { return rewrites_; }
    uint32_t RewriteBudget() const { return budget_; }
    uint32_t SweepCount() const { return sweeps_; }
    const std::vector<SCInst*>& Retired() const { return replacer_.Retired(); }
    PeepholePatternCounters Counters(const PeepholePattern& pattern) const;
    // One line per pattern that was tried, then the totals.
    std::string Dump() const;

private:
    void Prepare();
    void Sweep();
    int32_t Drain(std::deque<SCInst*>& queue, size_t count, int32_t sweep);
    void Requeue();
    // Both asked for every pattern tried at every instruction: inline.
    bool IsDisabled(const PeepholePattern& pattern) const {
        const uint32_t slot = pattern.RegistrationIndex();
        return slot < disabled_.size() && disabled_[slot] != 0;
    }
    PeepholePatternCounters& CountersOf(const PeepholePattern& pattern) {
        const uint32_t slot = pattern.RegistrationIndex();
        if (counters_.size() <= slot) GrowCounters(slot);
        counted_[slot] = 1;
        return counters_[slot];
    }
    void GrowCounters(uint32_t slot);

    MachineSession& compiler_;
    PeepholePatternIndex& index_;
    SCOperandUseMap uses_;
    PeepholeMatcher matcher_;
    PeepholeReplacer replacer_;
    std::deque<SCInst*> retry_;
    std::deque<SCInst*> negativeGain_;
    // Both by the patterns' registration index; a pattern is in the dump
    // once it has counters.
    std::vector<uint8_t> disabled_;
    std::vector<PeepholePatternCounters> counters_;
    std::vector<uint8_t> counted_;
    uint32_t instCount_ = 0;
    uint32_t rewrites_ = 0;
    uint32_t budget_ = 0;
    uint32_t sweeps_ = 0;
    bool budgetStopped_ = false;
};

} // namespace sc
