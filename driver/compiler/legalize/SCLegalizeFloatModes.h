#pragma once
// The float mode a wave runs under (rounding and denormal handling of the
// two precision classes, the 16-bit overflow clamp) is one register for all
// its instructions. Instructions that ask for another mode than the one in
// force get a write of the mode register before them; the mode is tracked
// across blocks so a write stands only where the mode changes or differs
// between the paths that meet.
#include <cstdint>

namespace sc {

class MachineSession;
class SCInst;

class SCLegalizeFloatModes {
public:
    // Bits of the mode word compared by this pass: the two rounding fields,
    // the four denormal bits, the clamp and IEEE bits, and the 16-bit
    // overflow clamp.
    static constexpr uint64_t kCompared = 0x3ffull | (1ull << 45);
    static constexpr uint64_t kHalfOverflowClamp = 1ull << 45;

    explicit SCLegalizeFloatModes(MachineSession& compiler) : compiler_(compiler) {}
    virtual ~SCLegalizeFloatModes() = default;

    // Answers how many mode writes were asked of the target.
    int32_t Run();

    bool NeedsFloatMode(const SCInst& inst) const;
    // Applies the instruction's requests to the word; answers whether it
    // changed.
    bool UpdateFloatMode(const SCInst& inst, uint64_t& word) const;
    // The shader's default word.
    uint64_t InitialWord() const;

private:
    struct BlockState;
    void EmitFloatModeWrite(SCInst* before, uint64_t word, uint64_t old, bool settled);
    bool IsPixelExport(const SCInst& inst) const;

    MachineSession& compiler_;
};

} // namespace sc
