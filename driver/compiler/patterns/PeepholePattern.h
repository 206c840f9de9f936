#pragma once

#include <cstdint>

namespace sc {

// One local rewrite of the machine IR. Patterns live in the compiler's pattern
// arena and are never freed one by one; subclasses add no data members, so one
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
    virtual bool Condition() { return true; }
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

protected:
    // `number` is the class's registration position minus one, a constant of
    // each class. The id ranges begin at the index's counters as they stand.
    PeepholePattern(int32_t number, uint32_t firstDescriptorId, uint32_t firstInstructionId)
        : number_(number), firstDescriptorId_(firstDescriptorId), endDescriptorId_(firstDescriptorId),
          firstInstructionId_(firstInstructionId), endInstructionId_(firstInstructionId) {}

    void SetPriority(int32_t priority) { priority_ = priority; }
    void SetEarliestSweep(int32_t sweep) { earliestSweep_ = sweep; }
    void SetFlags(uint32_t flags) { flags_ = flags; }

private:
    friend class PeepholePatternIndex;

    int32_t number_;
    uint32_t firstDescriptorId_;
    uint32_t endDescriptorId_;
    uint32_t firstInstructionId_;
    uint32_t endInstructionId_;
    int32_t priority_ = kComputedPriority;
    int32_t earliestSweep_ = 0;
    uint32_t flags_ = 0;
};

} // namespace sc
