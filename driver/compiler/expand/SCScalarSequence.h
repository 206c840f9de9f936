#pragma once
// A short notation for the scalar sequences of the division and multiply
// expansions: values are instruction results, copies of a source slot of the
// expanded instruction, or 4-byte immediates.
#include "SCExpander.h"
#include "SCInst.h"

#include <cstdint>
#include <initializer_list>

namespace sc {

struct ScalarValue {
    SCInst* inst = nullptr;
    SCOperand* operand = nullptr;
    uint16_t subLoc = 0;
    uint16_t size = 4;
    uint32_t imm = 0;

    static ScalarValue Of(SCInst* i) { return {i, nullptr, 0, 4, 0}; }
    static ScalarValue Imm(uint32_t k) { return {nullptr, nullptr, 0, 4, k}; }
    // Source slot n of an instruction as it stands now, dword d of it.
    static ScalarValue Slot(const SCInst* from, uint32_t n, uint32_t d = 0) {
        return {nullptr, from->GetSrcOperand(n), static_cast<uint16_t>(from->SrcSubLoc(n) + 4 * d),
                static_cast<uint16_t>(d > 0 || from->SrcSlotSize(n) > 4 ? 4 : from->SrcSlotSize(n)), 0};
    }
    // The whole of source slot n (all its bytes).
    static ScalarValue Whole(const SCInst* from, uint32_t n) {
        return {nullptr, from->GetSrcOperand(n), from->SrcSubLoc(n), from->SrcSlotSize(n), 0};
    }
};

class ScalarSequence {
public:
    ScalarSequence(SCExpander& e, SCInst* at) : e_(e), at_(at) {}

    void Set(SCInst* to, uint32_t slot, const ScalarValue& v) const;
    void SetAll(SCInst* to, std::initializer_list<ScalarValue> values) const;
    // A new instruction with a new 4-byte scalar temporary, before `at`.
    SCInst* Op(uint32_t opcode, std::initializer_list<ScalarValue> values) const;
    // A compare-select (384 signed, 386 unsigned): (a cc b) ? t : f.
    SCInst* Select(uint32_t opcode, uint32_t cc, ScalarValue a, ScalarValue b, ScalarValue t, ScalarValue f) const;
    // The expanded instruction becomes the opcode with these sources.
    bool Rewrite(uint32_t opcode, std::initializer_list<ScalarValue> values) const;
    // An instruction writing the expanded one's destination replaces it.
    bool Finish(uint32_t opcode, std::initializer_list<ScalarValue> values, uint32_t cc = 0) const;

private:
    SCExpander& e_;
    SCInst* at_;
};

} // namespace sc
