// Operand syntax, encodings' modifiers, the code walk and the settings
// header, on hand-built words.
#include <gtest/gtest.h>

#include "testsupport/CaseNames.h"

#include <cstdlib>
#include <string>

#include "zr4/zr4_context.h"
#include "zr4/zr4_diag.h"
#include "zr4/zr4_disasm.h"

using namespace sc;

namespace {

// Disassembles one instruction at address 0 and trims the line end and padding. A null result
// becomes "<null>", so tests can compare it like any other text.
std::string Line(int backend, uint32_t w0, uint32_t w1 = 0, unsigned flags = ZR4_DISASM_NO_RAW_WORDS) {
    // Two words are passed in every case, so an encoding that needs a second one finds it in the
    // array.
    const uint32_t w[2] = {w0, w1};
    char* text = disasm_instruction(zr4_thread_context(), backend, w, 0, 0, flags);
    std::string s = text ? text : "<null>";
    free(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// The operand and modifier text after the padded mnemonic.
std::string Operands(int backend, uint32_t w0, uint32_t w1 = 0) {
    const std::string s = Line(backend, w0, w1);
    const size_t name = s.find_first_not_of(' ');
    // The line is already trimmed, so no space after the mnemonic means no operands. "  s_mov_b32
    // s0, s4" gives "s0, s4".
    const size_t gap = s.find(' ', name);
    if (gap == std::string::npos) return "";
    const size_t ops = s.find_first_not_of(' ', gap);
    return ops == std::string::npos ? "" : s.substr(ops);
}

// One row of the table: the words to decode and the exact operand text expected. For one-word
// instructions w1 is left at 0.
struct SyntaxCase {
    const char* what;
    int backend;
    uint32_t w0, w1;
    const char* operands;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay beside the
// struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.what; }

class Zr4OperandSyntax : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(Zr4OperandSyntax, PrintsAsTheSyntaxSays) {
    const SyntaxCase& c = GetParam();
    EXPECT_EQ(Operands(c.backend, c.w0, c.w1), c.operands) << c.what;
}

// Some rows turn on single fields. Wait count 0x0070 has zero in the vmcnt and lgkmcnt fields but
// 7, the maximum, in expcnt, which is therefore not printed. hwreg 0xF801 is register 1 with a
// stored size of 31, meaning all 32 bits, so offset and size are dropped. Export word 0xC40000AF
// has target 10 in bits 4 to 9, and the enable mask 5 in the next row keeps sources 0 and 2. dmask
// 0xb selects three components and tfe adds a fourth register. Global offset 0x1FFF is -1 in 13
// signed bits.
const SyntaxCase kSyntax[] = {
    {"register pair with a name", ZR4_YD, 0xBEEA0104, 0, "vcc, s[4:5]"},
    {"single named register", ZR4_YD, 0xBEEA0004, 0, "vcc_lo, s4"},
    {"unnamed code 125", ZR4_YD, 0xBEFD0004, 0, "s125, s4"},
    {"range from a named register", ZR4_YD, 0xC00A1F82, 0, "[exec_lo,exec_hi,invalid_128,invalid_129], s[4:5], 0x00"},
    {"range from an unnamed register", ZR4_ARDO4, 0xC00A1902, 0, "s[100:103], s[4:5], 0x00"},
    {"inline constants and literal", ZR4_YD, 0xBE8000FF, 0x12345678, "s0, 0x12345678"},
    {"inline integer", ZR4_YD, 0xBE8000C1, 0, "s0, -1"},
    {"wait counts joined", ZR4_YB, 0xBF8C0070, 0, "vmcnt(0) & lgkmcnt(0)"},
    {"wait count zero is plain", ZR4_YB, 0xBF8C0000, 0, "0x0000"},
    {"wait count all-ones is plain", ZR4_ARDO4, 0xBF8CCF7F, 0, "0xcf7f"},
    {"hwreg whole register", ZR4_YD, 0xB880F801, 0, "s0, hwreg(HW_REG_MODE)"},
    {"hwreg field of one bit", ZR4_YD, 0xB8800001, 0, "s0, hwreg(HW_REG_MODE, 0, 1)"},
    {"sendmsg interrupt", ZR4_YD, 0xBF900001, 0, "sendmsg(MSG_INTERRUPT)"},
    {"sendmsg with op", ZR4_YD, 0xBF900002, 0, "sendmsg(MSG_GS, GS_OP_NOP)"},
    {"sendmsg with op and stream", ZR4_YD, 0xBF900022, 0, "sendmsg(MSG_GS, GS_OP_EMIT, 0)"},
    {"export target out of range", ZR4_YD, 0xC40000AF, 0x0C080400, "invalid_target_10, v0, v4, v8, v12"},
    {"export with disabled sources", ZR4_YD, 0xC4000005, 0x0C080400, "mrt0, v0, off, v8, off"},
    {"VOP3 form without need", ZR4_YD, 0xD1410000, 0x00000104, "v0, v4 vop3"},
    {"VOP3 form with clamp", ZR4_YD, 0xD1418000, 0x00000104, "v0, v4 clamp"},
    {"VOP3 compare into sgprs", ZR4_YD, 0xD0410000, 0x00021104, "s[0:1], v4, v8"},
    {"VOP3 compare into vcc", ZR4_YD, 0xD041006A, 0x00021104, "vcc, v4, v8 vop3"},
    {"VOP3 negate and abs", ZR4_YD, 0xD1410100, 0x20000104, "v0, -abs(v4)"},
    {"DPP invalid control", ZR4_YD, 0x7E0002FA, 0xFF010004, "v0, v4 invalid sel:256"},
    {"DPP control above range", ZR4_YD, 0x7E0002FA, 0xFF01FF04, "v0, v4"},
    {"DPP bound_ctrl YD", ZR4_YD, 0x7E0002FA, 0xFF08E404, "v0, v4 quad_perm:[0,1,2,3] bound_ctrl:0"},
    {"DPP bound_ctrl ARDO4", ZR4_ARDO4, 0x7E0002FA, 0xFF08E404, "v0, v4 quad_perm:[0,1,2,3] bound_ctrl:1"},
    {"SDWA defaults", ZR4_YD, 0x020010F9, 0x06060604, "v0, v4, v8"},
    {"MTBUF data format only", ZR4_YD, 0xE8201000, 0x80010004, "v0, v4, s[4:7], 0 offen format:[BUF_DATA_FORMAT_32]"},
    {"MTBUF number format only", ZR4_YD, 0xE9081000, 0x80010004,
     "v0, v4, s[4:7], 0 offen format:[BUF_NUM_FORMAT_USCALED]"},
    {"MIMG dmask and tfe", ZR4_YD, 0xF0010B00, 0x00010004, "v[0:3], v4, s[4:11] dmask:0xb tfe"},
    {"MUBUF four-register address", ZR4_YC, 0xE030B000, 0x80010004, "v0, v[4:7], s[4:7], 0 offen idxen addr64"},
    {"MUBUF address without addr64", ZR4_YD, 0xE050B000, 0x80010004, "v0, v[4:5], s[4:7], 0 offen idxen"},
    {"DS two offsets", ZR4_YD, 0xD86E0400, 0x00000004, "v[0:1], v4 offset1:4"},
    {"scratch with scalar address", ZR4_ARDO4, 0xDC504000, 0x00050004, "v0, off, s5"},
    {"global negative offset", ZR4_ARDO4, 0xDC509FFF, 0x007F0004, "v0, v[4:5], off inst_offset:-1"},
    {"unknown opcode", ZR4_YD, 0xBE807F04, 0, "s0, s4"},
    // A flat or global atomic with glc returns the old value into vdst.
    {"returning flat atomic", ZR4_YD, 0xDD090000, 0x01000804, "v1, v[4:5], v8 glc"},
    {"flat atomic without glc", ZR4_YD, 0xDD080000, 0x01000804, "v[4:5], v8"},
    {"returning flat atomic, first flat generation", ZR4_YC, 0xDCC90000, 0x02000804, "v2, v[4:5], v8 glc"},
    {"returning global atomic", ZR4_ARDO4, 0xDD098000, 0x017F0804, "v1, v[4:5], v8, off glc"},
    {"flat load keeps its one destination", ZR4_YD, 0xDC510000, 0x03000004, "v3, v[4:5] glc"},
    {"global atomic past a scalar base", ZR4_ARDO4, 0xDD098000, 0x010A0804, "v1, v4, v8, s[10:11] glc"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Zr4OperandSyntax, ::testing::ValuesIn(kSyntax), valtor::test::PrintedName());

TEST(Zr4Disasm, UnknownOpcodeNamesTheEncoding) {
    // The opcode field, bits 8 to 15, holds 0x7F, which gives the 127 in the name. The operands of
    // such a word are still decoded, as the "unknown opcode" row of kSyntax shows.
    EXPECT_EQ(Line(ZR4_YD, 0xBE807F04).substr(0, 20), "  SOP1_invalid_127  ");
}

TEST(Zr4Disasm, FlatIllegalSegmentStartsTheLine) {
    // Bits 14 and 15 are both set, a segment value with no meaning. The marker replaces the usual
    // two-space indent, so it starts in column 0.
    EXPECT_EQ(Line(ZR4_ARDO4, 0xDC50C000, 0x007F0004).substr(0, 16), "flat_illegal_seg");
}

TEST(Zr4Disasm, UnmatchedWordPrintsInvalidOrReportsOnYB) {
    EXPECT_EQ(Line(ZR4_YD, 0xFC000000), "  invalid_fc000000");
    // On YB the disassembler returns null here, which Line turns into "<null>".
    EXPECT_EQ(Line(ZR4_YB, 0xFC000000), "<null>");
}

TEST(Zr4Disasm, RawWordCommentColumnsAndSecondWord) {
    // Passing 0 replaces the default flags, so the raw words are printed. YB puts them at column
    // 60 with an eight-digit address, YD at column 56 with twelve digits.
    const std::string yb = Line(ZR4_YB, 0xBE800304, 0, 0);
    EXPECT_EQ(yb.find("//"), 60u);
    EXPECT_EQ(yb.substr(60), "// 00000000: BE800304");
    const std::string yd = Line(ZR4_YD, 0x020010FA, 0xFF011104, 0);
    EXPECT_EQ(yd.find("//"), 56u);
    EXPECT_EQ(yd.substr(56), "// 000000000000: 020010FA FF011104");
    // The low nine bits of the first word are 0xFA, which on YD means that an extra control word
    // follows. YB has no such form, so the instruction is one word long and the second is not
    // shown.
    EXPECT_EQ(Line(ZR4_YB, 0x020010FA, 0xFF011104, 0).find("FF011104"), std::string::npos);
}

// Listings over word memories.
std::string List(int backend, const std::vector<std::pair<uint64_t, uint32_t>>& words, uint64_t count, unsigned flags,
                 uint64_t base = 0) {
    zr4_word_memory* m = zr4_word_memory_new();
    // The indices need not be contiguous, which lets a test place code far into the image without
    // listing what lies before it.
    for (const auto& [i, w] : words) zr4_word_memory_set(m, i, w);
    zr4_context* ctx = zr4_thread_context();
    set_asic(ctx, backend);
    // The raw-word comments are switched off for every listing, so expected texts hold only labels
    // and instructions. The result is separate from the word memory, which is freed before the
    // text is read.
    char* text = disasm_backend(ctx, backend, m, base, "t", -1, nullptr, count, flags | ZR4_DISASM_NO_RAW_WORDS);
    zr4_word_memory_free(m);
    std::string s = text ? text : "<null>";
    free(text);
    return s;
}

// A memory without words gives an empty string, not null and not even the shader frame. The next
// test differs by having a word stored, and a count of zero then still prints the frame.
TEST(Zr4DisasmWalk, EmptyImageGivesEmptyText) { EXPECT_EQ(List(ZR4_YD, {}, 0, ZR4_DISASM_SWEEP), ""); }

TEST(Zr4DisasmWalk, SweepOfNothingPrintsFrame) {
    EXPECT_EQ(List(ZR4_YD, {{0, 0xBF810000}}, 0, ZR4_DISASM_SWEEP), "shader t\n  asic(YD)\n\nend\n");
}

TEST(Zr4DisasmWalk, BranchOverDataSkipsItUnlessSweeping) {
    // Branch targets count from the word after the branch: 0 + 1 + 1 = 2. Nothing reaches word 1,
    // so the walk leaves it out, while the sweep lists it as an instruction.
    const std::vector<std::pair<uint64_t, uint32_t>> code = {{0, 0xBF820001}, {1, 0xBE800004}, {2, 0xBF810000}};
    const std::string walked = List(ZR4_YD, code, 3, ZR4_DISASM_NO_HEADER);
    EXPECT_EQ(walked, "shader t\n\n  s_branch      label_0002\nlabel_0002:\n  s_endpgm      \nend\n");
    const std::string swept = List(ZR4_YD, code, 3, ZR4_DISASM_NO_HEADER | ZR4_DISASM_SWEEP);
    EXPECT_NE(swept.find("s_mov_b32     s0, s4"), std::string::npos);
}

TEST(Zr4DisasmWalk, BackwardBranchOnlyAddsALabel) {
    // The offset 0xFFFE is -2, so the target is 1 + 1 - 2 = 0, a word that was already visited. It
    // must gain a label without being listed twice.
    const std::string s = List(ZR4_YD, {{0, 0xBF800000}, {1, 0xBF84FFFE}, {2, 0xBF810000}}, 3, ZR4_DISASM_NO_HEADER);
    EXPECT_EQ(s,
              "shader t\n\nlabel_0000:\n  s_nop         0x0000\n  s_cbranch_scc0  label_0000\n  s_endpgm      \nend\n");
}

TEST(Zr4DisasmWalk, FarLabelKeepsAllDigitsOnItsLine) {
    const std::string s =
        List(ZR4_YD, {{0x12340, 0xBF820004}, {0x12345, 0xBF810000}}, 0x12346, ZR4_DISASM_NO_HEADER | ZR4_DISASM_SWEEP);
    EXPECT_NE(s.find("s_branch      label_2345\n"), std::string::npos) << s;
    EXPECT_NE(s.find("label_12345:\n  s_endpgm"), std::string::npos) << s;
}

TEST(Zr4DisasmWalk, ExtendedSourceMakesTwoWordsOnlyOnLaterGenerations) {
    // The first word's source field is 0xFA. YD takes the second word as its control word; YB
    // reads that same word as a compare instruction of its own.
    const std::vector<std::pair<uint64_t, uint32_t>> code = {{0, 0x020010FA}, {1, 0x7C021104}, {2, 0xBF810000}};
    const std::string yd = List(ZR4_YD, code, 3, ZR4_DISASM_NO_HEADER);
    EXPECT_EQ(yd.find("invalid"), std::string::npos) << yd;
    const std::string yb = List(ZR4_YB, code, 3, ZR4_DISASM_NO_HEADER | ZR4_DISASM_SWEEP);
    EXPECT_NE(yb.find("v_cmp"), std::string::npos) << "YB lists the second word as an instruction:\n" << yb;
}

TEST(Zr4DisasmWalk, SmrdLiteralOffsetOnYC) {
    // The low byte 0xFF with bit 8 clear says that the offset is a literal in the next word. The
    // walk must step over that word, or 0x1234 would be listed as an instruction.
    const std::string s = List(ZR4_YC, {{0, 0xC08004FF}, {1, 0x00001234}, {2, 0xBF810000}}, 3, ZR4_DISASM_NO_HEADER);
    EXPECT_EQ(s, "shader t\n\n  s_load_dwordx4  s[0:3], s[4:5], 0x00001234\n  s_endpgm      \nend\n");
}

TEST(Zr4DisasmWalk, BranchIntoUnmatchedWordKeepsLabel) {
    // Offset 0 leads to word 1, which matches no encoding. The label is still printed, but the
    // walk ends there without an invalid line, unlike disasm_instruction, which prints one for the
    // same word on YD.
    const std::string s = List(ZR4_YD, {{0, 0xBF820000}, {1, 0xFC000000}}, 2, ZR4_DISASM_NO_HEADER);
    EXPECT_EQ(s, "shader t\n\n  s_branch      label_0001\nlabel_0001:\nend\n");
}

// Tests of the settings header, run on the thread's shared context. Each starts from zeroed
// settings, and the old ones are put back by TearDown, which GoogleTest runs even after a failed
// assertion.
class Zr4Header : public ::testing::Test {
protected:
    void SetUp() override {
        ctx = zr4_thread_context();
        saved = ctx->settings;
        ctx->settings = {};
        set_asic(ctx, ZR4_YD);
    }
    void TearDown() override { ctx->settings = saved; }
    // Prints into the context's text buffer and takes the result out at once, so two calls in one
    // test do not run together. The stage comes from the argument, not from settings.type. An
    // empty header must still come back as a string, since null could not be converted here.
    std::string Header(int type, unsigned flags = 0) {
        print_shader_settings(ctx, ctx->asic_row, type, flags);
        char* t = zr4_detach_text(ctx);
        std::string s = t;
        free(t);
        return s;
    }
    zr4_context* ctx = nullptr;
    zr4_settings saved{};
};

TEST_F(Zr4Header, NoSettingsPrintsOnlyTheAsic) {
    // Type -1 stands for no stage, so there is no type line.
    EXPECT_EQ(Header(-1), "  asic(YD)\n");
    EXPECT_EQ(Header(-1, ZR4_DISASM_NO_ASIC), "");
}

TEST_F(Zr4Header, PixelShaderAlwaysNamesItsStateRegister) {
    ctx->settings.user_sgpr_count = 4;
    // settings.type is still 0 from the cleared settings, so the names are worked out for PS.
    // s_state equals the user SGPR count, which gives s4. PS reserves this register without any
    // enable flag, so it is named on a line of its own.
    update_sgpr_names(ctx);
    EXPECT_EQ(Header(0),
              "  asic(YD)\n  type(PS)\n  user_sgpr_count(4)\n" + std::string(60, ' ') + "// s_ps_state in s4\n");
}

TEST_F(Zr4Header, ComputeGroupAndLds) {
    ctx->settings.group_size[0] = 8, ctx->settings.group_size[1] = 8, ctx->settings.group_size[2] = 1;
    ctx->settings.lds_size = 4096;
    ctx->settings.sgpr_count = 16;
    // The stage passed is 6 although settings.type stays 0; the header follows the argument.
    EXPECT_EQ(Header(6), "  asic(YD)\n  type(CS)\n  sgpr_count(16)\n  group_size3d(8, 8, 1)\n  alloc_lds(4096)\n");
    // Leaving out register counts removes only the sgpr_count line; group size and LDS are still
    // printed.
    EXPECT_EQ(Header(6, ZR4_DISASM_NO_REGISTER_COUNTS | ZR4_DISASM_NO_ASIC),
              "  type(CS)\n  group_size3d(8, 8, 1)\n  alloc_lds(4096)\n");
}

TEST_F(Zr4Header, VertexOffChipLdsNamesBothRegisters) {
    // Must be set before update_sgpr_names, which reads the stage from the settings. Off-chip LDS
    // makes VS reserve its state register, so with two user SGPRs the state is s2 and
    // s_offchip_lds is s3.
    ctx->settings.type = 1;
    ctx->settings.oc_lds_en = 1;
    ctx->settings.user_sgpr_count = 2;
    update_sgpr_names(ctx);
    const std::string line = "  oc_lds_en(1)";
    // The register comment starts at column 60: the setting takes 14 characters, followed by 46
    // spaces.
    EXPECT_EQ(Header(1), "  asic(YD)\n  type(VS)\n  user_sgpr_count(2)\n" + line + std::string(60 - line.size(), ' ') +
                             "// s_vs_state in s2, s_offchip_lds in s3\n");
}

TEST_F(Zr4Header, OnlyNonZeroVertexSizes) {
    // Prints as index and value; the sizes left at zero get no line.
    ctx->settings.vertex_size[2] = 16;
    EXPECT_EQ(Header(-1, ZR4_DISASM_NO_ASIC), "  vertex_size(2, 16)\n");
}

} // namespace

namespace {

const char* BeforeLine(void*, int line) { return line == 7 ? "a = b;\nc = d;" : nullptr; }
const char* AfterLine(void*, int line) { return line == 7 ? "after" : nullptr; }

TEST(Zr4DisasmWalk, SourceCommentsComeFromTheLineMap) {
    zr4_context* ctx = zr4_thread_context();
    zr4_word_memory* lines = zr4_word_memory_new();
    zr4_word_memory_set(lines, 1, 7);
    ctx->line_map = lines;
    ctx->before_line = BeforeLine;
    ctx->after_line = AfterLine;
    const std::string s =
        List(ZR4_YD, {{0, 0xBF800000}, {1, 0xBF810000}}, 2, ZR4_DISASM_NO_HEADER | ZR4_DISASM_SOURCE_COMMENTS);
    // The context outlives this test, so the map and callbacks are detached before the map is
    // freed; a later listing on this thread would otherwise follow a dangling pointer.
    ctx->line_map = nullptr;
    ctx->before_line = ctx->after_line = nullptr;
    zr4_word_memory_free(lines);
    // The text from before_line goes on lines above the instruction, the text from after_line on
    // the instruction's own line.
    EXPECT_EQ(s, "shader t\n\n  s_nop         0x0000\n  // a = b;\n  // c = d;\n  s_endpgm        // after\n\nend\n");
}

} // namespace
