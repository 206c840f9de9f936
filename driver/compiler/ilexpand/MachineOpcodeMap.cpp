#include "MachineOpcodeMap.h"

#include "ir/SCOpcodeMeaning.h"

namespace sc {

namespace {

struct Row {
    int32_t frontEnd;
    int32_t machine;
    // Compares: the condition code (1 equal, 2 not equal, 3 greater, 4
    // greater or equal, 5 less, 7 ordered and not equal); 0 for other opcodes.
    uint32_t condition = 0;
    int32_t alternate = -1;
};

// Only rows whose machine opcode has a meaning: an opcode nobody has named
// is never emitted.
constexpr Row kRows[] = {
    {17, 540}, // IrAddFloat -> v_add_f32
    {18, 840}, // IrMulFloat -> v_mul_legacy_f32
    {19, 766}, // IrMulAddFloat -> v_mad_legacy_f32
    {20, 698}, // IrFloorFloat -> v_floor_f32
    {21, 705}, // IrFractFloat -> the fraction, expanded late
    // The legacy minimum and maximum where the target has them; elsewhere
    // the IEEE forms stand in.
    {22, 784, 0, 788}, // IrMaxFloat -> v_max_f32, or v_max_legacy_f32
    {23, 807, 0, 811}, // IrMinFloat -> v_min_f32, or v_min_legacy_f32
    {24, 972}, // IrTruncFloat -> v_trunc_f32
    {25, 616}, // IrCube -> the four cube-map results, split early
    {40, 824}, // IrMovFloat -> v_mov_b32
    {44, 686}, // IrExp -> v_exp_f32
    {45, 698}, // IrFloor -> v_floor_f32
    {47, 732}, // IrLogClamp -> the log whose zero input gives the most negative finite value
    {48, 734}, // IrLogIEEE -> v_log_f32
    {56, 915}, // IrRecipClamp -> the reciprocal clamped to the finite range
    {57, 921}, // IrRecipFF -> the reciprocal that gives 0 for a zero input
    {58, 918}, // IrRecipIEEE -> v_rcp_f32
    {59, 928}, // IrRecipSqrtClamp -> the reciprocal square root clamped to the finite range
    {60, 933}, // IrRecipSqrtFF -> the reciprocal square root that gives 0 for a zero input
    {61, 931}, // IrRecipSqrtIEEE -> v_rsq_f32
    {62, 948}, // IrSqrt -> v_sqrt_f32
    {51, 660}, // IrDiv -> the single division, expanded early
    {52, 658}, // IrDivClamp -> the division with the reciprocal held finite
    {53, 662}, // IrDivFF -> the division whose zero divisor gives 0
    {64, 946}, // IrSin -> the sine in radians, expanded early
    {66, 615}, // IrCos -> the cosine in radians, expanded early
    {63, 950}, // IrSqrtIEEE -> the correctly rounded square root, expanded late
    {131, 784}, // IrMaxDx10 -> v_max_f32
    {132, 807}, // IrMinDx10 -> v_min_f32
    {140, 553}, // IrAndInt -> v_and_b32
    {141, 851}, // IrOrInt -> v_or_b32
    {142, 998}, // IrXorInt -> v_xor_b32
    {130, 832}, // IrMulIEEE -> v_mul_f32
    {209, 758}, // IrMulAddIEEE -> v_mad_f32
    // The legacy compares give 1.0 where the relation holds and 0.0 where it
    // does not (the compare, then an and with the bits of 1.0).
    {35, 601, 1}, // IrSetEFloat -> v_cmp_f32, equal
    {36, 601, 3}, // IrSetGTFloat -> v_cmp_f32, greater
    {37, 601, 4}, // IrSetGEFloat -> v_cmp_f32, greater or equal
    {38, 601, 2}, // IrSetNEFloat -> v_cmp_f32, not equal
    {133, 601, 1}, // IrSetE_Dx10 -> v_cmp_f32, equal
    {134, 601, 3}, // IrSetGTDx10 -> v_cmp_f32, greater
    {135, 601, 4}, // IrSetGE_Dx10 -> v_cmp_f32, greater or equal
    {136, 601, 2}, // IrSetNE_Dx10 -> v_cmp_f32, not equal
    {137, 581}, // IrCeil -> v_ceil_f32
    {138, 926}, // IrRoundNearestEven -> v_rndne_f32
    {143, 849}, // IrNotInt -> v_not_b32
    {144, 543}, // IrAddInt -> v_add_i32
    {145, 543}, // IrAddUInt -> v_add_i32: the same bits
    {146, 787}, // IrMaxInt -> v_max_i32
    {147, 810}, // IrMinInt -> v_min_i32
    {148, 790}, // IrMaxUInt -> v_max_u32
    {149, 813}, // IrMinUInt -> v_min_u32
    {150, 964}, // IrSubInt -> v_sub_i32
    {151, 964}, // IrSubUInt -> v_sub_i32: the same bits
    {152, 604, 1}, // IrSetEInt -> v_cmp_i32, equal
    {153, 604, 3}, // IrSetGTInt -> v_cmp_i32, greater
    {154, 604, 4}, // IrSetGEInt -> v_cmp_i32, greater or equal
    {155, 607, 3}, // IrSetGTUint -> v_cmp_u32, greater
    {156, 607, 4}, // IrSetGEUint -> v_cmp_u32, greater or equal
    {157, 604, 2}, // IrSetNEInt -> v_cmp_i32, not equal
    {381, 602, 1}, // IrSetE64 -> v_cmp_f64, equal
    {382, 602, 2}, // IrSetNE64 -> v_cmp_f64, not equal
    {383, 602, 3}, // IrSetGT64 -> v_cmp_f64, greater
    {384, 602, 4}, // IrSetGE64 -> v_cmp_f64, greater or equal
    {983, 602, 7}, // IrSetLG_64 -> v_cmp_f64, ordered and not equal
    {441, 605, 1}, // IrI64EqInt -> v_cmp_i64, equal
    {442, 605, 4}, // IrI64GeInt -> v_cmp_i64, greater or equal
    {443, 605, 5}, // IrI64LtInt -> v_cmp_i64, less
    {444, 605, 2}, // IrI64NeInt -> v_cmp_i64, not equal
    {451, 608, 4}, // IrU64GeInt -> v_cmp_u64, greater or equal
    {452, 608, 5}, // IrU64LtInt -> v_cmp_u64, less
    // The shifts take the amount's low five bits; the late stage reverses
    // their operands where the generation has only the reversed forms.
    {194, 748}, // IrLshrInt -> v_lshr_b32
    {195, 741}, // IrLshlInt -> v_lshl_b32
    {196, 844}, // IrMulLowInt -> v_mul_lo_u32
    {173, 844}, // IrMulLowUInt -> v_mul_lo_u32
    {667, 679}, // IrDivU32 -> the unsigned division, expanded first
    {182, 572}, // IrBitExtractUint -> v_bfe_u32: value, offset, width
    {170, 567}, // IrCountbitsInt -> v_bcnt_u32_b32, its count added to 0
    {428, 701}, // IrFMA -> v_fma_f32
    {431, 839}, // IrMulInt24 -> v_mul_i32_i24: the low 24 bits of each, signed
    {432, 761}, // IrMulAddInt24 -> v_mad_i32_i24: that product plus source 2
    {186, 573}, // IrBitInsertUint -> v_bfi_b32: source 1 where the mask (source 0) is set, else source 2
    {362, 846}, // IrMulUint24 -> v_mul_u32_u24: the low 24 bits of each, unsigned
    {363, 773}, // IrMulAddUint24 -> v_mad_u32_u24: that product plus source 2
    // Conversions; float to integer truncates, saturates and gives 0 for NaN.
    {188, 639}, // IrF2Int -> v_cvt_i32_f32
    {191, 626}, // IrInt2F -> v_cvt_f32_i32
    {192, 627}, // IrUInt2F -> v_cvt_f32_u32
    {244, 655}, // IrF2UInt -> v_cvt_u32_f32
    {204, 621}, // IrFlt32ToFlt16 -> v_cvt_f16_f32: the half in the low 16 bits
};

// Every front-end opcode's row with its opcodes' meanings looked up once:
// the expansion asks for each instruction it emits, and walking the rows and
// searching the meanings cost more than building the instruction.
struct Resolved {
    bool listed = false;
    uint32_t condition = 0;
    int32_t machine = -1;
    int32_t alternate = -1;
};

constexpr int32_t kLargestFrontEnd = [] {
    int32_t largest = 0;
    for (const Row& row : kRows) largest = row.frontEnd > largest ? row.frontEnd : largest;
    return largest;
}();

struct ResolvedRows {
    Resolved rows[kLargestFrontEnd + 1];

