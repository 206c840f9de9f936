#include "ExpansionInfo.h"
#include "LaterClaims.h"
#include "MnemonicRows.h"

#include "frontend/ILOpcodeTable.h"
#include "frontend/ILReader.h"
#include "ir/SCOpcodeMeaning.h"

namespace sc {

namespace {

// IL instructions that become one machine instruction on the direct path
// but have no front-end opcode to go through, with the machine opcode that
// takes the IL sources in their order. The front-end path has no form for
// them.
struct MachineOnlyRow {
    const char* mnemonic;
    uint32_t machine;
};

const MachineOnlyRow kMachineOnly[] = {
    {"ishr", 559}, // v_ashr_i32: value, amount (its low five bits)
    {"ubit_reverse", 576}, // v_bfrev_b32
    {"umul_high", 836}, // v_mul_hi_u32
    // The carry of the addition and the borrow of the subtraction, as 0 or
    // 1, which the stages expand.
    {"icarry", 579},
    {"iborrow", 578},
    {"u16bit_reverse", 575}, // the low 16 bits reversed
    // The integer divisions the first stage expands.
    {"idiv", 670},
    // The correctly rounded single division, which the early stage expands.
    {"div_precise", 673},
    {"imod", 815},
    {"umod", 818},
    // The hyperbolic functions the early stage expands.
    {"sinh", 942},
    {"cosh", 611},
    {"tanh", 969},
    {"fldexp", 728}, // v_ldexp_f32: value, integer exponent
    {"imed3", 797}, // v_med3_i32
    {"umed3", 799}, // v_med3_u32
    {"f162f", 624}, // v_cvt_f32_f16: the half in the low 16 bits
    // The cube-map face of the direction (x, y, z) in sources 0-2: its id,
    // twice the major axis and the two face coordinates not yet divided.
    {"cubeid", 617},
    {"cubema", 618},
    {"cubesc", 619},
    {"cubetc", 620},
    // Three-operand minimum, maximum and median; the float ones take a NaN
    // operand as the pairwise minimum and maximum do.
    {"min3", 801},
    {"max3", 778},
    {"med3", 795},
    // The IL's clamp of source 0 to [source 1, source 2] is the median.
    {"clamp", 795},
    {"imin3", 803},
    {"imax3", 780},
    {"umin3", 805},
    {"umax3", 782},
    // The high halves of the signed products, of 32 and of 24 bits, and of
    // the unsigned 24-bit one.
    {"imul_high", 834},
    {"imul24_high", 835},
    {"umul24_high", 837},
    // The dword at a bit or byte offset of the pair source 0 (high) :
    // source 1 (low), the offset in source 2.
    {"bitalign", 547},
    {"bytealign", 548},
    // Per byte, the rounded average; the rounding bits in source 2.
    {"u4lerp", 730},
    // Sums of absolute differences of bytes, halves or dwords plus source 2.
    {"sad", 937},
    {"sadhi", 934},
    {"sad_u16", 935},
    {"sad_u32", 936},
    // Byte n as an unsigned integer to float.
    {"unpack0", 628},
    {"unpack1", 629},
    {"unpack2", 630},
    {"unpack3", 631},
    // Two values packed into the halves of a dword, source 0 in the low one.
    {"pk_i16toi32", 651},
    {"pk_u16tou32", 652},
    {"pk_f16tof32", 650},
    {"pk_snorm16tou32", 647},
    {"pk_unorm16tou32", 649},
    // A mask of source 0 & 31 set bits at bit source 1 & 31.
    {"bfm", 574},
    // Doubles, each in a pair of components (x and y, or z and w), the low
    // dword first; a source reads the pair from the component its swizzle
    // selects for the pair's first.
    {"dadd", 541},
    {"dmul", 833},
    {"dmad", 702}, // the hardware's multiply-add of doubles is fused
    {"dfma", 702},
    {"dmax", 785},
    {"dmin", 808},
    {"dmov", 825},
    {"f2d", 632},
    {"d2f", 625},
    {"dsqrt_precise", 951}, // correctly rounded
    {"dldexp", 729}, // times two to the power of the integer in source 1
    // 64-bit integers in component pairs the same way; the shifts take the
    // count's low six bits, the divisions have the 32-bit ones' rules.
    {"i64add", 538},
    {"i64sub", 960},
    {"i64mul", 847},
    {"u64mul", 847},
    {"i64shl", 742},
    {"i64shr", 560},
    {"u64shr", 749},
    {"i64div", 671},
    {"i64mod", 816},
    {"u64div", 680},
    {"u64mod", 819},
    // The value of the first lane that runs.
    {"readfirstlane", 922},
    // Where the wave runs, from the hardware identification register: each
    // id with the ids of the larger units above it, so that it names one
    // unit of the whole chip (the wave's slot, its SIMD, compute unit,
    // shader array); the shader engine, thread group, queue and state ids
    // alone.
    {"wave_id", 422},
    {"simd_id", 419},
    {"cu_id", 415},
    {"sh_id", 418},
    {"se_id", 417},
    {"tg_id", 421},
    {"queue_id", 416},
    {"state_id", 420},
};

} // namespace

ExpansionInfo::MachineOperands ExpansionInfo::ReadMachineOperands(uint32_t sources) {
    if (!machineMode_) NotSupported();
    if (reader_->DestinationCount() != 1 || reader_->SourceCount() != sources || sources > 4) Malformed();
    MachineOperands operands;
    operands.destination = DecodeDestination(reader_->Destination(0));
    operands.value = MachineDestination(operands.destination, -1, &operands.slot);
    for (uint32_t i = 0; i < sources; ++i) operands.sources[i] = MachineSource(DecodeSource(reader_->Source(i)), -1);
    return operands;
}

void ExpansionInfo::FinishMachineOperands(const MachineOperands& operands) {
    if (operands.slot >= 0)
        RecordOutputWrite(static_cast<uint32_t>(operands.slot), operands.value, operands.destination.word);
}

namespace {

int32_t LaneIdOpcode() {
    static const int32_t laneId = ILOpcodeTable::Lookup("lane_id");
    return laneId;
}

int32_t SignedExtractOpcode() {
    static const int32_t signedExtract = ILOpcodeTable::Lookup("ibit_extract");
    return signedExtract;
}

} // namespace

bool ClaimsMachineOnlyRow(uint32_t ilOpcode) {
    const auto op = static_cast<int32_t>(ilOpcode);
    return op == LaneIdOpcode() || op == SignedExtractOpcode() || FindMnemonicRow<kMachineOnly>(ilOpcode) != nullptr;
}

bool ExpansionInfo::ExpandMachineOnlyRow(uint32_t ilOpcode) {
    if (static_cast<int32_t>(ilOpcode) == LaneIdOpcode()) {
        // The lane's number: the lanes below it in a mask of every lane. The
        // front-end path has no lanes-below form (nor of mbcnt) yet.
        if (!machineMode_) RefuseNaming("lane_id on the front-end path");
        const MachineOperands operands = ReadMachineOperands(0);
        EmitLanesBelow(-1, operands.value, operands.destination.word, Immediate(~0u), Immediate(~0u),
                       operands.destination.clamp);
        FinishMachineOperands(operands);
        return true;
    }
    if (static_cast<int32_t>(ilOpcode) == SignedExtractOpcode()) {
        ExpandSignedBitExtract();
        return true;
    }
    const MachineOnlyRow* row = FindMnemonicRow<kMachineOnly>(ilOpcode);
    if (!row) return false;
    if (!machineMode_ || !FindOpcodeMeaning(row->machine)) NotSupported();
    const uint32_t count = reader_->SourceCount();
    if (count > 3) Malformed();
    const MachineOperands operands = ReadMachineOperands(count);
    EmitMachineOpcode(row->machine, -1, operands.value, operands.destination.word, operands.sources, count,
                      operands.destination.clamp);
    FinishMachineOperands(operands);
    return true;
}

void ExpansionInfo::ExpandSignedBitExtract() {
    // The field of width s0 & 31 at bit s1 & 31 of s2, sign-extended; where
    // it would reach past bit 31 the IL takes s2 shifted right arithmetically
    // by the offset, but the machine extract fills the bits above 31 with
    // zeros and takes the sign from the field's own top bit. Shifting the
    // value down first and extracting from bit 0 gives both: inside the dword
    // the field's bits are the value's, past it they are copies of the sign.
    constexpr uint32_t kShiftRightArithmetic = 559, kSignedExtract = 571;
    constexpr uint64_t kSameComponents = 0x03020100u;
    if (!machineMode_ || !FindOpcodeMeaning(kShiftRightArithmetic) || !FindOpcodeMeaning(kSignedExtract))
        NotSupported();
    const MachineOperands operands = ReadMachineOperands(3);
    const Source& width = operands.sources[0];
    const Source& offset = operands.sources[1];
    const Source& bits = operands.sources[2];
    VRegInfo* shifted = NewTempValue();
    const Source shift[2] = {bits, offset};
    EmitMachineOpcode(kShiftRightArithmetic, -1, shifted, operands.destination.word, shift, 2, false);
    const Source extract[3] = {ValueSource(shifted, kSameComponents), Immediate(0), width};
    EmitMachineOpcode(kSignedExtract, -1, operands.value, operands.destination.word, extract, 3,
                      operands.destination.clamp);
    FinishMachineOperands(operands);
}

} // namespace sc
