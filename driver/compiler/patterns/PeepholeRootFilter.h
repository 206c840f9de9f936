#pragma once

#include <cstdint>

namespace sc {

class SCInst;

// A quick test a candidate root passes before a pattern's full match: every
// root source the pattern wants to be the result of one of its own source
// instructions must be a register written by an instruction of an opcode
// that source instruction can match (its own or listed ones, and their
// alternates unless it is exact). Most attempts at a root fail right there;
// the test settles them without binding anything. Passing it proves
// nothing: the full match still decides.
class PeepholeRootFilter {
public:
    static constexpr uint32_t kSlots = 4;

    // What the test reads of a candidate, gathered once for every pattern
    // filed under its opcode: the opcode of the instruction writing each of
    // its first sources, kNone where a source is missing or no register
    // written by an instruction.
    struct Sources {
        static constexpr uint16_t kNone = 0xFFFF;
        uint32_t count = 0;
        uint16_t opcodes[kSlots] = {};
        explicit Sources(const SCInst& candidate);
    };

    void Build(const SCInst& root);

    // `swapped`: the root's first two sources are taken the other way round.
    bool MayMatch(const Sources& candidate, bool swapped) const;
    bool MayMatch(const SCInst& candidate, bool swapped) const { return MayMatch(Sources(candidate), swapped); }

private:
    static constexpr uint32_t kOpcodes = 6;

    // No opcodes: the slot is not tested (not a result, or more opcodes than
    // fit, which only makes the test weaker).
    struct Slot {
        uint32_t count = 0;
        uint16_t opcodes[kOpcodes] = {};
        bool Has(uint32_t opcode) const;
        void Add(uint32_t opcode, bool& overflow);
    };

    uint32_t patternSources_ = 0;
    Slot slots_[kSlots];
};

} // namespace sc
