/*
 * Feeds short IL texts to the assembler and compares the words it returns, or the error it
 * reports, with values written out in tables. A line that must assemble goes through Body, which
 * has Assemble put a header in front and then drops the header's two words, so a table row holds
 * one line's words alone. Texts that must be refused call the assembler directly, because the
 * helpers expect success. Each text gets its own assembler, token vector and error string, so no
 * row depends on the one before it.
 */
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// A failed assembly is recorded with the assembler's message but doesn't stop the test, so callers
// may get back fewer words than they expect and must check the size before indexing. The body
// needs no closing newline.
std::vector<uint32_t> Assemble(const std::string& body, const std::string& header = "il_ps_2_0") {
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    EXPECT_TRUE(assembler.Assemble(header + "\n" + body, tokens, error)) << error;
    return tokens;
}

std::vector<uint32_t> Body(const std::string& line) {
    std::vector<uint32_t> tokens = Assemble(line);
    // After a failed assembly the header words may not be there, and begin() + 2 would then lie
    // past the end. The empty result makes the caller's comparison fail instead.
    if (tokens.size() < 2) return {};
    return std::vector<uint32_t>(tokens.begin() + 2, tokens.end());
}

TEST(ILAssembler, HeaderGivesVersionToken) {
    struct Case {
        const char* header;
        uint32_t version;
    };
    // The version word holds the minor version in its low byte, the major version in the next and
    // the shader kind from bit 16. So il_vs_3_1 is kind 0, major 3, minor 1, or 0x00000301, and
    // il_cs_2_0 is kind 3, major 2, minor 0, or 0x00030200.
    for (Case c : {Case{"il_ps_2_0", 0x00010200u}, Case{"il_vs_3_1", 0x00000301u}, Case{"il_cs_2_0", 0x00030200u},
                   Case{"il_ds_5_0", 0x00050500u}}) {
        std::vector<uint32_t> tokens = Assemble("", c.header);
        ASSERT_EQ(tokens.size(), 2u);
        // The word in front of the version is zero for each of these kinds; the text writer's
        // tests expect a stream that begins with 1 to be refused.
        EXPECT_EQ(tokens[0], 0u);
        EXPECT_EQ(tokens[1], c.version) << c.header;
    }
}

