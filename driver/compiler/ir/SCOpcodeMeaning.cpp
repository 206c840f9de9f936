/*
 * Maps an opcode number to a mnemonic and a short description of what it computes, for the part of
 * the opcode range that kMeanings covers. FindOpcodeMeaning is the way in and searches the
 * constant table by number, so the table needs no set-up and shares no state with the property
 * rows. The text is where operand order is written down: 556 takes the shift count first and 559
 * the value first, although both are arithmetic shifts right, so exchanging one for the other
 * means swapping sources 0 and 1.
 */
#include "SCOpcodeMeaning.h"

#include <algorithm>
#include <iterator>

namespace sc {

namespace {

// Sorted by opcode.
constexpr SCOpcodeMeaning kMeanings[] = {
    {60, "s_and_b64", "and of two lane masks"},
    {67, "s_or_b64", "or of two lane masks"},
    {276, "internal",
     "division step: destinations new quotient, new remainder, difference, bit; sources quotient, remainder, divisor"},
    {291, "internal",
     "conditional branch: the condition on sources 0 and 1 (unsigned) picks the first successor, else the second"},
    {307, "internal", "combine: sources in slot order form one wider value"},
    {311, "internal", "phi: source N is the value from predecessor N"},
    {329, "s_add_i32", "scalar signed 32-bit add"},
    {330, "s_add_u32", "scalar unsigned 32-bit add"},
    {331, "internal", "scalar 64-bit add"},
    {338, "s_and_b32", "scalar 32-bit and"},
    {341, "s_ashr_i32", "scalar arithmetic shift right"},
    {351, "s_bfe_u32", "scalar unsigned bit-field extract: source 1 = offset + (width << 16)"},
    {384, "internal", "scalar compare-select, signed: (source 0 cc source 1) ? source 2 : source 3"},
    {386, "internal", "scalar compare-select, unsigned: (source 0 cc source 1) ? source 2 : source 3"},
    {400, "internal", "scalar signed 32-bit division"},
    {402, "internal", "scalar unsigned 32-bit division"},
    {410, "s_flbit_i32_b32", "scalar count of leading zero bits"},
    {431, "s_lshl_b32", "scalar 32-bit shift left"},
    {432, "s_lshl_b64", "scalar 64-bit shift left"},
    {433, "s_lshr_b32", "scalar 32-bit logical shift right"},
    {434, "s_lshr_b64", "scalar 64-bit logical shift right"},
    {435, "s_max_i32", "scalar signed maximum"},
    {441, "internal", "scalar signed 32-bit remainder"},
    {442, "internal", "scalar unsigned 32-bit remainder"},
    {447, "s_mov_b32", "scalar 32-bit move"},
    {448, "s_mov_b64", "scalar 64-bit move"},
    {451, "s_mul_hi_u32", "scalar unsigned multiply, high 32 bits"},
    {452, "s_mul_i32", "scalar 32-bit multiply, low 32 bits"},
    {453, "internal", "scalar 64-bit multiply"},
    {492, "s_sub_i32", "scalar signed 32-bit subtract"},
    {493, "s_sub_u32", "scalar unsigned 32-bit subtract"},
    {505, "s_xor_b32", "scalar 32-bit exclusive or"},
    {536, "v_addc_u32", "32-bit add with carry in (source 2) and optional carry out"},
    {537, "v_add_co_u32", "32-bit add with carry out in destination 1"},
    {538, "internal", "64-bit integer add, optional carry out"},
    {545, "v_add_u32", "32-bit integer add"},
    {553, "v_and_b32", "32-bit bitwise and"},
    {555, "v_ashrrev_i16", "16-bit arithmetic shift right, count first"},
    {556, "v_ashrrev_i32", "arithmetic shift right, count first"},
    {559, "v_ashr_i32", "arithmetic shift right, value first"},
    {604, "v_cmp_i32", "signed 32-bit integer compare into a lane mask, by condition code"},
    {609, "v_cndmask_b32", "select: source 2 ? source 1 : source 0"},
    {688, "internal", "16-bit signed scan from the high end"},
    {689, "v_ffbh_i32", "first bit differing from the sign, from the high end; -1 when none"},
    {690, "internal", "64-bit signed scan from the high end, 32-bit result"},
    {691, "internal", "16-bit unsigned scan from the high end"},
    {692, "v_ffbh_u32", "first set bit from the high end; -1 when none"},
    {693, "internal", "64-bit unsigned scan from the high end, 32-bit result"},
    {694, "internal", "16-bit scan from the low end"},
    {695, "v_ffbl_b32", "first set bit from the low end; -1 when none"},
    {696, "internal", "64-bit scan from the low end, 32-bit result"},
    {736, "v_lshlrev_b16", "16-bit shift left, count first"},
    {737, "v_lshlrev_b32", "shift left, count first"},
    {741, "v_lshl_b32", "shift left, value first"},
    {742, "v_lshl_b64", "64-bit shift left, value first"},
    {744, "v_lshrrev_b16", "16-bit logical shift right, count first"},
    {745, "v_lshrrev_b32", "logical shift right, count first"},
    {748, "v_lshr_b32", "logical shift right, value first"},
    {760, "v_mad_i16", "16-bit signed multiply-add"},
    {772, "v_mad_u16", "16-bit unsigned multiply-add"},
    {797, "v_med3_i32", "signed 32-bit median of three"},
    {799, "v_med3_u32", "unsigned 32-bit median of three"},
    {824, "v_mov_b32", "32-bit move"},
    {825, "internal", "64-bit move"},
    {836, "v_mul_hi_u32", "high 32 bits of the unsigned product"},
    {838, "v_mul_lo_u16", "16-bit signed multiply, low 16 bits"},
    {839, "v_mul_i32_i24", "24-bit signed multiply"},
    {844, "v_mul_lo_u32", "low 32 bits of the product"},
    {845, "v_mul_lo_u16", "16-bit unsigned multiply, low 16 bits"},
    {846, "v_mul_u32_u24", "24-bit unsigned multiply"},
    {847, "internal", "64-bit integer multiply"},
    {849, "v_not_b32", "32-bit bitwise not"},
    {855, "v_perm_b32",
     "byte permute: destination byte k = byte selector_k of source 1 (bytes 0-3) and source 0 (bytes 4-7)"},
    {863, "v_pk_ashrrev_i16", "packed 16-bit arithmetic shift right, count first"},
    {879, "v_pk_lshlrev_b16", "packed 16-bit shift left, count first"},
    {880, "v_pk_lshrrev_b16", "packed 16-bit logical shift right, count first"},
    {890, "internal", "packed signed 16-bit median of three"},
    {891, "internal", "packed unsigned 16-bit median of three"},
    {958, "v_subb_u32", "32-bit subtract with borrow in (source 2) and optional borrow out"},
    {959, "v_sub_co_u32", "32-bit subtract with borrow out in destination 1"},
    {960, "internal", "64-bit integer subtract, optional borrow out"},
};

} // namespace

// Returns the entry for exactly this opcode, or null when the table has none, which is an ordinary
// outcome: 310 and 61 have no entry, so callers must test the result. The pointer leads into a
// constant array that lasts as long as the program, so it may be kept and must not be freed.
// Search by number and not by mnemonic, because mnemonics repeat: 838 and 845 share one, and many
// entries just say "internal" and leave the meaning to the text.
const SCOpcodeMeaning* FindOpcodeMeaning(uint32_t opcode) {
    // Finds the first entry whose opcode is not below the one asked for, which works only while
    // kMeanings stays in ascending order. A new entry put in the wrong place can make itself or
    // its neighbours impossible to find, with no error raised. If an opcode were listed twice, the
    // earlier entry would be returned. The comparison takes an entry on the left and a bare number
    // on the right, so no dummy entry has to be built for the search.
    const auto* it = std::lower_bound(std::begin(kMeanings), std::end(kMeanings), opcode,
                                      [](const SCOpcodeMeaning& m, uint32_t op) { return m.opcode < op; });
    // The end test has to come first, since an opcode above 960 leaves the pointer past the last
    // entry, where it must not be read. The equality test then rejects a near miss: asking for 61
    // stops at the entry for 67, which is not a match, so the result is null.
    return it != std::end(kMeanings) && it->opcode == opcode ? it : nullptr;
}

} // namespace sc
