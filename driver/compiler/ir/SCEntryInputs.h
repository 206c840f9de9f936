#pragma once
// Shorthands of the entry-interface tables of the target descriptions.
#include "SCTargetInfo.h"

namespace sc::entry {

constexpr uint32_t kVertex = 0, kGeometry = 2, kHull = 4, kDomain = 5;

// Bits [offset, offset + width) of vector input `input`.
constexpr SCTargetInfo::InputField Input(int32_t input, uint32_t offset = 0, uint32_t width = 32) {
    return {input, offset, width};
}
constexpr SCTargetInfo::InputField kNone = {-1, 0, 32};

} // namespace sc::entry