TEST(ILAssembler, EncodesOperandsAndModifiers) {
    struct Case {
        const char* line;
        std::vector<uint32_t> words;
    };
    // An operand word has the register number in its low 16 bits and the type from bit 16; bit 22
    // announces a modifier word. A source's modifier word has four bits a component: the plain
    // swizzle is 0x3210, .y gives 0x1111, and negating all four sets the top bit of each, 0xBA98.
    // Spelling out the full mask or swizzle adds no such word. Register 70000 is 0x11170, so
    // 0x1170 stays in the operand, bit 31 is set and the remaining 1 follows in its own word.
    const Case cases[] = {
        {"dcl_output_position o0.xy__", {125u, 0x00620000u, 0x5u}},
        {"add_sat r1.x___, r0.y, r2_neg(xyzw)", {3u, 0x00440001u, 0x101u, 0x00440000u, 0x1111u, 0x00440002u, 0xBA98u}},
        {"mov r0, r1", {71u, 0x00040000u, 0x00040001u}},
        {"mov r0.xyzw, r1.xyzw", {71u, 0x00040000u, 0x00040001u}},
        {"mov r70000, r1", {71u, 0x80041170u, 0x1u, 0x00040001u}},
        {"mov r0, x1[5]", {71u, 0x00040000u, 0x041E0001u, 5u}},
        {"mov r0, cb0[3]", {71u, 0x00040000u, 0x041F0000u, 3u}},
        {"mov r0, cb[0][3]", {71u, 0x00040000u, 0x021F0000u, 3u}},
        {"mov r0, x1[a0.y+5]", {71u, 0x00040000u, 0x049E0001u, (1u << 17), 5u}},
        {"mov r0, r1_abs_invert", {71u, 0x00040000u, 0x00440001u, 0x3210u | (1u << 20) | (1u << 16)}},
        {"ifc_relop(ge) r0.x, r1", {52u | (2u << 16), 0x00440000u, 0x0000u, 0x00040001u}},
        {"call 7", {8u, 7u}},
        {"defb b3, 1", {29u, 0x00000003u, 1u}},
        {"def c2, 1.0, 0.5, 0.0, -2.0", {28u, 0x00010002u, 0x3F800000u, 0x3F000000u, 0u, 0xC0000000u}},
        {"def i1, 3, 0, 1, 0", {28u, 0x00020001u, 3u, 0u, 1u, 0u}},
        {"dcl_num_thread_per_group 8, 4, 1", {212u | (3u << 16), 8u, 4u, 1u}},
        {"sample_resource(2)_sampler(1) r0, v0", {136u | (2u << 16) | (1u << 24), 0x00040000u, 0x00210000u}},
        {"resinfo_resource(1)_uint r0, r1.x", {135u | (1u << 16) | (1u << 24), 0x00040000u, 0x00440001u, 0u}},
        {"sampleinfo_resource(4)_uint r0", {200u | (4u << 16) | (1u << 25), 0x00040000u}},
        {"sample_resource(2)_sampler(1)_aoffimmi(2,-4,6) r0, v0",
         {136u | (2u << 16) | (1u << 24) | (1u << 29), 0x0006FC02u, 0x00040000u, 0x00210000u}},
        {"sample_resource(2)_sampler(1)_aoffimmi(2,-4,6)_indexed(2) r0, v0, r1.x, r1.y",
         {136u | (2u << 16) | (1u << 24) | (1u << 29) | (1u << 28), 0x0006FC02u, 2u, 0x00040000u, 0x00210000u,
          0x00440001u, 0x0000u, 0x00440001u, 0x1111u}},
        {"bufinfo_resource(2)_indexed r0, r1.x, r1.y",
         {318u | (2u << 16) | (1u << 28), 0x00040000u, 0x00440001u, 0x0000u, 0x00440001u, 0x1111u}},
        {"fetch4_resource(0)_sampler(0)_control(0x2) r0, v0", {199u | (1u << 31), 2u, 0x00040000u, 0x00210000u}},
        {"hs_fork_phase 3", {306u | (3u << 16)}},
        {"dcl_input_generic_interp(linear) v0", {126u | (6u << 16) | (2u << 21), 0x00210000u}},
        {"mov r0, vicp[1][2]", {71u, 0x00040000u, 0x02300001u, 2u}},
        {"dcl_resource_id(3)_type(2d)_fmtx(float)_fmty(float)_fmtz(unorm)_fmtw(uint)",
         {128u | (3u << 16) | (2u << 24), (5u << 20) | (5u << 23) | (2u << 26) | (4u << 29)}},
        {"dcl_resource_id(0)_type(buffer,unnorm)", {128u | (7u << 24) | (1u << 31), 0u}},
        // A typed view's dimension (token bits 24-29) and element format
        // (bits 20-23), whichever side of the id they are written.
        {"dcl_uav_id(0)_type(buffer)_fmtx(float)", {221u | (7u << 24) | (5u << 20)}},
        {"dcl_uav_id(15)_type(cubemaparray)_fmtx(mixed)", {221u | (15u << 16) | (13u << 24) | (7u << 20)}},
        {"dcl_uav_type(2dmsaa)_id(3)", {221u | (3u << 16) | (5u << 24)}},
        {"dcl_uav_id(2)", {221u | (2u << 16)}},
        // Without either field the id is the whole control field, as the
        // text writer gives a declaration.
        {"dcl_uav_id(1872)", {221u | (1872u << 16)}},
    };
    // Two rows share a word on purpose or not, yet both must hold: 1872 is 0x750, so as a bare id
    // it fills the bits that type 7 and format 5 with id 0 fill in the buffer row.
    for (const Case& c : cases) EXPECT_EQ(Body(c.line), c.words) << c.line;
}

TEST(ILAssembler, CommentKeepsItsText) {
    std::vector<uint32_t> words = Body("; hello");
    // The text is what follows the semicolon, its space included: six characters and a closing
    // zero take seven bytes, so two words. With the opcode and that count of 2 the line makes
    // four.
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0], 15u);
    EXPECT_EQ(words[1], 2u);
    // Reading the words as a C string relies on the zero byte after the text, which the last word
    // still has room for.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&words[2])), " hello");
}

