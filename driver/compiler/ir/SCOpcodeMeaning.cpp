#include "SCOpcodeMeaning.h"

#include <algorithm>
#include <iterator>

namespace sc {

namespace {

// Sorted by opcode.
constexpr SCOpcodeMeaning kMeanings[] = {
    {307, "internal", "combine: sources in slot order form one wider value"},
    {536, "v_addc_u32", "32-bit add with carry in (source 2) and optional carry out"},
    {537, "v_add_co_u32", "32-bit add with carry out in destination 1"},
    {538, "internal", "64-bit integer add, optional carry out"},
    {545, "v_add_u32", "32-bit integer add"},
    {556, "v_ashrrev_i32", "arithmetic shift right, count first"},
    {559, "v_ashr_i32", "arithmetic shift right, value first"},
    {737, "v_lshlrev_b32", "shift left, count first"},
    {741, "v_lshl_b32", "shift left, value first"},
    {742, "v_lshl_b64", "64-bit shift left, value first"},
    {745, "v_lshrrev_b32", "logical shift right, count first"},
    {748, "v_lshr_b32", "logical shift right, value first"},
    {760, "v_mad_i16", "16-bit signed multiply-add"},
    {772, "v_mad_u16", "16-bit unsigned multiply-add"},
    {824, "v_mov_b32", "32-bit move"},
    {825, "internal", "64-bit move"},
    {836, "v_mul_hi_u32", "high 32 bits of the unsigned product"},
    {838, "v_mul_lo_u16", "16-bit signed multiply, low 16 bits"},
    {839, "v_mul_i32_i24", "24-bit signed multiply"},
    {844, "v_mul_lo_u32", "low 32 bits of the product"},
    {845, "v_mul_lo_u16", "16-bit unsigned multiply, low 16 bits"},
    {846, "v_mul_u32_u24", "24-bit unsigned multiply"},
    {847, "internal", "64-bit integer multiply"},
    {958, "v_subb_u32", "32-bit subtract with borrow in (source 2) and optional borrow out"},
    {959, "v_sub_co_u32", "32-bit subtract with borrow out in destination 1"},
    {960, "internal", "64-bit integer subtract, optional borrow out"},
};

} // namespace

const SCOpcodeMeaning* FindOpcodeMeaning(uint32_t opcode) {
    const auto* it = std::lower_bound(std::begin(kMeanings), std::end(kMeanings), opcode,
                                      [](const SCOpcodeMeaning& m, uint32_t op) { return m.opcode < op; });
    return it != std::end(kMeanings) && it->opcode == opcode ? it : nullptr;
}

} // namespace sc
