/*
 * Turns raw 32-bit shader-stage register values into listing text through the caller's print
 * callback. Each dump starts with a header line carrying the whole value in hex, then cuts out bit
 * ranges with RegField and prints them as named lines, so bits without a line of their own still
 * show in the header. Virtual dispatch picks the layout: where generations share most of a
 * register, the overrides call one static helper with a different user-register count, flag or
 * last bit, and where the bits moved they print their own list. Nothing is kept between calls, so
 * registers can be dumped in any order, but lines come out in the order of the statements.
 */
#include "HwRegDump.h"

namespace sc {

namespace {

// The user-register count with the newest layout's sixth bit (bit 28).
uint32_t UserSgprsWithHighBit(uint32_t value) { return RegField(value, 1, 5) | (RegField(value, 28, 28) << 5); }

// The index is the bit number in the register, so entries must stay in bit order: entry 16 labels
// bit 16. Each string is used as a format and must take exactly one unsigned value. Inserting or
// removing an entry would shift every later label onto the wrong bit.
const char* const kVsOutCntlLines[28] = {
    "PCVOC:CLIP_DIST_ENA_0              = %u\n", "PCVOC:CLIP_DIST_ENA_1              = %u\n",
    "PCVOC:CLIP_DIST_ENA_2              = %u\n", "PCVOC:CLIP_DIST_ENA_3              = %u\n",
    "PCVOC:CLIP_DIST_ENA_4              = %u\n", "PCVOC:CLIP_DIST_ENA_5              = %u\n",
    "PCVOC:CLIP_DIST_ENA_6              = %u\n", "PCVOC:CLIP_DIST_ENA_7              = %u\n",
    "PCVOC:CULL_DIST_ENA_0              = %u\n", "PCVOC:CULL_DIST_ENA_1              = %u\n",
    "PCVOC:CULL_DIST_ENA_2              = %u\n", "PCVOC:CULL_DIST_ENA_3              = %u\n",
    "PCVOC:CULL_DIST_ENA_4              = %u\n", "PCVOC:CULL_DIST_ENA_5              = %u\n",
    "PCVOC:CULL_DIST_ENA_6              = %u\n", "PCVOC:CULL_DIST_ENA_7              = %u\n",
    "PCVOC:USE_VTX_POINT_SIZE           = %u\n", "PCVOC:USE_VTX_EDGE_FLAG            = %u\n",
    "PCVOC:USE_VTX_RENDER_TARGET_INDX   = %u\n", "PCVOC:USE_VTX_VIEWPORT_INDX        = %u\n",
    "PCVOC:USE_VTX_KILL_FLAG            = %u\n", "PCVOC:VS_OUT_MISC_VEC_ENA          = %u\n",
    "PCVOC:VS_OUT_CCDIST0_VEC_ENA       = %u\n", "PCVOC:VS_OUT_CCDIST1_VEC_ENA       = %u\n",
    "PCVOC:VS_OUT_MISC_SIDE_BUS_ENA     = %u\n", "PCVOC:USE_VTX_GS_CUT_FLAG          = %u\n",
    "PCVOC:USE_VTX_LINE_WIDTH           = %u\n", "PCVOC:USE_VTX_SHD_OBJPRIM_ID       = %u\n",
};

// Indexed directly by a two-bit field, so four entries cover every possible value and no range
// check is needed. The newline is part of each name because it ends a line that the caller has
// already begun.
const char* const kConservativeZNames[4] = {"EXPORT_ANY_Z\n", "EXPORT_LESS_THAN_Z\n", "EXPORT_GREATER_THAN_Z\n",
                                            "EXPORT_RESERVED\n"};

} // namespace

void PrintRegField(void* h, PrintCallbackFn* cb, const char* format, uint32_t field, bool always) {
    // A zero field is left out unless `always` is set: an EXCP_EN of 0 gives no line, while a
    // USER_SGPR of 0 still prints "= 0". For the optional fields, a missing line therefore means
    // zero.
    if (always || field != 0) InvokePrintCallback(h, cb, "", format, field);
}

void HwRegDump::DumpPgmRsrc2Gs(void* h, PrintCallbackFn* cb, uint32_t v) const {
    InvokePrintCallback(h, cb, "", "; SPI_SHADER_PGM_RSRC2_GS = 0x%08X\n", v);
    PrintRegField(h, cb, "SSPRG:SCRATCH_EN            = %u\n", RegField(v, 0, 0));
    PrintRegField(h, cb, "SSPRG:USER_SGPR               = %u\n", RegField(v, 1, 5), true);
    PrintRegField(h, cb, "SSPRG:TRAP_PRESENT          = %u\n", RegField(v, 6, 6));
    PrintRegField(h, cb, "SSPRG:EXCP_EN               = %u\n", RegField(v, 7, 15));
}

// Bits 0 to 6 are laid out as in the geometry register, but here bits 7 and 8 are separate flags,
// which moves the nine-bit exception mask up to bits 9..17.
void HwRegDump::DumpPgmRsrc2Hs(void* h, PrintCallbackFn* cb, uint32_t v) const {
    InvokePrintCallback(h, cb, "", "; SPI_SHADER_PGM_RSRC2_HS = 0x%08X\n", v);
    PrintRegField(h, cb, "SSPRH:SCRATCH_EN            = %u\n", RegField(v, 0, 0));
    PrintRegField(h, cb, "SSPRH:USER_SGPR             = %u\n", RegField(v, 1, 5), true);
    PrintRegField(h, cb, "SSPRH:TRAP_PRESENT          = %u\n", RegField(v, 6, 6));
    PrintRegField(h, cb, "SSPRH:OC_LDS_EN             = %u\n", RegField(v, 7, 7));
    PrintRegField(h, cb, "SSPRH:TG_SIZE_EN            = %u\n", RegField(v, 8, 8));
    PrintRegField(h, cb, "SSPRH:EXCP_EN               = %u\n", RegField(v, 9, 17));
}

// The caller extracts `userSgprs` because only that count's encoding differs between layouts; the
// rest is read from `v` here. Every field is printed even when zero, unlike in the other program
// resource dumps, so the number of lines depends on `waveFields` alone.
void HwRegDump::DumpPgmRsrc2PsFields(void* h, PrintCallbackFn* cb, uint32_t v, uint32_t userSgprs, bool waveFields) {
    InvokePrintCallback(h, cb, "", "; SPI_SHADER_PGM_RSRC2_PS = 0x%08X\n", v);
    PrintRegField(h, cb, "SSPRP:SCRATCH_EN            = %u\n", RegField(v, 0, 0), true);
    PrintRegField(h, cb, "SSPRP:USER_SGPR             = %u\n", userSgprs, true);
    PrintRegField(h, cb, "SSPRP:TRAP_PRESENT          = %u\n", RegField(v, 6, 6), true);
    PrintRegField(h, cb, "SSPRP:WAVE_CNT_EN           = %u\n", RegField(v, 7, 7), true);
    PrintRegField(h, cb, "SSPRP:EXTRA_LDS_SIZE        = %u\n", RegField(v, 8, 15), true);
    PrintRegField(h, cb, "SSPRP:EXCP_EN               = %u\n", RegField(v, 16, 24), true);
    // Without the wave fields, bits 25 and 26 show only in the header's hex value.
    if (!waveFields) return;
    PrintRegField(h, cb, "SSPRP:COLLISION_WAVE        = %u\n", RegField(v, 25, 25), true);
    PrintRegField(h, cb, "SSPRP:INTRA_WAVE            = %u\n", RegField(v, 26, 26), true);
}

void HwRegDump::DumpPgmRsrc2Ps(void* h, PrintCallbackFn* cb, uint32_t v) const {
    DumpPgmRsrc2PsFields(h, cb, v, RegField(v, 1, 5), false);
}

void HwRegDump::DumpPgmRsrc2VsFields(void* h, PrintCallbackFn* cb, uint32_t v, uint32_t userSgprs, bool pcBase) {
    InvokePrintCallback(h, cb, "", "; SPI_SHADER_PGM_RSRC2_VS = 0x%08X\n", v);
    PrintRegField(h, cb, "SSPRV:SCRATCH_EN            = %u\n", RegField(v, 0, 0));
    PrintRegField(h, cb, "SSPRV:USER_SGPR             = %u\n", userSgprs, true);
    PrintRegField(h, cb, "SSPRV:TRAP_PRESENT          = %u\n", RegField(v, 6, 6));
    PrintRegField(h, cb, "SSPRV:OC_LDS_EN             = %u\n", RegField(v, 7, 7));
    // Printed ahead of the lower stream-out bits although it is bit 22; the order of lines here
    // doesn't follow the order of bits.
    if (pcBase) PrintRegField(h, cb, "SSPRV:PC_BASE_EN            = %u\n", RegField(v, 22, 22));
    PrintRegField(h, cb, "SSPRV:SO_BASE0_EN           = %u\n", RegField(v, 8, 8));
    PrintRegField(h, cb, "SSPRV:SO_BASE1_EN           = %u\n", RegField(v, 9, 9));
    PrintRegField(h, cb, "SSPRV:SO_BASE2_EN           = %u\n", RegField(v, 10, 10));
    PrintRegField(h, cb, "SSPRV:SO_BASE3_EN           = %u\n", RegField(v, 11, 11));
    PrintRegField(h, cb, "SSPRV:SO_EN                 = %u\n", RegField(v, 12, 12));
    PrintRegField(h, cb, "SSPRV:EXCP_EN               = %u\n", RegField(v, 13, 21));
}

void HwRegDump::DumpPgmRsrc2Vs(void* h, PrintCallbackFn* cb, uint32_t v) const {
    DumpPgmRsrc2VsFields(h, cb, v, RegField(v, 1, 5), false);
}

void HwRegDump::DumpPsInControl(void* h, PrintCallbackFn* cb, uint32_t v) const {
    InvokePrintCallback(h, cb, "", "; SPI_PS_IN_CONTROL       = 0x%08X\n", v);
    PrintRegField(h, cb, "SPIC:NUM_INTERP             = %u\n", RegField(v, 0, 5), true);
    PrintRegField(h, cb, "SPIC:PARAM_GEN              = %u\n", RegField(v, 6, 6), true);
    PrintRegField(h, cb, "SPIC:FOG_ADDR               = %u\n", RegField(v, 7, 13), true);
    PrintRegField(h, cb, "SPIC:BC_OPTIMIZE_DISABLE    = %u\n", RegField(v, 14, 14), true);
    PrintRegField(h, cb, "SPIC:PASS_FOG_THROUGH_PS    = %u\n", RegField(v, 15, 15), true);
}

// `lastBit` must not exceed 27, the last index of the label table, as the loop doesn't check it.
// Only set bits give a line: 0x00010003 prints CLIP_DIST_ENA_0, CLIP_DIST_ENA_1 and
// USE_VTX_POINT_SIZE, each as 1. A set bit above `lastBit` shows only in the header.
void HwRegDump::DumpVsOutCntlBits(void* h, PrintCallbackFn* cb, uint32_t v, int lastBit) {
    InvokePrintCallback(h, cb, "", "; PA_CL_VS_OUT_CNTL       = 0x%08X\n", v);
    for (int bit = 0; bit <= lastBit; ++bit) PrintRegField(h, cb, kVsOutCntlLines[bit], RegField(v, bit, bit));
}

// Stops at USE_VTX_GS_CUT_FLAG; the newer layouts raise the limit by one bit each.
void HwRegDump::DumpVsOutCntl(void* h, PrintCallbackFn* cb, uint32_t v) const { DumpVsOutCntlBits(h, cb, v, 25); }

void HwRegDump::DumpShaderControlFields(void* h, PrintCallbackFn* cb, uint32_t v, bool orderedPixels) {
    InvokePrintCallback(h, cb, "", "; DB_SHADER_CONTROL       = 0x%08X\n", v);
    PrintRegField(h, cb, "DB:Z_EXPORT_ENABLE       = %u\n", RegField(v, 0, 0));
    PrintRegField(h, cb, "DB:STENCIL_TEST_VAL_EXPORT_ENABLE = %u\n", RegField(v, 1, 1));
    PrintRegField(h, cb, "DB:STENCIL_OP_VAL_EXPORT_ENABLE   = %u\n", RegField(v, 2, 2));
    // Printed even when zero, since 0 is one of the orderings this two-bit field selects between
    // and not simply an absent flag.
    PrintRegField(h, cb, "DB:Z_ORDER                  = %u\n", RegField(v, 4, 5), true);
    PrintRegField(h, cb, "DB:KILL_ENABLE              = %u\n", RegField(v, 6, 6));
    PrintRegField(h, cb, "DB:COVERAGE_TO_MASK_ENABLE  = %u\n", RegField(v, 7, 7));
    PrintRegField(h, cb, "DB:MASK_EXPORT_ENABLE       = %u\n", RegField(v, 8, 8));
    PrintRegField(h, cb, "DB:EXEC_ON_HIER_FAIL        = %u\n", RegField(v, 9, 9));
    PrintRegField(h, cb, "DB:EXEC_ON_NOOP             = %u\n", RegField(v, 10, 10));
    PrintRegField(h, cb, "DB:ALPHA_TO_MASK_DISABLE    = %u\n", RegField(v, 11, 11));
    PrintRegField(h, cb, "DB:DEPTH_BEFORE_SHADER      = %u\n", RegField(v, 12, 12));
    const uint32_t conservativeZ = RegField(v, 13, 14);
    // One output line made by two callback calls: the first leaves it open after "; " and the
    // second adds the name and the newline. They must stay adjacent and unconditional, or other
    // text would land in the middle of the line. For 0x2000, bits 13..14 hold 1 and the line reads
    // "= 1; EXPORT_LESS_THAN_Z".
    InvokePrintCallback(h, cb, "", "DB:CONSERVATIVE_Z_EXPORT    = %u; ", conservativeZ);
    InvokePrintCallback(h, cb, "", "%s", kConservativeZNames[conservativeZ]);
    if (orderedPixels) PrintRegField(h, cb, "DB:PRIMITIVE_ORDERED_PIXEL_SHADER = %u\n", RegField(v, 16, 16));
}

void HwRegDump::DumpShaderControl(void* h, PrintCallbackFn* cb, uint32_t v) const {
    DumpShaderControlFields(h, cb, v, false);
}

void HwRegDump::DumpVsOutConfig(void* h, PrintCallbackFn* cb, uint32_t v) const {
    InvokePrintCallback(h, cb, "", "; SPI_VS_OUT_CONFIG       = 0x%08X\n", v);
    PrintRegField(h, cb, "SVOC:VS_EXPORT_COUNT        = %u\n", RegField(v, 1, 5), true);
    PrintRegField(h, cb, "SVOC:VS_HALF_PACK           = %u\n", RegField(v, 6, 6), true);
    PrintRegField(h, cb, "SVOC:VS_EXPORTS_FOG         = %u\n", RegField(v, 7, 7), true);
    PrintRegField(h, cb, "SVOC:VS_OUT_FOG_VEC_ADDR    = %u\n", RegField(v, 8, 12), true);
}

void HwRegDumpArdo30::DumpVsOutCntl(void* h, PrintCallbackFn* cb, uint32_t v) const { DumpVsOutCntlBits(h, cb, v, 26); }

// Drops the two fog fields of the base layout and prints the half-pack flag only when set. The
// newest layout doesn't override this method, so it prints this form too.
void HwRegDumpArdo30::DumpVsOutConfig(void* h, PrintCallbackFn* cb, uint32_t v) const {
    InvokePrintCallback(h, cb, "", "; SPI_VS_OUT_CONFIG       = 0x%08X\n", v);
    PrintRegField(h, cb, "SVOC:VS_EXPORT_COUNT        = %u\n", RegField(v, 1, 5), true);
    PrintRegField(h, cb, "SVOC:VS_HALF_PACK           = %u\n", RegField(v, 6, 6));
}

// Bits 16..27, which the base layout doesn't name, hold four more fields here, and they are
// printed before the lower-numbered count, trap and exception fields.
void HwRegDumpArdo4::DumpPgmRsrc2Gs(void* h, PrintCallbackFn* cb, uint32_t v) const {
    InvokePrintCallback(h, cb, "", "; SPI_SHADER_PGM_RSRC2_GS = 0x%08X\n", v);
    PrintRegField(h, cb, "SSPRG:SCRATCH_EN            = %u\n", RegField(v, 0, 0));
    PrintRegField(h, cb, "; esVgprCompCnt             = %u\n", RegField(v, 16, 17));
    PrintRegField(h, cb, "SSPRG:OC_LDS_EN             = %u\n", RegField(v, 18, 18));
    PrintRegField(h, cb, "SSPRG:LDS_SIZE              = %u\n", RegField(v, 19, 26));
    PrintRegField(h, cb, "SSPRG:SKIP_USGPR0           = %u\n", RegField(v, 27, 27));
    // The count is split, with its low five bits at 1..5 and its sixth at bit 28. For 0x10000006
    // the low part is 3 and the high bit adds 32, giving 35; the base layout's extraction would
    // report 3.
    PrintRegField(h, cb, "SSPRG:USER_SGPR             = %u\n", UserSgprsWithHighBit(v), true);
    PrintRegField(h, cb, "SSPRG:TRAP_PRESENT          = %u\n", RegField(v, 6, 6));
    PrintRegField(h, cb, "SSPRG:EXCP_EN               = %u\n", RegField(v, 7, 15));
}

// The base layout can't be reused: the exception mask starts at bit 7 here, where the base reads
// OC_LDS_EN, and bits 16..24 hold the data-share size.
void HwRegDumpArdo4::DumpPgmRsrc2Hs(void* h, PrintCallbackFn* cb, uint32_t v) const {
    InvokePrintCallback(h, cb, "", "; SPI_SHADER_PGM_RSRC2_HS = 0x%08X\n", v);
    PrintRegField(h, cb, "SSPRH:SCRATCH_EN           = %u\n", RegField(v, 0, 0));
    PrintRegField(h, cb, "SSPRH:USER_SGPR              = %u\n", UserSgprsWithHighBit(v), true);
    PrintRegField(h, cb, "SSPRH:TRAP_PRESENT         = %u\n", RegField(v, 6, 6));
    PrintRegField(h, cb, "SSPRH:EXCP_EN              = %u\n", RegField(v, 7, 15));
    PrintRegField(h, cb, "SSPRH:LDS_SIZE             = %u\n", RegField(v, 16, 24));
}

void HwRegDumpArdo4::DumpPgmRsrc2Ps(void* h, PrintCallbackFn* cb, uint32_t v) const {
    DumpPgmRsrc2PsFields(h, cb, v, UserSgprsWithHighBit(v), true);
}

void HwRegDumpArdo4::DumpPgmRsrc2Vs(void* h, PrintCallbackFn* cb, uint32_t v) const {
    DumpPgmRsrc2VsFields(h, cb, v, UserSgprsWithHighBit(v), true);
}

// Bits 7 and 8 are separate flags here but the low end of the base layout's FOG_ADDR. A value of
// 0x180 prints both flags as 1, where the base would print an address of 3.
void HwRegDumpArdo4::DumpPsInControl(void* h, PrintCallbackFn* cb, uint32_t v) const {
    InvokePrintCallback(h, cb, "", "; SPI_PS_IN_CONTROL       = 0x%08X\n", v);
    PrintRegField(h, cb, "SPIC:NUM_INTERP             = %u\n", RegField(v, 0, 5), true);
    PrintRegField(h, cb, "SPIC:PARAM_GEN              = %u\n", RegField(v, 6, 6), true);
    PrintRegField(h, cb, "SPIC:OFFCHIP_PARAM_EN       = %u\n", RegField(v, 7, 7), true);
    PrintRegField(h, cb, "SPIC:LATE_PC_DEALLOC        = %u\n", RegField(v, 8, 8), true);
    PrintRegField(h, cb, "SPIC:BC_OPTIMIZE_DISABLE    = %u\n", RegField(v, 14, 14), true);
}

void HwRegDumpArdo4::DumpVsOutCntl(void* h, PrintCallbackFn* cb, uint32_t v) const { DumpVsOutCntlBits(h, cb, v, 27); }

void HwRegDumpArdo4::DumpShaderControl(void* h, PrintCallbackFn* cb, uint32_t v) const {
    DumpShaderControlFields(h, cb, v, true);
}

} // namespace sc
