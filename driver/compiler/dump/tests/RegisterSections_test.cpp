/*
 * Checks the register text printed for each shader stage, both through the ordinary dump and
 * through the merged-stage dump. Stage builds a zeroed record for a shader type and chip family, a
 * test sets the fields it cares about, and Registers or Merged returns the printed text as one
 * string. Most checks look for fragments that span several lines, which also fixes the order of
 * those lines and shows that nothing is printed between them. The print function is shared through
 * gPrint, which the tests only read.
 */
#include "RegisterSections.h"

#include "session/ChipFamily.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace sc;

namespace {

// The handle must point to a std::string. A piece longer than 1023 characters would be cut by the
// buffer, so expected text relies on shorter pieces.
void AppendSectionLine(void* handle, const char*, const char* format, va_list args) {
    char buffer[1024];
    vsnprintf(buffer, sizeof buffer, format, args);
    *static_cast<std::string*>(handle) += buffer;
}

// The dump functions take the address of a function pointer, so the callback needs a variable to
// live in.
PrintCallbackFn gPrint = AppendSectionLine;

// Inverts MapChipFamily by trying chips 1 to 63 and taking the lowest match. A result of 0 means
// that no chip in that range belongs to the family, and Stage would then use chip 0 without any
// warning.
uint32_t ChipOf(uint32_t family) {
    for (uint32_t chip = 1; chip < 64; ++chip)
        if (MapChipFamily(chip) == family) return chip;
    return 0;
}

// Sets the code length both in the record and in its nested program info. Tests of a stage without
// code clear only the outer one, and the register part of the output then disappears.
RegisterDumpFields Stage(uint32_t shaderType, uint32_t family = 1) {
    RegisterDumpFields out{};
    out.shaderType = shaderType;
    out.chipEnum = ChipOf(family);
    out.codeLenInByte = 64;
    out.programInfo.codeLenInByte = 64;
    return out;
}

std::string Registers(const RegisterDumpFields& out) {
    std::string s;
    DumpHwRegisters(&s, &out, &gPrint);
    return s;
}

std::string Merged(const RegisterDumpFields& out) {
    std::string s;
    DumpMergedHwRegisters(&s, &out, &gPrint);
    return s;
}

bool Has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

size_t Count(const std::string& s, const std::string& part) {
    size_t n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
}

TEST(RegisterSections, AVertexOutputWithoutCodeListsOnlyItsInterface) {
    RegisterDumpFields out = Stage(0);
    out.codeLenInByte = 0;
    EXPECT_EQ(Registers(out), "; ----------------- VS Data ------------------------\n"
                              "; Input Semantic Mappings\n;    No input mappings\n"
                              "; Output Semantic Mappings\n;    No output mappings\n");
}

TEST(RegisterSections, VertexInputsNameOneRegisterOrARange) {
    RegisterDumpFields out = Stage(0);
    out.codeLenInByte = 0;
    // The first word packs the usage from bit 0, its index from bit 8, the channel mask from bit
    // 16 and the register from bit 20. Bits 28 and up hold the number of extra registers: 12 with
    // 3 more prints as v[12:15], while 12 with none prints as v12.
    out.inputMappings = {{0u | (0u << 8) | (15u << 16) | (12u << 20), 0},
                         {6u | (3u << 8) | (3u << 16) | (12u << 20) | (3u << 28), 0}};
    EXPECT_EQ(Registers(out), "; ----------------- VS Data ------------------------\n"
                              "; Input Semantic Mappings\n"
                              ";   [0] position, usageIdx  0, channelMask 15, v12\n"
                              ";   [1] generic, usageIdx  3, channelMask  3, v[12:15]\n"
                              "; Output Semantic Mappings\n;    No output mappings\n");
}

TEST(RegisterSections, OutputEntriesAreBoundByTheParameterCount) {
    RegisterDumpFields out = Stage(0);
    out.codeLenInByte = 0;
    // The fourth value of an entry selects the form: 0 is plain, 1 is d16 and 2 is d16pair. Only
    // the pair uses the fifth value, as its high usage index, hence lo_hi(3, 4).
    out.outputMappings = {{6, 1, 0, 0, 0, 4}, {6, 2, 1, 1, 0, 5}, {6, 3, 2, 2, 4, 6}, {6, 9, 3, 0, 0, 7}};
    // One less than the number of entries, so the entry at index 3 must be left out.
    out.paramExportCount = 3;
    const std::string s = Registers(out);
    EXPECT_TRUE(Has(s, ";   [0] generic,  usageIdx 1, paramIdx 0, paramSlot 4\n"
                       ";   [1] generic,  d16, usageIdx 2, paramIdx 1, paramSlot 5\n"
                       ";   [2] generic, d16pair, usageIdx_lo_hi(3, 4) paramIdx 2, paramSlot 6\n"))
        << s;
    EXPECT_FALSE(Has(s, "[3]")) << s;
}

TEST(RegisterSections, AVertexStageListsItsRegistersAndTransformBlock) {
    RegisterDumpFields out = Stage(0, 7);
    // The user register count starts at bit 1 of this register, so the value 4 is stored as 8.
    out.SPI_SHADER_PGM_RSRC2_VS = 4u << 1;
    // This adds up to 0x80000531: bit 31, mask 5 from bit 8, stream 3 from bit 4 and the enable
    // bit of stream 0.
    out.VGT_STRMOUT_CONFIG = (1u << 31) | (5u << 8) | (3u << 4) | 1;
    // Start 4 with count 2 prints as v[4:5], since the last register is 4 + 2 - 1. The zero pair
    // before it yields no dataIn line, and return address register 2 prints as the pair s[2:3].
    out.transformShader = {2, 6, 0, 0, 4, 2, {1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0x80}};
    out.exportVertexSize = 16;
    out.keepReuseWithVPAI = 1;
    out.sgprMod[3] = 0xF;
    const std::string s = Registers(out);
    EXPECT_TRUE(Has(s, "\nTRANSFORM_SHADER_DESC\n; returnAddrRegister s[2:3]\n; scratchOffset      s6\n"
                       "; dataOut            v[4:5]\n"
                       "; sgpr_mod           = 0x00000001, 0x00000000, 0x00000000, 0x00000000\n"
                       "; vgpr_mod           = 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, "
                       "0x00000000, 0x00000000, 0x00000080\n"))
        << s;
    EXPECT_FALSE(Has(s, "dataIn")) << s;
    // The stream mask replaces the stream number when bit 31 is set.
    EXPECT_TRUE(Has(s, "VGT_STRMOUT_CONFIG = 0x80000531\nVGT_STRMOUT_CONFIG:RAST_STREAM_MASK = 5\n"
                       "VGT_STRMOUT_CONFIG:STREAMOUT_0_EN = 1\nVGT_STRMOUT_CONFIG:STREAMOUT_1_EN = 0\n"))
        << s;
    EXPECT_TRUE(Has(s, "; exportVertexSize          = 16\n; keepReuseWithVPAI      = 1\n"
                       "; sgpr_mod = 0x00000000, 0x00000000, 0x00000000, 0x0000000F\n"))
        << s;
    EXPECT_TRUE(Has(s, "\ncodeLenInByte        = 64 bytes;\n")) << s;
    EXPECT_TRUE(Has(s, "SSPRV:USER_SGPR             = 4\n")) << s;

    // With bit 31 clear, the 3 at bit 4 is printed as the stream number.
    out.VGT_STRMOUT_CONFIG = 3u << 4;
    EXPECT_TRUE(Has(Registers(out), "VGT_STRMOUT_CONFIG:RAST_STREAM = 3\n"));
}

TEST(RegisterSections, ADomainStageAddsItsPatchInputs) {
    RegisterDumpFields out = Stage(5);
    // Index 2 sits in the low bits and the mask 0xC starts at bit 8, which prints as 12. The
    // control point words stay empty, so that section prints its placeholder line.
    out.inputPatchConstantUsage.words = {2u | (0xCu << 8)};
    const std::string s = Registers(out);
    EXPECT_TRUE(Has(s, "; ----------------- DS Data ------------------------\n; Input Patch Constant Usage\n"
                       ";   [0] numberIdx  2, channelMask 12\n"
                       "; Input Control Point Usage\n;   No used input control point\n"))
        << s;
    EXPECT_FALSE(Has(Registers(Stage(0)), "DS Data"));
}

TEST(RegisterSections, PixelInputsEndWithTheirDefaultValueAndFlags) {
    RegisterDumpFields out = Stage(1, 7);
    // Pixel inputs also use the second word: the parameter slot starts at bit 11, giving
    // paramSlot9, and the high index of a d16pair starts at bit 3, giving the 5 in lo_hi(0, 5).
    out.inputMappings = {{6u | (1u << 8) | (7u << 16) | (3u << 20) | (2u << 28) | (1u << 30), (9u << 11) | 2},
                         {2u | (15u << 16), 1 | 4 | (5u << 3)}};
    out.SPI_SHADER_Z_FORMAT = 12;
    // Bits 1 and 8 are set. Their two names follow each other directly in the expected text, so
    // the clear bits between them print no line.
    out.SPI_PS_INPUT_ADDR = 0x2 | 0x100;
    // Each output has four bits, so 0xF0 gives output 1 the value 15. Output 0 is zero and gets no
    // line.
    out.CB_SHADER_MASK = 0xF0;
    out.runAtSampleRate = 1;
    const std::string s = Registers(out);
    EXPECT_TRUE(Has(s, ";   [0] generic,  d16, usageIdx 1, channelMask  7, param3, paramSlot9, DefaultVal={1,1,1,0} "
                       "FlatShade\n"
                       ";   [1] color, d16pair, usageIdx_lo_hi(0, 5), channelMask 15, param0, paramSlot0, "
                       "DefaultVal={0,0,0,0} Custom\n"))
        << s;
    EXPECT_TRUE(Has(s, "SPZF:Z_EXPORT_FORMAT        = 12\n")) << s;
    EXPECT_TRUE(Has(s, "; SPI_PS_INPUT_ADDR       = 0x00000102\nSPIA:PERSP_CENTER_ENA       = 1\n"
                       "SPIA:POS_X_FLOAT_ENA        = 1\n; DB_SHADER_CONTROL"))
        << s;
    EXPECT_TRUE(Has(s, "; CB_SHADER_MASK          = 0x000000F0\nCB:OUTPUT1_ENABLE           = 15\n\n"
                       "runAtSampleRate = 1\n"))
        << s;
    // The newest layout's fields.
    EXPECT_TRUE(Has(s, "SSPRP:INTRA_WAVE") && Has(s, "SPIC:LATE_PC_DEALLOC")) << s;

    // The same record is printed again for family 1, where the newest fields must vanish, an older
    // one appears and format 9 is followed by its name.
    out.SPI_SHADER_Z_FORMAT = 9;
    out.chipEnum = ChipOf(1);
    const std::string older = Registers(out);
    EXPECT_TRUE(Has(older, "SPZF:Z_EXPORT_FORMAT        = 9; SPI_SHADER_32_ABGR\n")) << older;
    EXPECT_FALSE(Has(older, "SSPRP:INTRA_WAVE") || Has(older, "SPIC:LATE_PC_DEALLOC")) << older;
    EXPECT_TRUE(Has(older, "SPIC:FOG_ADDR")) << older;
}

TEST(RegisterSections, AGeometryStageIsFollowedByItsCopyShader) {
    RegisterDumpFields copy = Stage(0);
    copy.SPI_SHADER_PGM_RSRC2_VS = 3u << 1;
    copy.outputMappings = {{0, 0, 0, 0, 0, 0}};
    copy.paramExportCount = 1;
    RegisterDumpFields out = Stage(2);
    out.VGT_GS_OUT_PRIM_TYPE = 2;
    // 1 | (3 << 2) is 0xD, which is split again into ENABLE 1 and CNT 3.
    out.VGT_GS_INSTANCE_CNT = 1 | (3u << 2);
    out.maxOutputVertexCount = 4;
    // Only the stream with a nonzero size is listed; its line directly follows
    // maxOutputVertexCount.
    out.streamVertexSize[2] = 8;
    out.inputUsage.unknown = true;
    // The record holds only a pointer, so copy must stay alive until the dump returns.
    out.copyShader = &copy;
    const std::string s = Registers(out);
    EXPECT_EQ(s.find("; ----------------- GS Data"), 0u) << s;
    EXPECT_TRUE(Has(s, "; Input Usage\n;   Unknown usage\n")) << s;
    EXPECT_TRUE(Has(s, "VGOPT:OUTPRIM_TYPE        = 2\n")) << s;
    EXPECT_TRUE(Has(s, "; VGT_GS_INSTANCE_CNT     = 0x0000000D\nVGIC:ENABLE               = 1\n"
                       "VGIC:CNT                  = 3\n; maxOutputVertexCount     = 4\n"
                       "; streamVertexSize[2]      = 8\n; keepReuseWithVPAI      = 0\n\n"
                       "; ----------------- VS Data"))
        << s;
    EXPECT_TRUE(Has(s, ";   [0] position,  usageIdx 0, paramIdx 0, paramSlot 0\n")) << s;
    EXPECT_TRUE(Has(s, "SSPRV:USER_SGPR             = 3\n")) << s;
    // One length line belongs to the geometry code and one to the copy shader.
    EXPECT_EQ(Count(s, "codeLenInByte"), 2u) << s;
}

TEST(RegisterSections, HullAndComputeStages) {
    RegisterDumpFields hull = Stage(4);
    hull.numInputCP = 3;
    hull.numOutputCP = 4;
    // Three fields of one word: the vertex index from bit 0, the element index from bit 8 and the
    // mask from bit 16.
    hull.inputControlPointUsage.words = {1u | (2u << 8) | (15u << 16)};
    const std::string h = Registers(hull);
    EXPECT_TRUE(Has(h, "; ----------------- HS Data ------------------------\n; Input Usage\n;   No used inputs\n"
                       "; Input Control Point Usage\n;   [0] vertexIdx  1, elementIdx  2, channelMask 15\n"))
        << h;
    EXPECT_TRUE(Has(h, "; numInputCP                = 3\n; numOutputCP               = 4\n")) << h;
    // The record leaves the patch constant count at zero, and the line is then omitted.
    EXPECT_FALSE(Has(h, "numPatchConst")) << h;

    RegisterDumpFields cs = Stage(3);
    // The parts are 0x4, 0x80 and 0x1000, together 0x1084; the expected lines recover 2, 1 and 2
    // from them.
    cs.COMPUTE_PGM_RSRC2 = (2u << 1) | (1u << 7) | (2u << 11);
    cs.NumThreadX = 64;
    const std::string c = Registers(cs);
    EXPECT_TRUE(Has(c, ";COMPUTE_PGM_RSRC2       = 0x00001084\nCOMPUTE_PGM_RSRC2:USER_SGPR      = 2\n"
                       "COMPUTE_PGM_RSRC2:TGID_X_EN      = 1\nCOMPUTE_PGM_RSRC2:TIDIG_COMP_CNT = 2\n"
                       "NumThreadX                       = 64\nbOrderedAppendEnable             = FALSE\n"))
        << c;
}

TEST(RegisterSections, MergedStagesPrintOnlyOnTheMergingFamilies) {
    RegisterDumpFields ss = Stage(0, 7);
    // In the merged dump hwStage picks the heading: 1 gives SS here and 3 gives PRS below.
    ss.hwStage = 1;
    ss.lsStride = 16;
    const std::string s = Merged(ss);
    EXPECT_EQ(s.find("; ----------------- SS Data"), 0u) << s;
    EXPECT_TRUE(Has(s, "; lsStride                  = 16\n; Input Usage\n")) << s;
    EXPECT_TRUE(Has(s, "SSPRH:USER_SGPR              = 0\n")) << s;

    RegisterDumpFields copy = Stage(0, 7);
    RegisterDumpFields prs = Stage(5, 7);
    prs.hwStage = 3;
    prs.vgprCompCnt = 2;
    prs.copyShader = &copy;
    const std::string p = Merged(prs);
    EXPECT_EQ(p.find("; ----------------- PRS Data"), 0u) << p;
    EXPECT_TRUE(Has(p, "DS Data")) << p;
    EXPECT_TRUE(Has(p, "; gsVgprCompCnt               = 2\n; sgpr_mod =")) << p;
    EXPECT_TRUE(Has(p, "; ----------------- VS Data")) << p;

    // The family still merges stages here, so the empty text comes from the stage value alone.
    for (uint32_t stage : {0u, 4u, 5u, 6u}) {
        prs.hwStage = stage;
        EXPECT_EQ(Merged(prs), "") << stage;
    }
    prs.hwStage = 2;
    // Family 4 does not merge stages, so the merged dump stays empty.
    prs.chipEnum = ChipOf(4);
    EXPECT_EQ(Merged(prs), "");
}

// One string gathers all four calls, so text from any of them fails the check. The first two calls
// pass a working callback, which leaves the null output as the reason for their silence.
TEST(RegisterSections, NothingIsPrintedWithoutAnOutputOrAPrintFunction) {
    std::string s;
    DumpHwRegisters(&s, nullptr, &gPrint);
    DumpMergedHwRegisters(&s, nullptr, &gPrint);
    const RegisterDumpFields out = Stage(1);
    DumpHwRegisters(&s, &out, nullptr);
    PrintCallbackFn none = nullptr;
    DumpHwRegisters(&s, &out, &none);
    EXPECT_EQ(s, "");
}

} // namespace
