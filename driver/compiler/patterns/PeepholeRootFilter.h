#pragma once

#include "SCOperand.h"

#include <cstdint>

namespace sc {

class SCInst;
struct SCOpndPatternDescData;

// A quick test a candidate root passes before a pattern's full match: every
// root source the pattern wants to be the result of one of its own source
// instructions must be a register written by an instruction of an opcode
// that source instruction can match (its own or listed ones, and their
// alternates unless it is exact); a root source the pattern fixes to an
// immediate must be that immediate (a lane mask of all ones or none, in
// either mask width), one it fixes to a register kind must be of that kind,
// and two root sources the pattern binds to one value must be one value, as
// must a root source and a source of the instruction writing another one
// where the pattern binds those to one value; such a writer's source the
// pattern fixes to an immediate must be it. Most attempts at a root fail
// right there; the test settles them without binding anything. Passing it
// proves nothing: the full match still decides.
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
        const SCOperand* operands[kSlots] = {};
        const SCInst* definers[kSlots] = {};
        // One byte a slot with one bit set: the writer's opcode class, or
        // an immediate, or neither (missing, or no writer).
        uint32_t signature = 0;
        explicit Sources(const SCInst& candidate);
    };

    // The bits of a slot's signature byte.
    static constexpr uint32_t kWriterClasses = 6;
    static constexpr uint8_t kImmediateBit = 0x40;
    static constexpr uint8_t kNoWriterBit = 0x80;
    static uint8_t WriterBit(uint32_t opcode) { return static_cast<uint8_t>(1u << (opcode % kWriterClasses)); }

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

    // What the pattern fixes of a present root source's operand; a missing
    // one is left to the full match (the pattern may let it be absent).
    struct Fixed {
        // A lane-mask immediate: all ones in the target's mask width, which
        // the test does not know, so either width's passes.
        enum Test : uint8_t { kAny, kImmediate, kKind, kLaneMask };
        Test test = kAny;
        // Another root source that must be the same value, or kSlots.
        uint8_t sameAs = kSlots;
        uint32_t kind = 0;
        uint64_t value = 0;
    };

    static bool SameValue(const SCOperand& a, const SCOperand& b);
    void BuildReaches(const SCInst& root, const SCOpndPatternDescData* const* keys);
    bool Reaches(const Sources& candidate, uint32_t way) const;

    // The tested slots for each way of taking the root's first two sources:
    // the candidate's slot, the pattern's, and the candidate's slot that
    // must hold the same value (kSlots for none).
    struct Check {
        uint8_t i = 0;
        uint8_t d = 0;
        uint8_t sameAs = kSlots;
    };
    // A root source bound to the same value as a source of the instruction
    // writing another root source: the candidate's slot `i` holds that
    // result, its writer's source `j` (either of the first two where the
    // writer is commutative) must be the value in the candidate's slot `e`,
    // or, with `e` kSlots, the immediate the pattern fixes there.
    struct Reach {
        uint8_t i = 0;
        uint8_t j = 0;
        uint8_t e = 0;
        uint64_t value = 0;
    };
    static constexpr uint32_t kReaches = 6;

    // In the order a candidate reads them: most candidates read only the
    // first line. The signature bytes a candidate's slots may have, for
    // each way: a candidate with a byte outside them fails one of the
    // checks, and one AND tells.
    uint32_t signature_[2] = {~0u, ~0u};
    uint32_t checkCount_[2] = {};
    Check checks_[2][kSlots];
    uint32_t reachCount_[2] = {};
    Fixed fixed_[kSlots];
    Slot slots_[kSlots];
    Reach reaches_[2][kReaches];
    uint32_t patternSources_ = 0;
    uint32_t tested_ = 0;
};

inline bool PeepholeRootFilter::SameValue(const SCOperand& a, const SCOperand& b) {
    return &a == &b || (a.IsImmediate() && b.IsImmediate() && a.payload == b.payload);
}

// Asked for nearly every pattern filed under a candidate's opcode: inline.
[[gnu::always_inline]] inline bool PeepholeRootFilter::MayMatch(const Sources& candidate, bool swapped) const {
    // Only the slots with a test, paired as the full match's source walk
    // pairs them; a candidate's missing sources are null, of no opcode.
    const uint32_t way = swapped ? 1 : 0;
    // A zero byte: a slot whose kind of value the checks below refuse.
    const uint32_t allowed = candidate.signature & signature_[way];
    if (((allowed - 0x01010101u) & ~allowed & 0x80808080u) != 0) return false;
    const Check* checks = checks_[way];
    for (uint32_t n = 0; n < checkCount_[way]; ++n) {
        const Check& check = checks[n];
        const Fixed& fixed = fixed_[check.d];
        const SCOperand* operand = candidate.operands[check.i];
        if (operand != nullptr) {
            if (fixed.test == Fixed::kImmediate && (!operand->IsImmediate() || operand->payload != fixed.value))
                return false;
            if (fixed.test == Fixed::kKind && operand->kind != fixed.kind) return false;
            if (fixed.test == Fixed::kLaneMask &&
                (!operand->IsImmediate() ||
                 (fixed.value == 0 ? operand->payload != 0
                                   : operand->payload != 0xFFFFFFFFu && operand->payload != ~uint64_t{0})))
                return false;
            if (check.sameAs != kSlots) {
                const SCOperand* other = candidate.operands[check.sameAs];
                if (other != nullptr && !SameValue(*operand, *other)) return false;
            }
        }
        const Slot& slot = slots_[check.d];
        if (slot.count == 0) continue;
        const uint16_t opcode = candidate.opcodes[check.i];
        if (opcode == Sources::kNone) return false;
        bool listed = false;
        for (uint32_t k = 0; k < slot.count && !listed; ++k) listed = slot.opcodes[k] == opcode;
        if (!listed) return false;
    }
    // The rarer test that reads the writers' sources, out of line.
    return reachCount_[way] == 0 || Reaches(candidate, way);
}

} // namespace sc
