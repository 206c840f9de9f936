#include "ExpansionInfo.h"
#include "LaterClaims.h"
#include "MnemonicRows.h"

#include "frontend/IROpcodes.h"
#include "ir/SCOpcodeMeaning.h"

namespace sc {

namespace {

// The 16-bit integer compares on the elements in the low 16 bits, extended
// to 32 bits (signed or unsigned as the compare reads them; the high bits
// of a source do not count), then the 32-bit compare. The result is a
// 16-bit mask in the low bits: 0xFFFF where the compare holds, else 0.
struct NarrowCompareRow {
    const char* mnemonic;
    int32_t compare; // the 32-bit compare's front-end opcode
    bool isSigned;
    bool swapped; // the compare takes source 1 first
};

const NarrowCompareRow kNarrowCompares[] = {
    {"i16eq", IrSetEInt, true, false},    {"i16ne", IrSetNEInt, true, false},
    {"i16ge", IrSetGEInt, true, false},   {"i16lt", IrSetGTInt, true, true}, // a < b as b > a
    {"u16ge", IrSetGEUint, false, false}, {"u16lt", IrSetGTUint, false, true},
};

constexpr uint32_t kAnd = 553;

} // namespace

bool ClaimsNarrowCompare(uint32_t ilOpcode) { return FindMnemonicRow<kNarrowCompares>(ilOpcode) != nullptr; }

bool ExpansionInfo::ExpandNarrowCompare(uint32_t ilOpcode) {
    const NarrowCompareRow* row = FindMnemonicRow<kNarrowCompares>(ilOpcode);
    if (!row) return false;
    if (!FindOpcodeMeaning(kAnd)) NotSupported();
    const MachineOperands operands = ReadNarrowOperands(2);
    const uint64_t mask = operands.destination.word;
    const Source widened[2] = {ExtendedElement(operands.sources[0], 16, row->isSigned, mask),
                               ExtendedElement(operands.sources[1], 16, row->isSigned, mask)};
    const Source ordered[2] = {widened[row->swapped ? 1 : 0], widened[row->swapped ? 0 : 1]};
    VRegInfo* truth = NewTempValue();
    EmitMachine(row->compare, truth, mask, ordered, 2, false);
    const Source narrowed[2] = {ValueSource(truth, 0x03020100u), Immediate(0xFFFFu)};
    EmitMachineOpcode(kAnd, -1, operands.value, mask, narrowed, 2, false);
    FinishMachineOperands(operands);
    return true;
}

} // namespace sc
