#pragma once

#include "SCOperand.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

// What a pattern operand stands for during a match, hung on its pass data.
// The id keys the operand's binding; ids are unique over all patterns.
struct SCOpndPatternDescData {
    enum Flags : uint32_t {
        kSourceResult = 0x1, // the result of a source instruction, bound by id
        kResultTakenOver = 0x2,
        kBoundById = 0x4, // every occurrence is the same operand
        kImmediateValue = 0x8,
        kMergeModifiers = 0x10,
        kOptional = 0x20,
    };

    int32_t id = 0;
    uint32_t flags = 0;
    // With kImmediateValue: a lane mask (all ones or zero of the lane-mask
    // width) or a plain number.
    bool valueIsLaneMask = true;
    bool laneMask = false;
    uint64_t number = 0;
    SCOperand* link = nullptr;
    uint32_t innerUseCount = 0;
    uint32_t kindListCount = 0;
    ArenaVector<int32_t>* kindList = nullptr;

    void SetValue(bool laneMaskValue) {
        valueIsLaneMask = true;
        laneMask = laneMaskValue;
    }
    void SetValue(uint64_t value) {
        valueIsLaneMask = false;
        number = value;
    }
    // One alternative kind; the constructor stores it. Kind 0 means any.
    void InitKindList(Arena& arena, int32_t kind);

    // Asked for every operand of every match attempt: kept inline.
    static SCOpndPatternDescData* Of(const SCOperand& operand) {
        return static_cast<SCOpndPatternDescData*>(operand.passData);
    }
};

} // namespace sc
