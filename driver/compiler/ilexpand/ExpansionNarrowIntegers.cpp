#include "ExpansionInfo.h"
#include "LaterClaims.h"
#include "MnemonicRows.h"

#include "frontend/ILOpcodeTable.h"
#include "frontend/ILReader.h"
#include "ir/SCOpcodeMeaning.h"

namespace sc {

namespace {

// 16-bit and 8-bit integer IL instructions, one element in the low bits of
// each component, computed on 32-bit values: the sources' low bits widened
// as the operation reads them, the 32-bit operation, a clamp where the
// narrow result saturates, and the result's low bits (the high ones 0). The
// half conversions go through a single the same way.
enum class Widen : uint8_t { Keep, Sign, Zero, Half };
enum class Narrow : uint8_t { Bits, Signed, Unsigned, ToHalf };

struct NarrowRow {
    const char* mnemonic;
    uint8_t width;
    Widen widen;
    uint32_t opcode; // the 32-bit operation
    Narrow narrow;
    bool counted = false; // source 1 a shift count, taken modulo the width
    bool addsThird = false; // the multiply-adds: source 2 added to the product
};

constexpr uint32_t kAdd = 543, kAnd = 553, kSignedExtract = 571, kUnsignedExtract = 572, kMedian = 797, kMinimum = 813;
constexpr uint32_t kHalfToSingle = 624, kSingleToHalf = 621;

// Where the low bits of a 32-bit result are the narrow result, the sources
// need no widening.
const NarrowRow kNarrowRows[] = {
    {"i16add", 16, Widen::Keep, 543, Narrow::Bits},
    {"u16add", 16, Widen::Keep, 543, Narrow::Bits},
    {"i16sub", 16, Widen::Keep, 964, Narrow::Bits},
    {"u16sub", 16, Widen::Keep, 964, Narrow::Bits},
    {"i16mul", 16, Widen::Keep, 844, Narrow::Bits},
    {"u16mul", 16, Widen::Keep, 844, Narrow::Bits},
    {"i16mad", 16, Widen::Keep, 844, Narrow::Bits, false, true},
    {"u16mad", 16, Widen::Keep, 844, Narrow::Bits, false, true},
    {"i16max", 16, Widen::Sign, 787, Narrow::Bits},
    {"i16min", 16, Widen::Sign, 810, Narrow::Bits},
    {"u16max", 16, Widen::Zero, 790, Narrow::Bits},
    {"u16min", 16, Widen::Zero, 813, Narrow::Bits},
    {"i16shl", 16, Widen::Keep, 741, Narrow::Bits, true},
    {"i16shr", 16, Widen::Sign, 559, Narrow::Bits, true},
    {"u16shr", 16, Widen::Zero, 748, Narrow::Bits, true},
    // Three-operand minimum, median and maximum of the extended elements.
    {"i16min3", 16, Widen::Sign, 803, Narrow::Bits},
    {"i16med3", 16, Widen::Sign, 797, Narrow::Bits},
    {"i16max3", 16, Widen::Sign, 780, Narrow::Bits},
    {"u16min3", 16, Widen::Zero, 805, Narrow::Bits},
    {"u16med3", 16, Widen::Zero, 799, Narrow::Bits},
    {"u16max3", 16, Widen::Zero, 782, Narrow::Bits},
    // The divisions keep the 32-bit rules at 16 bits: a zero divisor gives
    // the largest value of the dividend's sign (all ones unsigned), the most
    // negative value by -1 the largest positive quotient and remainder 0.
    {"i16div", 16, Widen::Sign, 670, Narrow::Signed},
    {"i16mod", 16, Widen::Sign, 815, Narrow::Signed},
    {"u16div", 16, Widen::Zero, 679, Narrow::Bits},
    {"u16mod", 16, Widen::Zero, 818, Narrow::Bits},
    {"i8add", 8, Widen::Keep, 543, Narrow::Bits},
    {"u8add", 8, Widen::Keep, 543, Narrow::Bits},
    {"i8sub", 8, Widen::Keep, 964, Narrow::Bits},
    {"u8sub", 8, Widen::Keep, 964, Narrow::Bits},
    {"i8mul", 8, Widen::Keep, 844, Narrow::Bits},
    {"u8mul", 8, Widen::Keep, 844, Narrow::Bits},
    {"i8max", 8, Widen::Sign, 787, Narrow::Bits},
    {"i8min", 8, Widen::Sign, 810, Narrow::Bits},
    {"u8max", 8, Widen::Zero, 790, Narrow::Bits},
    {"u8min", 8, Widen::Zero, 813, Narrow::Bits},
    // Integers to halves (exact as singles, rounded once) and back (toward
    // zero, saturated, NaN 0).
    {"i16tof16", 16, Widen::Sign, 626, Narrow::ToHalf},
    {"u16tof16", 16, Widen::Zero, 627, Narrow::ToHalf},
    {"f16toi16", 16, Widen::Half, 639, Narrow::Signed},
    {"f16tou16", 16, Widen::Half, 655, Narrow::Unsigned},
};

} // namespace

ExpansionInfo::MachineOperands ExpansionInfo::ReadNarrowOperands(uint32_t sources) {
    const MachineOperands operands = ReadMachineOperands(sources);
    for (uint32_t i = 0; i < sources; ++i)
        if (operands.sources[i].negate || operands.sources[i].absolute) Refuse("source modifiers on a narrow integer");
    if (operands.destination.clamp) Refuse("a saturated narrow integer");
    return operands;
}

ExpansionInfo::Source ExpansionInfo::ExtendedElement(const Source& source, uint32_t width, bool isSigned,
                                                     uint64_t mask) {
    const uint32_t extract = isSigned ? kSignedExtract : kUnsignedExtract;
    if (!FindOpcodeMeaning(extract)) NotSupported();
    VRegInfo* element = NewTempValue();
    const Source field[3] = {source, Immediate(0), Immediate(width)};
    EmitMachineOpcode(extract, -1, element, mask, field, 3, false);
    return ValueSource(element, 0x03020100u);
}

bool ClaimsNarrowInteger(uint32_t ilOpcode) { return FindMnemonicRow<kNarrowRows>(ilOpcode) != nullptr; }

bool ExpansionInfo::ExpandNarrowInteger(uint32_t ilOpcode) {
    const NarrowRow* row = FindMnemonicRow<kNarrowRows>(ilOpcode);
    if (!row) return false;
    for (uint32_t opcode : {row->opcode, kAdd, kAnd, kSignedExtract, kMedian, kMinimum, kHalfToSingle, kSingleToHalf})
        if (!FindOpcodeMeaning(opcode)) NotSupported();
    const uint32_t count = reader_->SourceCount();
    if (count == 0 || count > 3) Malformed();
    const MachineOperands operands = ReadMachineOperands(count);
    // Integer sources take no float modifiers.
    for (uint32_t i = 0; i < count; ++i)
        if (operands.sources[i].negate || operands.sources[i].absolute) Refuse("source modifiers on a narrow integer");
    const uint64_t mask = operands.destination.word;
    const uint32_t low = row->width == 16 ? 0xFFFFu : 0xFFu;
    const auto emit = [&](uint32_t opcode, const Source* sources, uint32_t n) {
        VRegInfo* value = NewTempValue();
        EmitMachineOpcode(opcode, -1, value, mask, sources, n, false);
        return ValueSource(value, 0x03020100u);
    };
    Source widened[3];
    for (uint32_t i = 0; i < count; ++i) {
        const Source& source = operands.sources[i];
        if (row->counted && i == 1) {
            const Source bits[2] = {source, Immediate(row->width - 1u)};
            widened[i] = emit(kAnd, bits, 2);
        } else if (row->widen == Widen::Sign) {
            const Source field[3] = {source, Immediate(0), Immediate(row->width)};
            widened[i] = emit(kSignedExtract, field, 3);
        } else if (row->widen == Widen::Zero) {
            const Source bits[2] = {source, Immediate(low)};
            widened[i] = emit(kAnd, bits, 2);
        } else if (row->widen == Widen::Half) {
            widened[i] = emit(kHalfToSingle, &source, 1);
        } else {
            widened[i] = source;
        }
    }
    Source result = emit(row->opcode, widened, row->addsThird ? 2 : count);
    if (row->addsThird) {
        const Source sum[2] = {result, widened[2]};
        result = emit(kAdd, sum, 2);
    }
    Source finish[3];
    uint32_t opcode = kAnd;
    uint32_t n = 2;
    switch (row->narrow) {
    case Narrow::Bits:
        finish[0] = result;
        finish[1] = Immediate(low);
        break;
    case Narrow::Signed: {
        const uint32_t top = (1u << (row->width - 1)) - 1;
        const Source bounds[3] = {result, Immediate(~top), Immediate(top)};
        finish[0] = emit(kMedian, bounds, 3);
        finish[1] = Immediate(low);
        break;
    }
    case Narrow::Unsigned:
        opcode = kMinimum;
        finish[0] = result;
        finish[1] = Immediate(low);
        break;
    case Narrow::ToHalf:
        opcode = kSingleToHalf;
        n = 1;
        finish[0] = result;
        break;
    }
    // Only a half result saturates; an integer has no float clamp.
    const bool clamp = operands.destination.clamp;
    if (clamp && row->narrow != Narrow::ToHalf) Refuse("a saturated narrow integer");
    EmitMachineOpcode(opcode, -1, operands.value, mask, finish, n, clamp);
    FinishMachineOperands(operands);
    return true;
}

} // namespace sc
