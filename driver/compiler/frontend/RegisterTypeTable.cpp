/*
 * Holds the fixed properties of the front end's register types and answers two questions about
 * them: what a type number stands for, and which number a name has. The row position is the type
 * number, so both lookups depend on the order of one constant array. Value linking reads it by
 * number, through the flag test and the index class, to decide whether a copy may be propagated or
 * a result numbered. Phi insertion goes the other way and looks up two types by name. Nothing here
 * changes at run time, so no setup call is needed before a lookup.
 */
#include "RegisterTypeTable.h"

namespace sc {

namespace {

// Columns are name, flag bits, index class and register class. Positions are part of the contract:
// the SSA code hard-codes type 0 for "R", so inserting or moving a row renumbers every type after
// it. The initializers fill rows 0 to 126 exactly; were one dropped without lowering kRowCount,
// the last row would be zero-filled with a null name, which Find would dereference. Flags combine:
// 0x201 for "R" contains 0x1, so it is renameable, while 0x2d0 for "C" contains 0x40, so a copy
// from it is not propagated.
const RegisterTypeRow kRows[RegisterTypeTable::kRowCount] = {
    {"R", 0x201, 0, RegisterClass::kTempValue},
    {"Rt", 0x201, 0, RegisterClass::kTempValue},
    {"C", 0x2d0, 0, RegisterClass::kFixedValue},
    {"B", 0x40, 0, RegisterClass::kFixedValue},
    {"I", 0x40, 0, RegisterClass::kFixedValue},
    {"SLOT", 0x802, 0, RegisterClass::kResource},
    {"EP", 0x2, 0, RegisterClass::kExportValue},
    {"ES", 0x2, 0, RegisterClass::kExportValue},
    {"EZ", 0x2, 0, RegisterClass::kExportValue},
    {"EZS", 0x2, 0, RegisterClass::kExportValue},
    {"EC", 0x2, 0, RegisterClass::kExportValue},
    {"EM", 0x2, 0, RegisterClass::kExportValue},
    {"F", 0x40, 0, RegisterClass::kFixedValue},
    {"K", 0x2c0, 0, RegisterClass::kFixedValue},
    {"KI", 0x2c0, 0, RegisterClass::kFixedValue},
    {"KB", 0xc0, 0, RegisterClass::kFixedValue},
    {"BARY_HOS", 0x101, 0, RegisterClass::kStandardIndex},
    {"PRIM", 0x101, 0, RegisterClass::kPrimitiveIndex},
    {"QUAD", 0x101, 0, RegisterClass::kStandardIndex},
    {"P", 0x201, 0, RegisterClass::kPhysical},
    {"AP", 0x103, 0, RegisterClass::kInterpolator},
    {"AV", 0x101, 0, RegisterClass::kInterpolator},
    {"PARAM", 0x3, 0, RegisterClass::kInterpolator},
    {"IN", 0xb03, 0, RegisterClass::kInterpolator},
    {"INTEX", 0xb03, 0, RegisterClass::kInterpolator},
    {"INC0", 0x703, 0, RegisterClass::kInterpolator},
    {"INC1", 0x703, 0, RegisterClass::kInterpolator},
    {"INFOG", 0x903, 0, RegisterClass::kInterpolator},
    {"INS", 0x103, 0, RegisterClass::kInterpolator},
    {"V", 0x1, 0, RegisterClass::kTempValue},
    {"FACE", 0x301, 0, RegisterClass::kInterpolator},
    {"SPRITE", 0x301, 0, RegisterClass::kInterpolator},
    {"LOD", 0x0, 0, RegisterClass::kResource},
    {"GRAD", 0x0, 0, RegisterClass::kResource},
    {"SI", 0x1, 0, RegisterClass::kStandardIndex},
    {"A", 0x0, 0, RegisterClass::kResource},
    {"KN", 0x0, 0, RegisterClass::kResource},
    {"MFN", 0x0, 0, RegisterClass::kResource},
    {"WP", 0x301, 0, RegisterClass::kInterpolator},
    {"PRIMC", 0x301, 0, RegisterClass::kInterpolator},
    {"PRIMT", 0x301, 0, RegisterClass::kInterpolator},
    {"PIVO", 0xb03, 0, RegisterClass::kInterpolator},
    {"SA", 0x1, 0, RegisterClass::kTempValue},
    {"CBI", 0x2c0, 0x0402, RegisterClass::kAddrIndexedSet},
    {"LOOP", 0x80, 0x0301, RegisterClass::kLoopRegister},
    {"CLI", 0x2c0, 0x0401, RegisterClass::kLoopIndexedConstSet},
    {"VLI", 0x300, 0x0201, RegisterClass::kLoopIndexedInputSet},
    {"OLI", 0x2, 0x0101, RegisterClass::kLoopIndexedOutputSet},
    {"MEM", 0x0, 0, RegisterClass::kExportSlot},
    {"IC_RSC", 0x0, 0, RegisterClass::kResource},
    {"P_RSC", 0x0, 0, RegisterClass::kResource},
    {"TXK", 0x0, 0, RegisterClass::kResource},
    {"U", 0x40, 0, RegisterClass::kFixedValue},
    {"ENC", 0xc0, 0, RegisterClass::kFixedValue},
    {"FP", 0x2c0, 0, RegisterClass::kFixedValue},
    {"PRED", 0x0, 0, RegisterClass::kResource},
    {"Mix", 0x0, 0, RegisterClass::kResource},
    {"Vx", 0x340, 0, RegisterClass::kVertexRegister},
    {"Call_RSC", 0x0, 0, RegisterClass::kResource},
    {"BLK", 0x0, 0, RegisterClass::kResource},
    {"TBI", 0x0, 0x0302, RegisterClass::kAddrIndexedSet},
    {"SMB", 0x0, 0, RegisterClass::kExportSlot},
    {"SMI", 0x0, 0, RegisterClass::kExportSlot},
    {"cb", 0x0, 0, RegisterClass::kExportSlot},
    {"indexed_cb", 0x0, 0, RegisterClass::kResource},
    {"RTA", 0x2, 0, RegisterClass::kExportSlot},
    {"CLD", 0x2, 0, RegisterClass::kExportSlot},
    {"CUD", 0x2, 0, RegisterClass::kExportSlot},
    {"VPA", 0x2, 0, RegisterClass::kExportSlot},
    {"TPL", 0x0, 0, RegisterClass::kResource},
    {"icb", 0x80, 0, RegisterClass::kImmedConstBuffer},
    {"kc", 0x80, 0, RegisterClass::kResource},
    {"kc_al", 0x80, 0x0401, RegisterClass::kResource},
    {"CK", 0x0, 0, RegisterClass::kResource},
    {"ORI", 0x2, 0x0102, RegisterClass::kLoopIndexedOutputSet},
    {"TRI", 0x0, 0x0301, RegisterClass::kLoopIndexedTempSet},
    {"OMSK", 0x2, 0, RegisterClass::kExportValue},
    {"G", 0x0, 0, RegisterClass::kExportSlot},
    {"I_TID", 0x1, 0, RegisterClass::kThreadOrBlockInfo},
    {"I_TIDF", 0x1, 0, RegisterClass::kThreadOrBlockInfo},
    {"A_TID", 0x1, 0, RegisterClass::kThreadOrBlockInfo},
    {"A_TIDF", 0x1, 0, RegisterClass::kThreadOrBlockInfo},
    {"T_BID", 0x1, 0, RegisterClass::kThreadOrBlockInfo},
    {"T_BIDF", 0x1, 0, RegisterClass::kThreadOrBlockInfo},
    {"F_T", 0x0, 0, RegisterClass::kResource},
    {"LDS", 0x0, 0, RegisterClass::kExportSlot},
    {"GDS", 0x0, 0, RegisterClass::kExportSlot},
    {"GDS_PLACEHOLDER", 0x0, 0, RegisterClass::kExportSlot},
    {"TF_BUF", 0x0, 0, RegisterClass::kExportSlot},
    {"CF_INDEX", 0x0, 0, RegisterClass::kResource},
    {"AR", 0x0, 0x0600, RegisterClass::kResource},
    {"SBI", 0x0, 0x0502, RegisterClass::kAddrIndexedSet},
    {"UAV", 0x0, 0, RegisterClass::kExportSlot},
    {"RBUF", 0x0, 0, RegisterClass::kExportSlot},
    {"WAVE_ID", 0x40, 0, RegisterClass::kFixedValue},
    {"SIMD_ID", 0x40, 0, RegisterClass::kFixedValue},
    {"SE_ID", 0x40, 0, RegisterClass::kFixedValue},
    {"LDS_Q", 0x0, 0, RegisterClass::kExportSlot},
    {"LDS_PARAM", 0x0, 0, RegisterClass::kInterpolator},
    {"BARY_COORD", 0x101, 0, RegisterClass::kInterpolator},
    {"DOMAIN", 0x101, 0, RegisterClass::kDomainLocation},
    {"OCP_ID", 0x101, 0, RegisterClass::kOutputCPID},
    {"PHASE_IID", 0x1, 0, RegisterClass::kTempValue},
    {"GS_INSTANCE_ID", 0x1, 0, RegisterClass::kGsInstanceId},
    {"THIS", 0x40, 0, RegisterClass::kFixedValue},
    {"EF", 0x2, 0, RegisterClass::kExportValue},
    {"EZLE", 0x2, 0, RegisterClass::kExportValue},
    {"EZGE", 0x2, 0, RegisterClass::kExportValue},
    {"Coverage_Mask", 0x101, 0, RegisterClass::kInterpolator},
    {"LDS_PARAM_BASE", 0x40, 0, RegisterClass::kFixedValue},
    {"NEW_PRIM_MASK_PIXQUAD", 0x40, 0, RegisterClass::kFixedValue},
    {"NEW_PRIM_MASK_PIXEL", 0x40, 0, RegisterClass::kFixedValue},
    {"TIMER", 0x40, 0, RegisterClass::kFixedValue},
    {"LINE_STIPPLE", 0x301, 0, RegisterClass::kInterpolator},
    {"SAMPLE_RETURN_CODE", 0x1, 0, RegisterClass::kTempValue},
    {"STENCIL_OP", 0x2, 0, RegisterClass::kExportValue},
    {"UD", 0x40, 0, RegisterClass::kTempValue},
    {"IMG_DESC", 0x0, 0, RegisterClass::kTempValue},
    {"SAMPLER_DESC", 0x0, 0, RegisterClass::kTempValue},
    {"BUF_DESC", 0x0, 0, RegisterClass::kTempValue},
    {"IMG_UAV_DESC", 0x0, 0, RegisterClass::kTempValue},
    {"BUF_UAV_DESC", 0x0, 0, RegisterClass::kTempValue},
    {"CBR", 0x0, 0, RegisterClass::kExportSlot},
    {"ICP_NUM", 0x0, 0, RegisterClass::kTempValue},
    {"WV", 0x0, 0, RegisterClass::kExportSlot},
    {"ENTITY_ID", 0x2, 0, RegisterClass::kExportSlot},
    {"REGTYPE_UNSET", 0x0, 0, RegisterClass::kNone},
};

} // namespace

// The reference stays valid for the whole run, since both possible results have static storage.
// Callers need no range check of their own: HasFlag goes through here, so for the unset operand
// types 127 and 128 it answers false whatever the flag.
const RegisterTypeRow& RegisterTypeTable::Row(uint32_t type)
{
    // Stands in for numbers past the table, with no flags, index class 0 and class kNone. The
    // parameter is unsigned, so a -1 from Find cast to it becomes 4294967295 and lands here too.
    // Row 126, "REGTYPE_UNSET", is a different thing: a real row with a name that Find can return.
    static const RegisterTypeRow unset{"", 0, 0, RegisterClass::kNone};
    return type < kRowCount ? kRows[type] : unset;
}

// Returns the row number, which is the type number, or -1 when no row has the name. The match is
// exact and case-sensitive, and `name` must be a null-terminated string, as it is read without a
// null check.
int32_t RegisterTypeTable::Find(const char* name)
{
    // A linear scan, where the lowest row would win if a name were ever repeated. The phi code
    // keeps its results in function-local statics, so it pays for each scan once.
    for (uint32_t i = 0; i < kRowCount; ++i) {
        const char* a = kRows[i].name;
        const char* b = name;
        // Testing only `*a` for the end is enough: if `name` ends first, its terminator differs
        // from the nonzero `*a` and stops the loop, so neither pointer passes its terminator.
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        // Equal here means both strings ended together, which keeps prefixes apart. Looking for
        // "EZS", row 8 "EZ" stops with its terminator against 'S' and is passed over; row 9
        // matches to the end and 9 is returned.
        if (*a == *b)
            return static_cast<int32_t>(i);
    }
    // Zero could not signal a miss, being the number of "R".
    return -1;
}

} // namespace sc