    ResolvedRows() {
        // The first row of an opcode is its row.
        for (const Row& row : kRows) {
            Resolved& resolved = rows[row.frontEnd];
            if (resolved.listed) continue;
            resolved.listed = true;
            resolved.condition = row.condition;
            resolved.machine = FindOpcodeMeaning(static_cast<uint32_t>(row.machine)) ? row.machine : -1;
            resolved.alternate =
                row.alternate >= 0 && FindOpcodeMeaning(static_cast<uint32_t>(row.alternate)) ? row.alternate : -1;
        }
    }
};

const Resolved* ResolvedRow(int32_t frontEndOpcode) {
    static const ResolvedRows resolved;
    if (frontEndOpcode < 0 || frontEndOpcode > kLargestFrontEnd) return nullptr;
    const Resolved& row = resolved.rows[frontEndOpcode];
    return row.listed ? &row : nullptr;
}

} // namespace

int32_t MachineOpcodeOf(int32_t frontEndOpcode, uint32_t* condition) {
    const Resolved* row = ResolvedRow(frontEndOpcode);
    if (!row) return -1;
    if (condition) *condition = row->condition;
    return row->machine;
}

bool GivesFloatTruth(int32_t frontEndOpcode) { return frontEndOpcode >= 35 && frontEndOpcode <= 38; }

int32_t AlternateMachineOpcodeOf(int32_t frontEndOpcode) {
    const Resolved* row = ResolvedRow(frontEndOpcode);
    return row ? row->alternate : -1;
}

SignBitMove SignBitMoveOf(bool negate, bool absolute) {
    constexpr uint32_t kAnd = 553, kOr = 851, kXor = 998, kSignBit = 0x80000000u;
    if (!absolute) return {kXor, kSignBit};
    return negate ? SignBitMove{kOr, kSignBit} : SignBitMove{kAnd, ~kSignBit};
}

} // namespace sc
