#include "tools/ILAssembler.h"
#include "tools/ILTextWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace sc;

namespace {

std::vector<uint32_t> AssembleText(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    EXPECT_TRUE(assembler.Assemble(text, tokens, error)) << error;
    return tokens;
}

// Each form the writer gives comes back from the assembler as the words it
// was written from, in the text it reads: lines the assembler writes in
// another spelling are given in the writer's.
TEST(ILTextWriter, EachFormComesBackAsItsWords) {
    struct Case {
        const char* text; // assembled first
        const char* written; // the writer's spelling, or null: the same
    };
    const Case cases[] = {
        {"il_ps_2_0\nmov r0, r1\n", nullptr},
        {"il_vs_3_1\nmov r70000, r1\n", nullptr},
        {"il_ps_2_0\nadd_sat r1.x___, r0.y, r2_neg(xyzw)\n", nullptr},
        {"il_ps_2_0\nmov r0, r1.yyyy\n", "il_ps_2_0\nmov r0, r1.y\n"},
        {"il_ps_2_0\nmov r0.x_01, r1.xy01_abs_invert\n", "il_ps_2_0\nmov r0.x_01, r1.xy01_invert_abs\n"},
        {"il_ps_2_0\nmul_x2_rtz r0, r1_divcomp(w), r2_bias_x2_sign_clamp\n", nullptr},
        {"il_ps_2_0\nmov r0, x1[5]\n", nullptr},
        {"il_ps_2_0\nmov r0, cb0[3]\n", nullptr},
        {"il_ps_2_0\nmov r0, cb[0][3]\n", nullptr},
        {"il_gs_4_0\nmov r0, vicp[2][a0.y + 3]\n", nullptr},
        {"il_ps_2_0\nmov r0, x1[a0.y+5]\n", "il_ps_2_0\nmov r0, x1[a0.y + 5]\n"},
        {"il_ps_2_0\nmov r0, x1[r2.x + -4]\n", nullptr},
        {"il_ps_2_0\nmov r0, x1[al]\n", nullptr},
        {"il_ps_2_0\nifc_relop(ge) r0.x, r1\n", "il_ps_2_0\nifc_id(2) r0.x, r1\n"},
        {"il_ps_2_0\ncall 7\n", "il_ps_2_0\ncall 0x00000007\n"},
        {"il_ps_2_0\ndef c2, 1.0, 0.5, 0.0, -2.0\n",
         "il_ps_2_0\ndef c2, 0x3f800000, 0x3f000000, 0x00000000, 0xc0000000\n"},
        {"il_cs_2_0\ndcl_num_thread_per_group 8, 4, 1\n",
         "il_cs_2_0\ndcl_num_thread_per_group 0x00000008, 0x00000004, 0x00000001\n"},
        {"il_ps_2_0\nsample_resource(2)_sampler(1)_control(5)_aoffimmi(1,-2,3) r0, v0\n",
         "il_ps_2_0\nsample_id(258)_control(5)_aoffimmi(1,-2,3) r0, v0\n"},
        {"il_ps_2_0\nsample_resource(2)_sampler(1)_indexed(3) r0, v0, r1.x, r2.y\n",
         "il_ps_2_0\nsample_id(258)_indexed(3) r0, v0, r1.x, r2.y\n"},
        {"il_ps_2_0\ndcl_resource_id(3)_type(2d,unnorm)_fmtx(float)_fmtw(sint)\n",
         "il_ps_2_0\ndcl_resource_type(2d,unnorm)_id(515)_fmtx(float)_fmtw(sint)\n"},
        {"il_ps_2_0\n;a comment, with commas\n", nullptr},
        {"il_ps_2_0\n;abc\n", nullptr},
        {"il_ps_2_0\ndcl_output_position o0.xy__\n", "il_ps_2_0\ndcl_output_id(0) o0.xy__\n"},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> tokens = AssembleText(c.text);
        std::string text, error;
        ASSERT_TRUE(WriteILText(tokens.data(), tokens.size(), text, error)) << c.text << error;
        EXPECT_EQ(text, c.written ? c.written : c.text);
        EXPECT_EQ(AssembleText(text), tokens) << c.text;
    }
}

// A stream with words no text gives is refused, the word named, and no
// text is handed out for it.
TEST(ILTextWriter, WordsNoTextGivesAreRefused) {
    const std::vector<uint32_t> mov = AssembleText("il_ps_2_0\nmov r0, r1\n");
    struct Case {
        const char* name;
        std::vector<uint32_t> tokens;
        const char* error;
    };
    std::vector<uint32_t> unnamedType = mov, cutShort = mov, emptyModifier = mov, badHeader = mov;
    unnamedType[4] = (unnamedType[4] & ~(0x3Fu << 16)) | (5u << 16);
    cutShort.pop_back();
    // A source modifier word that swizzles nothing: the assembler never
    // writes one.
    emptyModifier[4] |= 1u << 22;
    emptyModifier.push_back(0x3210u);
    badHeader[0] = 1;
    const Case cases[] = {
        {"an unnamed register type", unnamedType, "word 2: a register type without a name"},
        {"a stream cut short in an operand", cutShort, "word 2: an operand past the stream's end"},
        {"a modifier word that changes nothing", emptyModifier, "word 2: a source modifier word that changes nothing"},
        {"a stream without the header's first word", badHeader, "word 0: not a stream the assembler begins"},
        {"an opcode without a name", {0u, 0x00010200u, 0u}, "word 2: an opcode without a name"},
    };
    for (const Case& c : cases) {
        std::string text = "left", error;
        EXPECT_FALSE(WriteILText(c.tokens.data(), c.tokens.size(), text, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// An operand's index may hold an operand whose index holds another, eight
// deep: the writer follows as many and refuses one more, as it refuses a
// stream of nothing but nested indices (a million deep), which would
// otherwise run its stack out.
TEST(ILTextWriter, IndicesNestEightDeep) {
    const auto nested = [](int depth) {
        std::string source = "r2.x";
        for (int i = 0; i < depth; ++i) source = "x1[" + source + "]";
        return "il_ps_2_0\nmov r0, " + source + "\n";
    };
    // The assembler reads no deeper than the writer either: one level more
    // is the outermost index's operand token again in front of its words
    // (after the version, the instruction and its destination).
    std::vector<uint32_t> nine = AssembleText(nested(8));
    nine.insert(nine.begin() + 4, nine[4]);
    std::vector<uint32_t> endless = AssembleText("il_ps_2_0\nmov r0, r1\n");
    endless.pop_back();
    // r0, indexed in both parts by the operand that follows.
    endless.resize(endless.size() + 1000000, 4u << 16 | 2u << 23 | 1u << 25);
    struct Case {
        const char* name;
        std::vector<uint32_t> tokens;
        const char* error; // null: written, as the text it came from
    };
    const Case cases[] = {
        {"eight deep", AssembleText(nested(8)), nullptr},
        {"nine deep", nine, "word 2: an index nested deeper than the writer follows"},
        {"a million deep", endless, "word 2: an index nested deeper than the writer follows"},
    };
    for (const Case& c : cases) {
        std::string text, error;
        EXPECT_EQ(WriteILText(c.tokens.data(), c.tokens.size(), text, error), c.error == nullptr) << c.name;
        if (c.error == nullptr)
            EXPECT_EQ(text, nested(8)) << c.name;
        else
            EXPECT_EQ(error, c.error) << c.name;
    }
}

// The IL reader's fuzz seeds these stand for are written as text that
// assembles to each seed's words exactly (the writer checks that itself);
// the seeds named here have such a text.
TEST(ILTextWriter, FuzzSeedsAreWrittenAsText) {
    for (const char* seed : {"cs_add", "ps_literal_color", "vs_passthrough", "ps_flow"}) {
        std::ifstream file(std::filesystem::path(FUZZ_CORPUS_DIR) / seed, std::ios::binary);
        ASSERT_TRUE(file) << seed;
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<uint32_t> tokens(bytes.size() / 4);
        std::memcpy(tokens.data(), bytes.data(), tokens.size() * 4);
        std::string text, error;
        EXPECT_TRUE(WriteILText(tokens.data(), tokens.size(), text, error)) << seed << ": " << error;
    }
}

} // namespace