TEST(ILAssembler, ReportsTheLineOfAnError) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "no header"},
        {"il_xx_2_0\n", "line 1"},
        {"il_ps_2_0\nmov r0\n", "line 2"},
        {"il_ps_2_0\nfrobnicate r0, r1\n", "unknown instruction"},
        {"il_ps_2_0\nmov r0, q1\n", "unknown register"},
        {"il_ps_2_0\nmov r0.xq__, r1\n", "bad write mask"},
        {"il_ps_2_0\nmov r0, r1.xy\n", "swizzle"},
        {"il_ps_2_0\nsample_resource(0)_sampler(0)_indexed(64) r0, v0, r1, r1\n", "line 2"},
        {"il_ps_2_0\nsample_resource(0)_sampler(0)_indexed(2) r0, v0\n", "takes 4 operands"},
        {"il_cs_2_0\ndcl_uav_id(0)_type(square)\n", "unknown instruction"},
        {"il_cs_2_0\ndcl_uav_id(0)_type(buffer)_fmtx(vivid)\n", "unknown instruction"},
        // An unknown name after a known one, a field given twice, and a
        // view number past the four bits below the fields are refused, not
        // read as another declaration.
        {"il_cs_2_0\ndcl_uav_id(0)_type(buffer)_type(square)\n", "unknown instruction"},
        {"il_cs_2_0\ndcl_uav_id(0)_fmtx(float)_fmtx(vivid)\n", "unknown instruction"},
        {"il_cs_2_0\ndcl_uav_id(0)_type(buffer)_type(2d)\n", "unknown instruction"},
        {"il_cs_2_0\ndcl_uav_id(0)_fmtx(float)_fmtx(float)\n", "unknown instruction"},
        {"il_cs_2_0\ndcl_uav_id(16)_fmtx(float)\n", "unknown instruction"},
        {"il_cs_2_0\ndcl_uav_type(2d)_id(16)\n", "unknown instruction"},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> tokens;
        std::string error;
        ILAssembler assembler;
        EXPECT_FALSE(assembler.Assemble(c.text, tokens, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// An operand's index may hold an operand whose index holds another, eight
// deep, as many as the IL text writer follows: the assembler reads as many
// and refuses one more by its line, as it refuses a text of nothing but
// nested indices (a million deep), which would otherwise run its stack out.
TEST(ILAssembler, IndicesNestEightDeep) {
    // Depth counts the brackets around r2.x: nested(2) ends in x1[x1[r2.x]]. Appending the
    // openings and then the closings keeps the work in step with the depth, which matters for the
    // deepest text, about four million characters long.
    const auto nested = [](size_t depth) {
        std::string opened;
        for (size_t i = 0; i < depth; ++i) opened += "x1[";
        return "il_ps_2_0\nmov r0, " + opened + "r2.x" + std::string(depth, ']') + "\n";
    };
    struct Case {
        const char* name;
        std::string text;
        bool assembled;
    };
    const Case cases[] = {
        {"eight deep", nested(8), true},
        {"nine deep", nested(9), false},
        {"a million deep", nested(1000000), false},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> tokens;
        std::string error;
        EXPECT_EQ(ILAssembler().Assemble(c.text, tokens, error), c.assembled) << c.name;
        // The whole message is compared here, not a fragment, and a text that assembles must leave
        // the error empty. Failures print the row's name because the text itself could be millions
        // of characters.
        EXPECT_EQ(error, c.assembled ? "" : "line 2: an index nested deeper than the assembler follows") << c.name;
    }
}

// A function table: its id in the control field, then its functions,
// counted. An interface pointer: its id (bit 13 of the control field when
// dynamic), its two sizes, then its tables, counted. Ids are taken up to
// the field's last value.
TEST(ILAssembler, FunctionTablesAndInterfacePointersAreCountedLists) {
    // The count stands in front of the entries, so an empty list is a lone 0. In the last row the
    // largest id, 0x1FFF, and the dynamic bit together fill the field as 0x3FFF; the sizes 2 and 4
    // follow, then the count 2 and the tables 0 and 5.
    const struct {
        const char* line;
        std::vector<uint32_t> words;
    } cases[] = {
        {"dcl_function_table_id(3) = { 1, 2 }", {314u | (3u << 16), 2, 1, 2}},
        {"dcl_function_table_id(16383) = { 7 }", {314u | (0x3FFFu << 16), 1, 7}},
        {"dcl_function_table_id(0) = { }", {314u, 0}},
        {"dcl_interface_ptr_id(0)_dynamic(0)[1][1] = { 3 }", {315u, 1, 1, 1, 3}},
        {"dcl_interface_ptr_id(8191)_dynamic(1)[2][4] = { 0, 5 }",
         {315u | ((0x1FFFu | 1u << 13) << 16), 2, 4, 2, 0, 5}},
    };
    for (const auto& c : cases) EXPECT_EQ(Body(c.line), c.words) << c.line;
    // The first two rows are one past the largest ids accepted above, so the two tables together
    // fix each limit from both sides.
    const struct {
        const char* line;
        const char* message;
    } refused[] = {
        {"dcl_function_table_id(16384) = { 1 }", "up to 16383"},
        {"dcl_interface_ptr_id(8192)_dynamic(0)[1][1] = { 1 }", "up to 8191"},
        {"dcl_interface_ptr_id(0)_dynamic(2)[1][1] = { 1 }", "_dynamic(0) or _dynamic(1)"},
        {"dcl_interface_ptr_id(0)_dynamic(0)[1] = { 1 }", "two sizes"},
        {"dcl_function_table_id(1) { 1 }", "expected '= { ... }'"},
        {"dcl_function_table_id(1) = { 1, }", "missing after ','"},
        {"dcl_function_table_id(1) = { one }", "bad entry 'one'"},
    };
    for (const auto& c : refused) {
        std::vector<uint32_t> tokens;
        std::string error;
        ILAssembler assembler;
        EXPECT_FALSE(assembler.Assemble(std::string("il_ps_2_0\n") + c.line, tokens, error)) << c.line;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.line << ": " << error;
    }
}

} // namespace
