// Direct path: pk_f32u8tou32, a single converted to an unsigned byte and
// put into byte (source 1 & 3) of source 2, the other bytes kept:
//
//   r = v_rndne_f32 s0            to the nearest integer, ties to even
//   u = v_cvt_u32_f32 r           below 0 and NaN give 0
//   b = v_min_u32 u, 255          the byte, saturated
//   p = v_lshl_b32 s1, 3          the byte's bit (its low five bits)
//   m = v_bfm_b32 8, p            the byte's mask
//   v = v_lshl_b32 b, p
//   d = v_bfi_b32 m, v, s2
//
// The single's modifiers act on it as on any float source; the position and
// the word are integers and take none, nor does the result a saturation.
#include "ExpansionInfo.h"
#include "LaterClaims.h"

#include "frontend/ILOpcodeTable.h"
#include "ir/SCOpcodeMeaning.h"

namespace sc {

namespace {

constexpr uint32_t kRoundNearest = 926, kToUnsigned = 655, kMinUnsigned = 813, kShiftLeft = 741, kMask = 574,
                   kInsert = 573;

} // namespace

bool ClaimsBytePack(uint32_t ilOpcode) {
    static const int32_t pack = ILOpcodeTable::Lookup("pk_f32u8tou32");
    return static_cast<int32_t>(ilOpcode) == pack;
}

bool ExpansionInfo::ExpandBytePack(uint32_t ilOpcode) {
    if (!ClaimsBytePack(ilOpcode)) return false;
    for (uint32_t opcode : {kRoundNearest, kToUnsigned, kMinUnsigned, kShiftLeft, kMask, kInsert})
        if (!FindOpcodeMeaning(opcode)) NotSupported();
    const MachineOperands operands = ReadMachineOperands(3);
    for (uint32_t i = 1; i < 3; ++i)
        if (operands.sources[i].negate || operands.sources[i].absolute) Refuse("source modifiers on a byte pack");
    if (operands.destination.clamp) Refuse("a saturated byte pack");
    const uint64_t mask = operands.destination.word;
    const auto step = [&](uint32_t opcode, std::initializer_list<Source> sources) {
        VRegInfo* value = NewTempValue();
        EmitMachineOpcode(opcode, -1, value, mask, sources.begin(), static_cast<uint32_t>(sources.size()), false);
        return ValueSource(value, 0x03020100u);
    };
    const Source rounded = step(kRoundNearest, {operands.sources[0]});
    const Source whole = step(kToUnsigned, {rounded});
    const Source byte = step(kMinUnsigned, {whole, Immediate(255)});
    const Source bit = step(kShiftLeft, {operands.sources[1], Immediate(3)});
    const Source byteMask = step(kMask, {Immediate(8), bit});
    const Source placed = step(kShiftLeft, {byte, bit});
    const Source insert[3] = {byteMask, placed, operands.sources[2]};
    EmitMachineOpcode(kInsert, -1, operands.value, mask, insert, 3, false);
    FinishMachineOperands(operands);
    return true;
}

} // namespace sc
