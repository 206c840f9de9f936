#include "ExpansionInfo.h"
#include "LaterClaims.h"
#include "MnemonicRows.h"

#include "ir/SCOpcodeMeaning.h"

namespace sc {

namespace {

// The moves of 16-bit elements and the half's absolute value are bit
// operations on the low 16 bits (a half NaN keeps its payload): the result
// is the element with the high bits 0. A half source's modifiers act on its
// sign bit (bit 15); an integer element takes none.
struct HalfMoveRow {
    const char* mnemonic;
    uint32_t keep; // the bits kept
    bool isFloat;
};

const HalfMoveRow kHalfMoves[] = {
    {"f16mov", 0xFFFFu, true},
    {"f16abs", 0x7FFFu, true},
    {"i16mov", 0xFFFFu, false},
};

constexpr uint32_t kAnd = 553, kXor = 998;
constexpr uint32_t kHalfSign = 0x8000u;

} // namespace

bool ClaimsHalfMove(uint32_t ilOpcode) { return FindMnemonicRow<kHalfMoves>(ilOpcode) != nullptr; }

bool ExpansionInfo::ExpandHalfMove(uint32_t ilOpcode) {
    const HalfMoveRow* row = FindMnemonicRow<kHalfMoves>(ilOpcode);
    if (!row) return false;
    for (uint32_t opcode : {kAnd, kXor})
        if (!FindOpcodeMeaning(opcode)) NotSupported();
    const MachineOperands operands = ReadMachineOperands(1);
    Source source = operands.sources[0];
    if (!row->isFloat && (source.negate || source.absolute)) Refuse("source modifiers on a narrow integer");
    if (operands.destination.clamp) Refuse("a saturated 16-bit move");
    const uint64_t mask = operands.destination.word;
    const bool absolute = source.absolute, negate = source.negate;
    source.absolute = false;
    source.negate = false;
    // The absolute value clears the sign, the negation then flips it; the
    // high bits go with the final mask.
    const uint32_t keep = absolute ? (row->keep & ~kHalfSign) : row->keep;
    if (!negate) {
        const Source kept[2] = {source, Immediate(keep)};
        EmitMachineOpcode(kAnd, -1, operands.value, mask, kept, 2, false);
    } else {
        VRegInfo* element = NewTempValue();
        const Source kept[2] = {source, Immediate(keep)};
        EmitMachineOpcode(kAnd, -1, element, mask, kept, 2, false);
        const Source flipped[2] = {ValueSource(element, 0x03020100u), Immediate(kHalfSign)};
        EmitMachineOpcode(kXor, -1, operands.value, mask, flipped, 2, false);
    }
    FinishMachineOperands(operands);
    return true;
}

} // namespace sc
