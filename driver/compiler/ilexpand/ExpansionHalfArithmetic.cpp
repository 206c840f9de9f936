#include "ExpansionInfo.h"
#include "LaterClaims.h"
#include "MnemonicRows.h"

#include "frontend/ILOpcodeTable.h"
#include "frontend/IROpcodes.h"
#include "frontend/ILReader.h"
#include "ir/SCOpcodeMeaning.h"

namespace sc {

namespace {

// Half-precision IL arithmetic on the half in the low 16 bits of each
// component, computed in single precision: every half is exactly a single,
// and for these operations a single result rounded once more to a half is
// the half result rounded once (a single carries more than twice a half's
// bits, plus two), so the answer is the same on every generation whether it
// has half instructions or not. The result is the half in the low 16 bits,
// the high ones 0.
struct HalfRow {
    const char* mnemonic;
    uint32_t single; // the single-precision opcode on the widened sources
    bool integerExponent = false; // source 1 an integer power of two, not widened
    bool belowOne = false; // a result rounded up to 1.0 is the largest half below it
};

const HalfRow kHalfRows[] = {
    {"f16add", 540}, // v_add_f32
    {"f16sub", 962}, // v_sub_f32
    {"f16mul", 832}, // v_mul_f32: zero times infinity is NaN
    {"f16min", 807}, // v_min_f32
    {"f16max", 784}, // v_max_f32
    {"f16min3", 801}, // v_min3_f32
    {"f16max3", 778}, // v_max3_f32
    {"f16med3", 795}, // v_med3_f32
    {"f16sqrt", 950}, // the correctly rounded single square root
    {"f16flr", 698}, // v_floor_f32
    {"f16round_neginf", 698},
    {"f16clg", 581}, // v_ceil_f32
    {"f16round_plusinf", 581},
    {"f16trc", 972}, // v_trunc_f32
    {"f16round_z", 972},
    {"f16round_nearest", 926}, // v_rndne_f32
    // The correctly rounded single division, which the early stage expands:
    // rounded again to a half it is the half quotient rounded once (both
    // forms take it).
    {"f16div", 673},
    {"f16div_precise", 673},
    // Times two to the power of the integer source 1: exact on the single
    // wherever the half result is not 0 or infinite.
    {"f16ldexp", 728, true},
    // The single's approximations, rounded to a half.
    {"f16rcp", 918}, // v_rcp_f32
    {"f16rsq", 931}, // v_rsq_f32
    {"f16exp", 686}, // v_exp_f32: two to the power of the source
    {"f16log", 734}, // v_log_f32: base 2
    // The fraction: exact on the single, but that of a tiny negative half
    // (just below 1.0) rounds to a half of 1.0, which the fraction never is.
    {"f16frc", 705, false, true},
};

constexpr uint32_t kHalfToSingle = 624, kSingleToHalf = 621, kAddInt = 543;
constexpr uint32_t kHalfOne = 0x3C00u;

} // namespace

// The IL's source modifiers and clamp act on the widened values, where they
// are the single's: a half's sign and magnitude are the single's.
ExpansionInfo::Source ExpansionInfo::WidenHalf(const Source& source, uint64_t mask) {
    Source half = source;
    half.negate = false;
    half.absolute = false;
    VRegInfo* single = NewTempValue();
    EmitMachineOpcode(kHalfToSingle, -1, single, mask, &half, 1, false);
    Source widened = ValueSource(single, 0x03020100u);
    widened.negate = source.negate;
    widened.absolute = source.absolute;
    return widened;
}

bool ClaimsHalfArithmetic(uint32_t ilOpcode) { return FindMnemonicRow<kHalfRows>(ilOpcode) != nullptr; }

bool ExpansionInfo::ExpandHalfArithmetic(uint32_t ilOpcode) {
    const HalfRow* row = FindMnemonicRow<kHalfRows>(ilOpcode);
    if (!row) return false;
    if (!FindOpcodeMeaning(row->single) || !FindOpcodeMeaning(kHalfToSingle) || !FindOpcodeMeaning(kSingleToHalf))
        NotSupported();
    const uint32_t count = reader_->SourceCount();
    if (count == 0 || count > 3) Malformed();
    const MachineOperands operands = ReadMachineOperands(count);
    const uint64_t mask = operands.destination.word;
    Source widened[3];
    for (uint32_t i = 0; i < count; ++i) {
        if (row->integerExponent && i == 1) {
            if (operands.sources[1].negate || operands.sources[1].absolute) Refuse("source modifiers on an exponent");
            widened[1] = operands.sources[1];
            continue;
        }
        widened[i] = WidenHalf(operands.sources[i], mask);
    }
    VRegInfo* result = NewTempValue();
    EmitMachineOpcode(row->single, -1, result, mask, widened, count, operands.destination.clamp);
    const Source narrowed = ValueSource(result, 0x03020100u);
    if (row->belowOne) {
        // 1.0 becomes the half before it: its bits less one (the compare's
        // all ones added).
        VRegInfo* half = NewTempValue();
        EmitMachineOpcode(kSingleToHalf, -1, half, mask, &narrowed, 1, false);
        const Source bits = ValueSource(half, 0x03020100u);
        VRegInfo* isOne = NewTempValue();
        const Source test[2] = {bits, Immediate(kHalfOne)};
        EmitMachine(IrSetEInt, isOne, mask, test, 2, false);
        const Source sum[2] = {bits, ValueSource(isOne, 0x03020100u)};
        EmitMachineOpcode(kAddInt, -1, operands.value, mask, sum, 2, false);
    } else {
        EmitMachineOpcode(kSingleToHalf, -1, operands.value, mask, &narrowed, 1, false);
    }
    FinishMachineOperands(operands);
    return true;
}

} // namespace sc
