/*
 * Translates between option numbers and bit sets: which internal options a family has, at which
 * optimisation level each comes on, and what an external option bit changes. Requirement and
 * GlobalMask answer from their arguments alone, while ApplyExternalOption looks a bit up in
 * kExternalRows and edits the caller's set in place. None of the three calls another, and
 * ApplyExternalOption doesn't test the family, so a caller that wants unsupported options left out
 * has to apply GlobalMask itself. Option numbers must stay below kInternalOptionCount, because
 * std::bitset throws std::out_of_range from set and reset for a larger position.
 */
#include "OptionTables.h"

#include "ExternalOptions.h"

#include <initializer_list>

namespace sc {

namespace OptionTables {
namespace {

// Decides how an Effect's value is read: kSet and kClear take it as an internal option number,
// kIfConversion as a mode, and kNone ignores it. Every option that a kClear entry names has a
// Requirement of 0, 1 or 2, so these entries turn off things that a level can switch on.
enum EffectKind : uint8_t { kNone, kSet, kClear, kIfConversion };

struct Effect {
    EffectKind kind;
    // For example, {kClear, 30} clears bit 30, while {kIfConversion, 2} stores 2 as the mode and
    // touches no bit.
    uint16_t value;
};

// Ties one external bit to everything it does. The search stops at the first row with a matching
// bit, so an option with several effects needs them all in one row; a second row for the same bit
// would never be reached.
struct ExternalRow {
    SCOption bit;
    // Three slots fit the widest row, SCOption_MINIMIZE_MEMORY, which clears 31, 30 and 13.
    // Shorter rows are padded with {kNone, 0}.
    Effect effects[3];
};

// Options without an effect (the level bits 0-4, the test modes and the
// reserved range) have no row.
const ExternalRow kExternalRows[] = {
    {SCOption_KEL40_DISABLE_INDEXED_RESOURCE_TYPE_CHECK, {{kSet, 111}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL50_STORE_COALESCE_WORKAROUND_BUG452151, {{kSet, 119}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL40KEL50_VCCZ_CLOBBER_WORKAROUND_BUG457939, {{kSet, 109}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL50_FLAT_SCRATCH_OOB_WORKAROUND_BUG379895, {{kSet, 117}, {kNone, 0}, {kNone, 0}}},
    {SCOption_VZKT463396_RANGE_CHECK_FOR_VMEMOP, {{kSet, 127}, {kNone, 0}, {kNone, 0}}},
    {SCOption_VZKT463071_RANGE_CHECK_FOR_SMRD, {{kSet, 128}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL40_SGPR_TRAP_REGISTERS, {{kSet, 115}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL50_FORCE_FLAT_64, {{kSet, 123}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL60_VZKT523206_SMEM_RANGE_CHECK, {{kSet, 125}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL60_VZKT502672_SGPR_WRAP, {{kSet, 132}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL60_ENABLE_XNACK, {{kSet, 120}, {kNone, 0}, {kNone, 0}}},
    {SCOption_USE_BUFFER_FOR_HSA_GLOBAL, {{kSet, 25}, {kNone, 0}, {kNone, 0}}},
    {SCOption_DISABLE_SCRATCH_TO_ARRAY, {{kClear, 124}, {kNone, 0}, {kNone, 0}}},
    {SCOption_DGPU_SYSTEM_ATOMICS, {{kSet, 116}, {kNone, 0}, {kNone, 0}}},
    {SCOption_VGPR_FORWARDING_FOR_POWER, {{kSet, 133}, {kNone, 0}, {kNone, 0}}},
    {SCOption_MINIMIZE_VGPRS, {{kSet, 134}, {kNone, 0}, {kNone, 0}}},
    {SCOption_AGGRESSIVE_HOIST, {{kSet, 135}, {kNone, 0}, {kNone, 0}}},
    {SCOption_WAVE_PRIO_ON_STARTUP, {{kSet, 138}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL40_ENABLE_RESOURCE_TYPE_CHECK, {{kSet, 139}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL10_ARRAY_SAMPLE_FIXUP, {{kSet, 156}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL10_SAMPLEG_CUBEMAP_GRAD, {{kSet, 157}, {kNone, 0}, {kNone, 0}}},
    {SCOption_VS_PRESERVE_VERTEX_INPUTS, {{kSet, 154}, {kNone, 0}, {kNone, 0}}},
    {SCOption_NO_IF_CONVERSION, {{kIfConversion, 0}, {kNone, 0}, {kNone, 0}}},
    {SCOption_IF_CONVERSION_GUARANTEE, {{kIfConversion, 0}, {kNone, 0}, {kNone, 0}}},
    {SCOption_IF_CONVERSION_HEURISTIC, {{kIfConversion, 1}, {kNone, 0}, {kNone, 0}}},
    {SCOption_IF_CONVERSION_HEURISTIC_OGL, {{kIfConversion, 2}, {kNone, 0}, {kNone, 0}}},
    {SCOption_IF_CONVERSION_ALWAYS, {{kIfConversion, 3}, {kNone, 0}, {kNone, 0}}},
    {SCOption_TEST_MODE_0, {{kClear, 65}, {kNone, 0}, {kNone, 0}}},
    {SCOption_REMAP_INT_REG, {{kSet, 61}, {kNone, 0}, {kNone, 0}}},
    {SCOption_SCHEDULE_NO_REORDER, {{kClear, 30}, {kNone, 0}, {kNone, 0}}},
    {SCOption_SPLIT_INTO_SCALAR, {{kSet, 152}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL10_SCHED_NO_PRESPLIT, {{kClear, 155}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEEP_CALLS, {{kClear, 62}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL10_ERROR_ON_DOUBLE_MEMEXP, {{kSet, 162}, {kNone, 0}, {kNone, 0}}},
    {SCOption_USE_NONIEEE_OP, {{kSet, 23}, {kNone, 0}, {kNone, 0}}},
    {SCOption_IGNORE_FETCH_IN_CF, {{kSet, 69}, {kNone, 0}, {kNone, 0}}},
    {SCOption_IGNORE_CONSERVATIVE_DEPTH_CLAMP, {{kSet, 163}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL20_UAV_NONARRAY_FIXUP, {{kSet, 164}, {kNone, 0}, {kNone, 0}}},
    {SCOption_FETCH4_USE_DX9_RULE, {{kSet, 165}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL20_UAV_EXTENDED_CACHING, {{kSet, 166}, {kNone, 0}, {kNone, 0}}},
    {SCOption_USE_FMA_FOR_MAD, {{kSet, 22}, {kNone, 0}, {kNone, 0}}},
    {SCOption_FRACT_KEL20KEL30KEL40_BUG301460_WORKAROUND, {{kSet, 77}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL40_BYTE_SHORT_WRITE_WORKAROUND_BUG317611, {{kSet, 167}, {kNone, 0}, {kNone, 0}}},
    {SCOption_DONT_COMPLAIN_ABOUT_UNDCLD_RESOURCES, {{kSet, 78}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL40_SPI_NULL_WAVE_WORKAROUND_BUG335260, {{kSet, 168}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL40_ZEXP_BUG337892, {{kSet, 150}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL40_READLANE_SMRD_WORKAROUND_BUG343479, {{kSet, 114}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL40_ANISO_CONTROL_FILTERING, {{kSet, 148}, {kNone, 0}, {kNone, 0}}},
    {SCOption_IGNORE_UNBOUND_RESOURCE, {{kSet, 169}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL40_DS_OFFSET_FOLDING, {{kSet, 112}, {kNone, 0}, {kNone, 0}}},
    {SCOption_RELEASE_PATTERNS_MEMORY, {{kSet, 11}, {kNone, 0}, {kNone, 0}}},
    {SCOption_MINIMIZE_MEMORY, {{kClear, 31}, {kClear, 30}, {kClear, 13}}},
    {SCOption_KEL40_BARRIER_WORKAROUND_BUG405404, {{kSet, 110}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL40_IFORK_BACKJUMP_WORKAROUND_BUG368004, {{kSet, 113}, {kNone, 0}, {kNone, 0}}},
    {SCOption_DISABLE_PEEPHOLE_ON_SMALL_SHADERS, {{kSet, 37}, {kNone, 0}, {kNone, 0}}},
    {SCOption_USE_LEGACY_LOG_EXP, {{kSet, 58}, {kNone, 0}, {kNone, 0}}},
    {SCOption_FORCE_FRACT_RTZ, {{kSet, 57}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL40_GS_MAX_EMIT_VERTEX_CONTROL, {{kSet, 170}, {kNone, 0}, {kNone, 0}}},
    {SCOption_DISABLE_LOOP_UNROLLING, {{kClear, 24}, {kClear, 41}, {kNone, 0}}},
    {SCOption_KEL40_ENABLE_DYNAMIC_REFERENCED_CB, {{kSet, 171}, {kNone, 0}, {kNone, 0}}},
    {SCOption_VZKT484126_VINTERP_READLANE_DEPENDENCY, {{kSet, 172}, {kNone, 0}, {kNone, 0}}},
    {SCOption_SELECTIVE_INLINE, {{kSet, 63}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL40_FETCH4_DX9_NO_OUTPUT_SWIZZLE, {{kSet, 173}, {kNone, 0}, {kNone, 0}}},
    {SCOption_VZKT507363_SGPR_COUNTER_SRC1_FORWARDING, {{kSet, 126}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL40_USE_MUBUF_FOR_RAW_BUFFERS, {{kSet, 174}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL50_LDSMEM_FENCE_CHICKEN_BIT, {{kSet, 118}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ENABLE_INTEGER_EXCEPTION_FOR_DIVIDE, {{kSet, 106}, {kNone, 0}, {kNone, 0}}},
    {SCOption_CAN_REMOVE_F32_F16_F32, {{kSet, 105}, {kNone, 0}, {kNone, 0}}},
    {SCOption_SAMPLEC_FULL_DMASK, {{kSet, 79}, {kNone, 0}, {kNone, 0}}},
    {SCOption_AVOID_LDS_BANK_CONFLICT_ONCHIP_GS, {{kSet, 80}, {kNone, 0}, {kNone, 0}}},
    {SCOption_AVOID_LDS_BANK_CONFLICT_ONCHIP_TESS, {{kSet, 81}, {kNone, 0}, {kNone, 0}}},
    {SCOption_EARLY_WQM_DISABLE, {{kSet, 82}, {kNone, 0}, {kNone, 0}}},
    {SCOption_UNDEF_ZERO, {{kSet, 21}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL60_DISABLE_REGISTER_PACKING, {{kClear, 38}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL60_DISABLE_PACKED_MATH, {{kClear, 131}, {kNone, 0}, {kNone, 0}}},
    {SCOption_LIVENESS_BASED_INSTRUCTION_SCHEDULING, {{kSet, 108}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ALLOW_RE_Z, {{kSet, 56}, {kNone, 0}, {kNone, 0}}},
    {SCOption_DISABLE_MERGE_MEMORY, {{kClear, 32}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL60_FLUSH_F16_DENORMS, {{kClear, 104}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL40_ENABLE_CALL_STACK, {{kSet, 0}, {kNone, 0}, {kNone, 0}}},
    {SCOption_LATE_POSITION_EXPORT, {{kSet, 55}, {kNone, 0}, {kNone, 0}}},
    {SCOption_HS_OFFCHIP_COPY_INTERLEAVE, {{kSet, 83}, {kNone, 0}, {kNone, 0}}},
    {SCOption_HS_OFFCHIP_COPY_BY_ELEMENT, {{kSet, 84}, {kNone, 0}, {kNone, 0}}},
    {SCOption_HS_OFFCHIP_COPY_BY_MULTI_ELEMENTS, {{kSet, 85}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL60_EXPORT_D16, {{kSet, 149}, {kNone, 0}, {kNone, 0}}},
    {SCOption_POST_RA_INSTRUCTION_SCHEDULING, {{kSet, 129}, {kSet, 1}, {kNone, 0}}},
    {SCOption_HS_OFFCHIP_COPY_FULL_WAVE, {{kSet, 86}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL60_RELAXED_MULTIPLY_ZERO, {{kSet, 121}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL60_DISABLE_INPUTOUTPUT_D16_PACKING, {{kSet, 175}, {kNone, 0}, {kNone, 0}}},
    {SCOption_HS_OFFCHIP_COPY_ALL_AT_END, {{kSet, 87}, {kNone, 0}, {kNone, 0}}},
    {SCOption_HS_NO_PASS_THROUGH_OGL, {{kSet, 88}, {kNone, 0}, {kNone, 0}}},
    {SCOption_SCHEDULE_EXPORTS, {{kSet, 54}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ENABLE_REFACTORING, {{kSet, 89}, {kNone, 0}, {kNone, 0}}},
    {SCOption_UNPATCHABLE_EXPORTS, {{kSet, 90}, {kNone, 0}, {kNone, 0}}},
    {SCOption_HSA_WAITCNT_AFTER_RELEASE, {{kSet, 8}, {kNone, 0}, {kNone, 0}}},
    {SCOption_SUPPRESS_PIREDUCE_F16, {{kSet, 176}, {kNone, 0}, {kNone, 0}}},
    {SCOption_SUPPRESS_PIREDUCE_F32, {{kSet, 177}, {kNone, 0}, {kNone, 0}}},
    {SCOption_DISPATCH_DRAW, {{kSet, 60}, {kNone, 0}, {kNone, 0}}},
    {SCOption_HS_ICP_NUM_BY_USER_DATA, {{kSet, 180}, {kNone, 0}, {kNone, 0}}},
    {SCOption_GDS_UNIFIED_MEMORY_AND_COUNTER_RANGE, {{kSet, 92}, {kNone, 0}, {kNone, 0}}},
    {SCOption_VZKT460287_FILL_SIMD_WITH_VGPRS, {{kSet, 182}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO4_ENABLE_F16_OVERFLOW_CLAMP, {{kSet, 107}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO4_SPLIT_USER_DATA_SGPRS, {{kSet, 183}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO4_TRANSFORM_FOR_POPS, {{kSet, 184}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEEP_F32_DENORMS, {{kSet, 103}, {kNone, 0}, {kNone, 0}}},
    {SCOption_FLUSH_F64_DENORMS, {{kClear, 102}, {kNone, 0}, {kNone, 0}}},
    {SCOption_AGGRESSIVE_REMAT, {{kSet, 47}, {kNone, 0}, {kNone, 0}}},
    {SCOption_USE_GROUPS_FOR_LATENCY_SCHEDULING, {{kSet, 137}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO4_DS_OPTIMIZE_DATA_FETCH, {{kSet, 185}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO4_LS_VGPR_RESTORE_WORKAROUND_BUGPESVOGX90_1415, {{kSet, 186}, {kNone, 0}, {kNone, 0}}},
    {SCOption_SUPPRESS_DUMMY_PARAMETER_EXPORT, {{kSet, 187}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO4_EXPERIMENTAL_USE_MORE_D16, {{kSet, 144}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO4_PESVOGX90_1441_1D_DEPTH_TEXTURES, {{kSet, 145}, {kNone, 0}, {kNone, 0}}},
    {SCOption_KEL60_UNSAFE_CONVERT_TO_F16, {{kSet, 143}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO4_UNSAFE_MAD_MIX, {{kSet, 146}, {kNone, 0}, {kNone, 0}}},
    {SCOption_MEMORY_FOR_ARDIVEN, {{kSet, 140}, {kNone, 0}, {kNone, 0}}},
    {SCOption_USE_F16FMA_FOR_F16MAD, {{kSet, 188}, {kNone, 0}, {kNone, 0}}},
    {SCOption_DISABLE_IMAGE_MIP_ZERO_OPTIMIZATION, {{kSet, 48}, {kNone, 0}, {kNone, 0}}},
    {SCOption_HS_REMOVE_TESS_FACTOR_WRITES, {{kSet, 94}, {kNone, 0}, {kNone, 0}}},
    {SCOption_GRA_COALESCE_REG_WAVE_LIMIT, {{kSet, 189}, {kNone, 0}, {kNone, 0}}},
    {SCOption_SKIP_BOUNDS_CHECK_FOR_IDIV_AND_F16LN, {{kSet, 190}, {kNone, 0}, {kNone, 0}}},
    {SCOption_COMPUTE_MIN_MAX_EXECUTION_PATHS, {{kSet, 49}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ADD_S_CBRANCH_EXECZ_AT_SHADER_START_TO_SUPPORT_ICACHE_PREFETCH, {{kSet, 52}, {kNone, 0}, {kNone, 0}}},
    {SCOption_REASSOCIATE_AGGRESSIVELY, {{kSet, 191}, {kNone, 0}, {kNone, 0}}},
    {SCOption_HS_OFFCHIP_SKIP_DATA_COPYING_FOR_CULLED_PATCHES, {{kSet, 95}, {kNone, 0}, {kNone, 0}}},
    {SCOption_SIMPLIFY_DS_USING_KNOWN_PATCH_INFO, {{kSet, 96}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO4_PESVOGX90_1641_CACHE_LINE_STRADDLING_BUG, {{kSet, 192}, {kNone, 0}, {kNone, 0}}},
    {SCOption_USE_ID_INPUTS_FROM_FETCH_SHADER, {{kSet, 97}, {kNone, 0}, {kNone, 0}}},
    {SCOption_DONT_SCHEDULE_ACROSS_BARRIERS, {{kSet, 53}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO4_SET_OUT_OF_BOUND_VIEWPORT_INDEX_ZERO, {{kSet, 193}, {kNone, 0}, {kNone, 0}}},
    {SCOption_METAL_PRECISE_FLOAT_RECIPROCAL_SQRT, {{kSet, 98}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO4_DISABLE_D16_HI, {{kSet, 147}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO4_ADD_SCRATCH_BOUNDS_CHECK, {{kSet, 194}, {kNone, 0}, {kNone, 0}}},
    {SCOption_COMBINE_BUFFER_AND_CVT, {{kSet, 196}, {kNone, 0}, {kNone, 0}}},
    {SCOption_PBQP_REGISTER_ALLOCATION, {{kSet, 50}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO4_PESVOGX90_864_IMAGE_GATHER_H_PCK_WORKAROUND, {{kSet, 197}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO31_PESVO___IMAGE_STORE_D16_WORKAROUND, {{kSet, 198}, {kNone, 0}, {kNone, 0}}},
    {SCOption_CLAUSE_DISREGARDING_COORDS, {{kSet, 199}, {kNone, 0}, {kNone, 0}}},
    {SCOption_EMBED_IMMEDIATE_CONST_ARRAYS, {{kSet, 200}, {kNone, 0}, {kNone, 0}}},
    {SCOption_SEPARATE_LDS_INSTRUCTIONS, {{kSet, 201}, {kSet, 202}, {kNone, 0}}},
    {SCOption_MIN_MAX_DENORM_WORKAROUND, {{kSet, 202}, {kNone, 0}, {kNone, 0}}},
    {SCOption_USE_GETPC_FOR_HIGH_32_BITS_OF_32_BIT_POINTER, {{kSet, 203}, {kNone, 0}, {kNone, 0}}},
    {SCOption_REPACK_FETCH_INPUTS_BY_FOUR, {{kSet, 204}, {kNone, 0}, {kNone, 0}}},
    {SCOption_HS_IDENTIFY_PASS_THROUGH, {{kSet, 99}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ENABLE_LATENCY2, {{kSet, 207}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO3_PESVOGX80_444_IMAGE_GATHER4_WORKAROUND, {{kSet, 208}, {kNone, 0}, {kNone, 0}}},
    {SCOption_ARDO4_PESVOGX90_1552_IMAGE_GATHER4_WORKAROUND, {{kSet, 209}, {kNone, 0}, {kNone, 0}}},
    {SCOption_SPLIT_IFS, {{kSet, 100}, {kNone, 0}, {kNone, 0}}},
};

// Adds scattered numbers to what the set already holds. Nothing is cleared, so calls can come in
// any order and a repeated number does no harm.
void SetAll(OptionSet& set, std::initializer_list<uint32_t> options) {
    for (uint32_t option : options) set.set(option);
}

// Both ends are included: SetRange(mask, 110, 121) sets twelve bits and leaves 109 and 122 alone.
// If first is greater than last, nothing is set.
void SetRange(OptionSet& set, uint32_t first, uint32_t last) {
    for (uint32_t option = first; option <= last; ++option) set.set(option);
}

} // namespace

// The result is a threshold to compare with the optimisation level: 0 means on at every level, and
// kNeverByDefault, being 3, lies above the highest one. The family matters for option 174 alone.
// An option outside 26 to 36 stays off by default until it is given a case here.
uint8_t Requirement(uint32_t option, uint32_t family) {
    switch (option) {
    case 19:
    case 40:
    case 43:
    case 44:
    case 46:
    case 62:
    case 64:
    case 66:
    case 67:
    case 72:
    case 73:
    case 76:
    case 91:
    case 101:
    case 102:
    case 104: return 0;
    // In family 1 this stays off unless something sets it, as the row of
    // SCOption_KEL40_USE_MUBUF_FOR_RAW_BUFFERS does; for other families it is a default at every
    // level.
    case 174: return family == 1 ? kNeverByDefault : 0;
    case 178:
        // The direct path (IL expanded straight into machine IR) is the
        // default; a compile that wants the front-end path clears it.
        return 0;
    // Off at level 0, on from level 1. ApplyExternalOption can take 65 away again through
    // SCOption_TEST_MODE_0.
    case 65:
    case 70:
    case 71: return 1;
    // On by default only at level 2, together with 26 to 36 in the default branch. Some of these
    // can be cleared from outside, such as 24 and 41, which SCOption_DISABLE_LOOP_UNROLLING clears
    // as a pair.
    case 2:
    case 3:
    case 10:
    case 12:
    case 13:
    case 14:
    case 17:
    case 18:
    case 24:
    case 38:
    case 39:
    case 41:
    case 42:
    case 45:
    case 51:
    case 68:
    case 124:
    case 130:
    case 131:
    case 142:
    case 151:
    case 153:
    case 155:
    case 159:
    case 160:
    case 161:
    case 189: return 2;
    // Options 26 to 36 are an unbroken run, so they are tested as a range with both ends included:
    // 26 and 36 give 2, while 25 and 37 give 3. Numbers beyond the last option also give 3 rather
    // than failing.
    default: return option >= 26 && option <= 36 ? 2 : kNeverByDefault;
    }
}

// Starts from an empty set, adds the ranges common to every family and then the extras of one
// family. Supported doesn't mean on, since the default levels in Requirement play no part here.
// Options 101, 151, 153, 154 and 166 are in no range and no case, so their bits are clear for
// every family.
OptionSet GlobalMask(uint32_t family) {
    OptionSet mask;
    // The gaps between these ranges matter as much as the ranges. For instance, 109 is skipped
    // because only families 1 to 6 get it below; closing the gap would mark it as supported
    // everywhere, since the cases can add bits but not remove them.
    SetRange(mask, 0, 100);
    SetRange(mask, 102, 108);
    SetRange(mask, 110, 121);
    SetRange(mask, 123, 130);
    SetRange(mask, 134, 140);
    SetAll(mask, {145, 148, 149, 150, 152});
    SetRange(mask, 155, 165);
    SetRange(mask, 167, 181);
    SetRange(mask, 187, 192);
    SetRange(mask, 194, 196);
    SetRange(mask, 199, 207);
    switch (family) {
    case 1: SetAll(mask, {109, 182}); break;
    case 2: SetAll(mask, {109, 133, 182}); break;
    case 3: SetAll(mask, {109, 133}); break;
    // The one difference from family 5 is 132, which no other case adds.
    case 4: SetAll(mask, {109, 122, 131, 132, 133, 143, 208}); break;
    case 5: SetAll(mask, {109, 122, 131, 133, 143, 208}); break;
    // Family 5's list plus 198, which no other family gets.
    case 6: SetAll(mask, {109, 122, 131, 133, 143, 198, 208}); break;
    case 7:
        // Unlike families 1 to 6, this one lacks 109. It alone gets 146, 147, 186, 193, 197 and
        // 209.
        SetAll(mask, {122, 131, 133, 146, 147, 193, 197, 209});
        SetRange(mask, 141, 144);
        SetRange(mask, 183, 186);
        break;
    case 10:
    case 11:
        SetAll(mask, {122, 131, 133});
        SetRange(mask, 141, 144);
        // Ends at 185, one short of family 7's range, so 186 stays clear for both of these
        // families.
        SetRange(mask, 183, 185);
        break;
    // Other numbers, such as 0, 8 or 9, are accepted and get the common bits alone.
    default: break;
    }
    return mask;
}

// Handles one external bit per call with a linear search; a bit without a row changes nothing and
// reports nothing. No internal option is set by one row and cleared by another, so the order of
// calls can't change the resulting set. It can change ifConversionMode, where the last matching
// call wins.
void ApplyExternalOption(uint32_t bit, OptionSet& set, int32_t& ifConversionMode) {
    for (const ExternalRow& row : kExternalRows) {
        if (row.bit != bit) continue;
        // All three slots are visited, so one option can change several bits:
        // SCOption_POST_RA_INSTRUCTION_SCHEDULING sets 129, then 1, and its last slot does
        // nothing.
        for (const Effect& effect : row.effects) {
            switch (effect.kind) {
            case kSet: set.set(effect.value); break;
            case kClear: set.reset(effect.value); break;
            // The table holds modes 0 to 3. No other effect writes the mode, so the caller must
            // give it a starting value for the case where no such bit is applied.
            case kIfConversion: ifConversionMode = effect.value; break;
            case kNone: break;
            }
        }
        return;
    }
}

} // namespace OptionTables

} // namespace sc
