#pragma once
// A target whose answer to "can the hardware encode this opcode" the test
// sets, so every expansion is checked with both answers.
#include "IRTestHarness.h"
#include "SCOpcodeInfo.h"
#include "SCTargetInfo.h"

#include <bitset>
#include <initializer_list>

namespace sc {

// A set of opcodes held in the object itself: the target is carved from the
// compiler's arena, which releases its memory without running destructors,
// so nothing it holds may live on the heap.
class OpcodeSet {
public:
    OpcodeSet() = default;
    OpcodeSet(std::initializer_list<uint32_t> opcodes) {
        for (uint32_t opcode : opcodes) insert(opcode);
    }
    void insert(uint32_t opcode) { bits_.set(opcode); }
    size_t count(uint32_t opcode) const { return opcode < SCOpcodeInfo::kOpcodeCount && bits_.test(opcode) ? 1 : 0; }

private:
    std::bitset<SCOpcodeInfo::kOpcodeCount> bits_;
};

class StageTestTarget : public SCTargetInfo {
public:
    using SCTargetInfo::SCTargetInfo;
    bool IsOpcodeNative(uint32_t opcode, bool) const override { return native.count(opcode) != 0; }
    // An opcode the test names as supported besides the native ones.
    bool IsOpcodeSupported(uint32_t opcode) const override {
        return native.count(opcode) != 0 || supported.count(opcode) != 0;
    }
    bool FractNeedsClamp() const override { return fractNeedsClamp; }
    bool PrefersFloorFract() const override { return prefersFloorFract; }
    bool NeedsTrigRangeReduction() const override { return trigRangeReduction; }
    // Integer opcodes whose clamp the test lets the target encode.
    bool SupportsIntegerClamp(uint32_t opcode) const override { return integerClamp.count(opcode) != 0; }
    OpcodeSet native;
    OpcodeSet supported;
    OpcodeSet integerClamp;
    // The fraction rules, as the oldest generation answers them.
    bool fractNeedsClamp = true;
    bool prefersFloorFract = false;
    bool trigRangeReduction = true;
};

// Installs a test target in the harness's compiler and answers it.
inline StageTestTarget& UseTestTarget(IRTestHarness& h) {
    auto* t = ir::InstArena(h.compiler()).New<StageTestTarget>(static_cast<int>(h.compiler().Family()));
    h.compiler().SetTargetInfo(t);
    return *t;
}

} // namespace sc
