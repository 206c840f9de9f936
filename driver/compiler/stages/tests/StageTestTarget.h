#pragma once
// A target whose answer to "can the hardware encode this opcode" the test
// sets, so every expansion is checked with both answers.
#include "IRTestHarness.h"
#include "SCTargetInfo.h"

#include <set>

namespace sc {

class StageTestTarget : public SCTargetInfo {
public:
    using SCTargetInfo::SCTargetInfo;
    bool IsOpcodeNative(uint32_t opcode, bool) const override { return native.count(opcode) != 0; }
    bool FractNeedsClamp() const override { return fractNeedsClamp; }
    bool PrefersFloorFract() const override { return prefersFloorFract; }
    // Integer opcodes whose clamp the test lets the target encode.
    bool SupportsIntegerClamp(uint32_t opcode) const override { return integerClamp.count(opcode) != 0; }
    std::set<uint32_t> native;
    std::set<uint32_t> integerClamp;
    // The fraction rules, as the oldest generation answers them.
    bool fractNeedsClamp = true;
    bool prefersFloorFract = false;
};

// Installs a test target in the harness's compiler and answers it.
inline StageTestTarget& UseTestTarget(IRTestHarness& h) {
    auto* t = ir::InstArena(h.compiler()).New<StageTestTarget>(static_cast<int>(h.compiler().Family()));
    h.compiler().SetTargetInfo(t);
    return *t;
}

} // namespace sc
