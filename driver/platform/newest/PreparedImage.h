#pragma once
// Register images that are written often (a pipeline's context registers at
// every bind to another context) read once, when they are built, as the
// register filter reads them: the packets as they go out unfiltered, and per
// packet the step the filter takes over it. A filtered write then judges the
// registers alone, without decoding a header or checking a range again.
#include <cstdint>

namespace Ardo4 {

// The step the filter takes over one packet, or over a run of
// single-register writes (their shadow entries listed apart, in order).
struct PreparedStep {
    uint16_t code;
    uint16_t dwords;
};

class PreparedImage {
public:
    static constexpr uint32_t CapacityDwords = 192;
    // Every step takes a dword at least, a single write three.
    static constexpr uint32_t CapacitySteps = CapacityDwords;
    static constexpr uint32_t CapacitySingles = CapacityDwords / 3;

    // Single-register writes of SH or of context registers, each through
    // the next entry of Singles() (SH entries first, then context: see
    // RegisterFilter), three dwords each.
    static constexpr uint16_t StepShSingles = 0;
    static constexpr uint16_t StepContextSingles = 1;
    // Written as it is; the shadow learns nothing.
    static constexpr uint16_t StepCopy = 2;
    // A SET-register packet of several registers inside the shadow.
    static constexpr uint16_t StepSetShRegisters = 3;
    static constexpr uint16_t StepSetContextRegisters = 4;
    // A context read-modify-write.
    static constexpr uint16_t StepReadModifyWrite = 5;
    // A packet that changes the shadow otherwise (loads, calls, indirect
    // draws): judged as the filter judges any packet.
    static constexpr uint16_t StepOther = 6;

    // Appends the packets of one image, read as one filtered write of it
    // would read them. Each image is a part of its own: a filtered write
    // reports (as one write of the last part alone would) whether the last
    // part changed a context register. False, with nothing appended, when
    // the image does not fit.
    bool Append(const uint32_t* words, uint32_t dwords);
    void Clear() {
        dwords_ = 0;
        steps_ = 0;
        singles_ = 0;
        lastPart_ = 0;
    }

    const uint32_t* Words() const { return words_; }
    uint32_t Dwords() const { return dwords_; }
    const PreparedStep* Steps() const { return stepList_; }
    uint32_t StepCount() const { return steps_; }
    const uint16_t* Singles() const { return singleList_; }
    // The first step of the last part.
    uint32_t LastPartStep() const { return lastPart_; }

private:
    uint32_t words_[CapacityDwords] = {};
    PreparedStep stepList_[CapacitySteps] = {};
    uint16_t singleList_[CapacitySingles] = {};
    uint32_t dwords_ = 0;
    uint32_t steps_ = 0;
    uint32_t singles_ = 0;
    uint32_t lastPart_ = 0;
};

} // namespace Ardo4
