/*
 * Checks the exact text that three register layouts print for given register values. Each table
 * row names a layout, a dump method and a value; PrintRegister runs the method with a callback
 * that gathers the output in a string, which is then compared with the row's text. The header
 * line, field order, column padding and left-out fields all take part in the comparison.
 */
#include "HwRegDump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace sc;

namespace {

// The handle must be the std::string that PrintRegister passes. A single call is cut at 511
// characters, but calls append, so the gathered text may be longer.
void AppendRegisterLine(void* handle, const char*, const char* format, va_list args) {
    char buffer[512];
    vsnprintf(buffer, sizeof buffer, format, args);
    *static_cast<std::string*>(handle) += buffer;
}

using Operation = void (HwRegDump::*)(void*, PrintCallbackFn*, uint32_t) const;

std::string PrintRegister(const HwRegDump& regs, Operation op, uint32_t value) {
    // The dump methods take a pointer to the callback, so it needs a named variable that lives
    // through the call.
    PrintCallbackFn fn = AppendRegisterLine;
    std::string s;
    (regs.*op)(&s, &fn, value);
    return s;
}

// The rows hold pointers to these objects. Dump methods are named through the base class, so a
// derived layout's own text can appear only through virtual dispatch.
const HwRegDump kBase;
const HwRegDumpArdo30 kArdo30;
const HwRegDumpArdo4 kArdo4;

struct Case {
    const char* name;
    const HwRegDump* regs;
    Operation op;
    uint32_t value;
    // The complete expected output with its newlines; a field that the layout leaves out must be
    // missing here too.
    const char* text;
};

// Related rows give different layouts the same bits. With bits 26 and 27 of the vertex output
// control set, kBase prints neither, kArdo30 only bit 26 and kArdo4 both. Likewise 0x30000 in the
// GS register yields no component count on kArdo30 but a 3 on kArdo4.
TEST(HwRegDump, EachLayoutPrintsItsFields) {
    // On kArdo4 the user register count has a high bit apart from its low field: hull value
    // 0x10070004 holds 2 in the low field and sets bit 28, giving 32 + 2 = 34. Whether a zero
    // field is printed depends on the register: a zero vertex output control is its header alone,
    // while pixel resources list every field. Bit position does not fix the order either, as
    // kArdo4 prints vertex bit 22 before bit 9. Padding differs between layouts, so aligning these
    // strings would break the match.
    const Case cases[] = {
        {"a zero GS value: header and user registers", &kBase, &HwRegDump::DumpPgmRsrc2Gs, 0,
         "; SPI_SHADER_PGM_RSRC2_GS = 0x00000000\nSSPRG:USER_SGPR               = 0\n"},
        {"the export component count is the newest layout's only", &kArdo30, &HwRegDump::DumpPgmRsrc2Gs, 0x30000,
         "; SPI_SHADER_PGM_RSRC2_GS = 0x00030000\nSSPRG:USER_SGPR               = 0\n"},
        {"newest GS layout", &kArdo4, &HwRegDump::DumpPgmRsrc2Gs, 0x10030000 | (3u << 19) | 1,
         "; SPI_SHADER_PGM_RSRC2_GS = 0x101B0001\nSSPRG:SCRATCH_EN            = 1\n"
         "; esVgprCompCnt             = 3\nSSPRG:LDS_SIZE              = 3\nSSPRG:USER_SGPR             = 32\n"},
        {"hull resources with the group size", &kBase, &HwRegDump::DumpPgmRsrc2Hs, (5u << 1) | (1u << 8),
         "; SPI_SHADER_PGM_RSRC2_HS = 0x0000010A\nSSPRH:USER_SGPR             = 5\nSSPRH:TG_SIZE_EN            = 1\n"},
        {"newest hull layout: a sixth user bit and the data-share size", &kArdo4, &HwRegDump::DumpPgmRsrc2Hs,
         (1u << 28) | (2u << 1) | (7u << 16),
         "; SPI_SHADER_PGM_RSRC2_HS = 0x10070004\nSSPRH:USER_SGPR              = 34\n"
         "SSPRH:LDS_SIZE             = 7\n"},
        {"pixel resources print every field", &kBase, &HwRegDump::DumpPgmRsrc2Ps, 12u << 1,
         "; SPI_SHADER_PGM_RSRC2_PS = 0x00000018\nSSPRP:SCRATCH_EN            = 0\nSSPRP:USER_SGPR             = 12\n"
         "SSPRP:TRAP_PRESENT          = 0\nSSPRP:WAVE_CNT_EN           = 0\nSSPRP:EXTRA_LDS_SIZE        = 0\n"
         "SSPRP:EXCP_EN               = 0\n"},
        {"newest pixel resources add the wave fields", &kArdo4, &HwRegDump::DumpPgmRsrc2Ps, (1u << 28) | (1u << 26),
         "; SPI_SHADER_PGM_RSRC2_PS = 0x14000000\nSSPRP:SCRATCH_EN            = 0\nSSPRP:USER_SGPR             = 32\n"
         "SSPRP:TRAP_PRESENT          = 0\nSSPRP:WAVE_CNT_EN           = 0\nSSPRP:EXTRA_LDS_SIZE        = 0\n"
         "SSPRP:EXCP_EN               = 0\nSSPRP:COLLISION_WAVE        = 0\nSSPRP:INTRA_WAVE            = 1\n"},
        {"vertex resources with stream output", &kBase, &HwRegDump::DumpPgmRsrc2Vs,
         (4u << 1) | (1u << 8) | (1u << 12) | (1u << 22),
         "; SPI_SHADER_PGM_RSRC2_VS = 0x00401108\nSSPRV:USER_SGPR             = 4\nSSPRV:SO_BASE0_EN           = 1\n"
         "SSPRV:SO_EN                 = 1\n"},
        {"the newest vertex layout names the base enable before the stream bases", &kArdo4, &HwRegDump::DumpPgmRsrc2Vs,
         (1u << 22) | (1u << 9),
         "; SPI_SHADER_PGM_RSRC2_VS = 0x00400200\nSSPRV:USER_SGPR             = 0\nSSPRV:PC_BASE_EN            = 1\n"
         "SSPRV:SO_BASE1_EN           = 1\n"},
        {"pixel input control", &kArdo30, &HwRegDump::DumpPsInControl, 3 | (5u << 7) | (1u << 15),
         "; SPI_PS_IN_CONTROL       = 0x00008283\nSPIC:NUM_INTERP             = 3\nSPIC:PARAM_GEN              = 0\n"
         "SPIC:FOG_ADDR               = 5\nSPIC:BC_OPTIMIZE_DISABLE    = 0\nSPIC:PASS_FOG_THROUGH_PS    = 1\n"},
        {"newest pixel input control", &kArdo4, &HwRegDump::DumpPsInControl, 3 | (1u << 8),
         "; SPI_PS_IN_CONTROL       = 0x00000103\nSPIC:NUM_INTERP             = 3\nSPIC:PARAM_GEN              = 0\n"
         "SPIC:OFFCHIP_PARAM_EN       = 0\nSPIC:LATE_PC_DEALLOC        = 1\nSPIC:BC_OPTIMIZE_DISABLE    = 0\n"},
        {"a zero vertex output control is its header alone", &kBase, &HwRegDump::DumpVsOutCntl, 0,
         "; PA_CL_VS_OUT_CNTL       = 0x00000000\n"},
        {"the oldest layout ignores bits 26 and 27", &kBase, &HwRegDump::DumpVsOutCntl, 0x0C000001,
         "; PA_CL_VS_OUT_CNTL       = 0x0C000001\nPCVOC:CLIP_DIST_ENA_0              = 1\n"},
        {"the middle layout prints bit 26, not 27", &kArdo30, &HwRegDump::DumpVsOutCntl, 0x0C200000,
         "; PA_CL_VS_OUT_CNTL       = 0x0C200000\nPCVOC:VS_OUT_MISC_VEC_ENA          = 1\n"
         "PCVOC:USE_VTX_LINE_WIDTH           = 1\n"},
        {"the newest layout prints both", &kArdo4, &HwRegDump::DumpVsOutCntl, 0x0C000000,
         "; PA_CL_VS_OUT_CNTL       = 0x0C000000\nPCVOC:USE_VTX_LINE_WIDTH           = 1\n"
         "PCVOC:USE_VTX_SHD_OBJPRIM_ID       = 1\n"},
        {"a zero shader control", &kBase, &HwRegDump::DumpShaderControl, 0,
         "; DB_SHADER_CONTROL       = 0x00000000\nDB:Z_ORDER                  = 0\n"
         "DB:CONSERVATIVE_Z_EXPORT    = 0; EXPORT_ANY_Z\n"},
        {"depth export, kill and a conservative mode; ordered pixels only on the newest", &kArdo30,
         &HwRegDump::DumpShaderControl, 1 | (1u << 4) | (1u << 6) | (3u << 13) | (1u << 16),
         "; DB_SHADER_CONTROL       = 0x00016051\nDB:Z_EXPORT_ENABLE       = 1\nDB:Z_ORDER                  = 1\n"
         "DB:KILL_ENABLE              = 1\nDB:CONSERVATIVE_Z_EXPORT    = 3; EXPORT_RESERVED\n"},
        {"newest shader control", &kArdo4, &HwRegDump::DumpShaderControl, (2u << 13) | (1u << 16),
         "; DB_SHADER_CONTROL       = 0x00014000\nDB:Z_ORDER                  = 0\n"
         "DB:CONSERVATIVE_Z_EXPORT    = 2; EXPORT_GREATER_THAN_Z\nDB:PRIMITIVE_ORDERED_PIXEL_SHADER = 1\n"},
        {"oldest vertex output configuration: fog fields always", &kBase, &HwRegDump::DumpVsOutConfig, 4u << 1,
         "; SPI_VS_OUT_CONFIG       = 0x00000008\nSVOC:VS_EXPORT_COUNT        = 4\nSVOC:VS_HALF_PACK           = 0\n"
         "SVOC:VS_EXPORTS_FOG         = 0\nSVOC:VS_OUT_FOG_VEC_ADDR    = 0\n"},
        {"newer vertex output configuration: half pack when set, no fog", &kArdo4, &HwRegDump::DumpVsOutConfig,
         (2u << 1) | (1u << 6) | (1u << 7),
         "; SPI_VS_OUT_CONFIG       = 0x000000C4\nSVOC:VS_EXPORT_COUNT        = 2\nSVOC:VS_HALF_PACK           = 1\n"},
    };
    // A mismatch does not stop the loop, so one run reports every failing row by its name. The
    // left side is a std::string, so the text is compared by content and not by pointer.
    for (const Case& c : cases) EXPECT_EQ(PrintRegister(*c.regs, c.op, c.value), c.text) << c.name;
}

} // namespace
