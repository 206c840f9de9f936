#pragma once

#include "PeepholeRootFilter.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class MachineSession;
class PeepholePatternIndex;
class SCInst;
struct PeepholeContext;

// One local rewrite of the machine IR: a source graph of instructions to
// find, the root last, and a target graph to put in their place, both built
// once by the pattern's constructor. Patterns live in the pattern arena and
// are never freed one by one; subclasses add no data members, so one
// allocation size serves every pattern class.
class PeepholePattern {
public:
    // Asks the index to compute the static gain from the two graphs.
    static constexpr int32_t kComputedPriority = INT32_MIN;

    enum Flags : uint32_t {
        kRelaxedFloat = 1u << 0,
        kRequeueSourceDefinitions = 1u << 1,
    };

    virtual ~PeepholePattern() = default;

    // The extra match condition, asked after a structural match succeeded.
    virtual bool Condition(const PeepholeContext&) { return true; }
    // Runs once the new instructions are in place, before dead sources go.
    virtual void Rewrite(PeepholeContext&) {}
    // The class name, for the registration check, the dump and the switches.
    virtual const char* ClassName() const = 0;

    int32_t Number() const { return number_; }
    uint32_t FirstDescriptorId() const { return firstDescriptorId_; }
    uint32_t EndDescriptorId() const { return endDescriptorId_; }
    uint32_t FirstInstructionId() const { return firstInstructionId_; }
    uint32_t EndInstructionId() const { return endInstructionId_; }
    int32_t Priority() const { return priority_; }
    int32_t EarliestSweep() const { return earliestSweep_; }
    uint32_t PatternFlags() const { return flags_; }
    int32_t CommutativeCount() const { return commutativeCount_; }
    // The quick test of a candidate root, and the place in the index's
    // registration order; both set when the index adds the pattern.
    const PeepholeRootFilter& RootFilter() const { return rootFilter_; }
    uint32_t RegistrationIndex() const { return registrationIndex_; }

    int32_t SourceCount() const { return sourceCount_; }
    int32_t TargetCount() const { return targetCount_; }
    SCInst* SourceInst(int32_t i) const { return Entry(sources_, i); }
    SCInst* TargetInst(int32_t i) const { return Entry(targets_, i); }
    SCInst* Root() const { return root_; }

    // Gain of the rewrite: the cost of the sources less that of the targets.
    int32_t ComputePriority(MachineSession& compiler) const;

protected:
    // `number` is the class's registration position minus one, a constant of
    // each class. The id ranges begin at the index's counters as they stand.
    PeepholePattern(PeepholePatternIndex& index, int32_t number);

    void SetPriority(int32_t priority) { priority_ = priority; }
    void SetEarliestSweep(int32_t sweep) { earliestSweep_ = sweep; }
    void SetFlags(uint32_t flags) { flags_ = flags; }

    void InitSourceInsts(int32_t count);
    void InitTargetInsts(int32_t count);
    // A pattern instruction of the opcode with a fresh descriptor; the source
    // at the last index becomes the root.
    SCInst* CreateSourceInst(int32_t i, uint32_t opcode);
    SCInst* CreateTargetInst(int32_t i, uint32_t opcode, int32_t sourceCount);
    void SetSourceInst(int32_t i, SCInst* inst);
    void SetTargetInst(int32_t i, SCInst* inst);

    PeepholePatternIndex& Index() const { return index_; }

private:
    friend class PeepholePatternIndex;

    SCInst* CreatePatternInst(uint32_t opcode);
    static SCInst* Entry(const ArenaVector<SCInst*>* insts, int32_t i) {
        return insts && i >= 0 && static_cast<uint32_t>(i) < insts->Size() ? insts->At(static_cast<uint32_t>(i))
                                                                           : nullptr;
    }

    int32_t number_;
    uint32_t firstDescriptorId_;
    uint32_t endDescriptorId_;
    uint32_t firstInstructionId_;
    uint32_t endInstructionId_;
    int32_t sourceCount_ = 0;
    ArenaVector<SCInst*>* sources_ = nullptr;
    int32_t targetCount_ = 0;
    ArenaVector<SCInst*>* targets_ = nullptr;
    SCInst* root_ = nullptr;
    // What the pass reads of every pattern filed under a candidate's
    // opcode lies together, just before the root test it asks next.
    int32_t commutativeCount_ = 0;
    uint32_t registrationIndex_ = 0;
    int32_t priority_ = kComputedPriority;
    int32_t earliestSweep_ = 0;
    uint32_t flags_ = 0;
    PeepholeRootFilter rootFilter_;
    PeepholePatternIndex& index_;
};

} // namespace sc
