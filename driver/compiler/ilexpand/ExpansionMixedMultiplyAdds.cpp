#include "ExpansionInfo.h"
#include "LaterClaims.h"
#include "MnemonicRows.h"

#include "ir/SCOpcodeMeaning.h"

namespace sc {

namespace {

// The multiply-adds of narrow elements into a 32-bit sum: sources 0 and 1
// are the low 16, 8 or 4 bits extended (signed or unsigned), source 2 a
// whole 32-bit addend, the result the sum's low 32 bits. The extended
// elements fit the 24-bit multiply-add, whose product is then exact.
struct MixedRow {
    const char* mnemonic;
    uint32_t width;
    bool isSigned;
};

const MixedRow kMixedRows[] = {
    {"umad_u32_u16", 16, false}, {"imad_i32_i16", 16, true}, {"umad_u32_u8", 8, false},
    {"imad_i32_i8", 8, true},    {"umad_u32_u4", 4, false},  {"imad_i32_i4", 4, true},
};

constexpr uint32_t kSignedMad24 = 761, kUnsignedMad24 = 773;

} // namespace

bool ClaimsMixedMultiplyAdd(uint32_t ilOpcode) { return FindMnemonicRow<kMixedRows>(ilOpcode) != nullptr; }

bool ExpansionInfo::ExpandMixedMultiplyAdd(uint32_t ilOpcode) {
    const MixedRow* row = FindMnemonicRow<kMixedRows>(ilOpcode);
    if (!row) return false;
    const uint32_t mad = row->isSigned ? kSignedMad24 : kUnsignedMad24;
    if (!FindOpcodeMeaning(mad)) NotSupported();
    const MachineOperands operands = ReadNarrowOperands(3);
    const uint64_t mask = operands.destination.word;
    const Source sources[3] = {ExtendedElement(operands.sources[0], row->width, row->isSigned, mask),
                               ExtendedElement(operands.sources[1], row->width, row->isSigned, mask),
                               operands.sources[2]};
    EmitMachineOpcode(mad, -1, operands.value, mask, sources, 3, false);
    FinishMachineOperands(operands);
    return true;
}

} // namespace sc
