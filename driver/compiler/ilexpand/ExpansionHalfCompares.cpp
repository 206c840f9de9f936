#include "ExpansionInfo.h"
#include "LaterClaims.h"
#include "MnemonicRows.h"

#include "frontend/IROpcodes.h"
#include "ir/SCOpcodeMeaning.h"

namespace sc {

namespace {

// The half compares on the halves widened to singles, which is exact, so
// each is the single compare of the same values (a NaN unordered: only `ne`
// holds). The result is a 16-bit mask in the low bits: 0xFFFF where the
// compare holds, else 0.
struct HalfCompareRow {
    const char* mnemonic;
    int32_t compare; // the single compare's front-end opcode
    bool swapped; // the compare takes source 1 first
    bool eitherWay = false; // or'ed with the compare of the swapped sources
};

const HalfCompareRow kHalfCompares[] = {
    {"f16eq", IrSetE_Dx10, false},  {"f16ge", IrSetGE_Dx10, false},      {"f16lt", IrSetGTDx10, true}, // a < b as b > a
    {"f16ne", IrSetNE_Dx10, false}, {"f16lg", IrSetGTDx10, false, true}, // a > b or b > a: ordered and not equal
};

constexpr uint32_t kAnd = 553, kOr = 851, kHalfToSingle = 624;

} // namespace

bool ClaimsHalfCompare(uint32_t ilOpcode) { return FindMnemonicRow<kHalfCompares>(ilOpcode) != nullptr; }

bool ExpansionInfo::ExpandHalfCompare(uint32_t ilOpcode) {
    const HalfCompareRow* row = FindMnemonicRow<kHalfCompares>(ilOpcode);
    if (!row) return false;
    if (!FindOpcodeMeaning(kAnd) || !FindOpcodeMeaning(kHalfToSingle)) NotSupported();
    const MachineOperands operands = ReadMachineOperands(2);
    if (operands.destination.clamp) Refuse("a saturated half compare");
    const uint64_t mask = operands.destination.word;
    const Source a = WidenHalf(operands.sources[0], mask), b = WidenHalf(operands.sources[1], mask);
    const Source ordered[2] = {row->swapped ? b : a, row->swapped ? a : b};
    VRegInfo* truth = NewTempValue();
    EmitMachine(row->compare, truth, mask, ordered, 2, false);
    Source holds = ValueSource(truth, 0x03020100u);
    if (row->eitherWay) {
        if (!FindOpcodeMeaning(kOr)) NotSupported();
        VRegInfo* other = NewTempValue();
        const Source reversed[2] = {ordered[1], ordered[0]};
        EmitMachine(row->compare, other, mask, reversed, 2, false);
        VRegInfo* either = NewTempValue();
        const Source both[2] = {holds, ValueSource(other, 0x03020100u)};
        EmitMachineOpcode(kOr, -1, either, mask, both, 2, false);
        holds = ValueSource(either, 0x03020100u);
    }
    const Source narrowed[2] = {holds, Immediate(0xFFFFu)};
    EmitMachineOpcode(kAnd, -1, operands.value, mask, narrowed, 2, false);
    FinishMachineOperands(operands);
    return true;
}

} // namespace sc
