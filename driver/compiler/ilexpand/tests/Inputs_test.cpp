// Shader inputs on the direct path: what a pixel shader's interpolated
// inputs and system values and a vertex shader's fetched inputs become.
#include "DirectRun.h"
#include "IRTestHarness.h"
#include "frontend/CFG.h"
#include "frontend/StageDeclarations.h"
#include "ir/SCInstInternal.h"
#include "ir/SCInterfaceTable.h"
#include "ir/SCShaderInfoPS.h"
#include "ir/SCTargetInfo.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

using namespace sc;

namespace {

// The input definitions of the entry block in order: what each defines
// (38 a barycentric pair or system value, 40 one attribute component) and
// its key, with an attribute's interpolation record in hex.
std::string Definitions(SCCFG& cfg) {
    // The walk covers just the block MainFuncEntry returns, in instruction order, so the text also
    // pins the order in which the inputs are defined. A block with no matching instruction gives
    // an empty string, which is what the vertex shader case expects.
    std::string out;
    for (SCInst* i = cfg.MainFuncEntry()->FirstInst(); i != nullptr; i = i->NextInBlock()) {
        if (i->opcode != 320) continue;
        auto* def = static_cast<SCInstInternalOp0*>(i);
        // A zero op0ArgA marks a definition that is left out of the text. In the listings below
        // this is s0, the first op320 of the block: the linear case has seven op320 lines but six
        // entries here, four attribute components, the pair and st1.
        if (def->op0ArgA == 0) continue;
        char text[32];
        // A record of zero drops the slash part, as for " 38:9"; the unused third argument is then
        // evaluated and ignored. With three 32-bit values the longest text is 1 + 10 + 1 + 10 + 1
        // + 8 characters plus the terminator, exactly the 32 bytes of the buffer, so a longer
        // format needs a larger one.
        std::snprintf(text, sizeof text, def->op0ArgC ? " %u:%u/%x" : " %u:%u", def->op0ArgA, def->op0ArgB,
                      def->op0ArgC);
        out += text;
    }
    return out;
}

// One program with the two texts expected of it. The header and body go through Program and
// Assemble, the listing is compared with DumpIR over the whole graph, and the definitions with
// Definitions over the entry block. The listing prints op320 without its keys, so both are needed
// to describe an input fully.
struct ListingCase {
    const char* name;
    const char* header;
    const char* body;
    const char* listing;
    const char* definitions;
};

// Listings: k13:n is attribute parameter n (component + 4 x slot), v0 the
// hardware's input registers (the barycentric pairs and system values,
// placed later), s0 the primitive mask; t<n> are vector temporaries.
TEST(Inputs, ReadsBecomeInterpolationAndFetches) {
    // The linear and the centroid case have the same B0 text, since both pairs print as v0 =
    // op320. What separates them is the definitions string: 38:9 with record 101 for the centre,
    // 38:10 with record 100 for the centroid. A new interpolation case therefore needs its
    // definitions checked as carefully as its listing.
    const ListingCase cases[] = {
        {"linear input: two steps per component at the centre pair", "il_ps_2_0",
         "dcl_input_generic_interp(linear) v0\ndcl_output_generic o0\nmov o0, v0\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  k13:0 = op320\n  k13:1 = op320\n  k13:2 = op320\n"
         "  k13:3 = op320\n  v0 = op320\n  st1 = op320\n  k12:2 = op447 st1\n  t0 = op723 k13:0, v0[0:4], k12:2\n"
         "  t1 = op725 k13:0, v0[4:4], k12:2, t0\n  t2 = op723 k13:1, v0[0:4], k12:2\n"
         "  t3 = op725 k13:1, v0[4:4], k12:2, t2\n  t4 = op723 k13:2, v0[0:4], k12:2\n"
         "  t5 = op725 k13:2, v0[4:4], k12:2, t4\n  t6 = op723 k13:3, v0[0:4], k12:2\n"
         "  t7 = op725 k13:3, v0[4:4], k12:2, t6\n  %0:-1.xyzw = op307 t1, t3, t5, t7\nB1:\n"
         "  %10:0.xyzw = op824 %0:-1.xyzw\nB2:\n"
         "  k17:0 = op277 %10:0.xxxx, %10:0.yyyy, %10:0.zzzz, %10:0.wwww\n",
         " 40:0/101 40:1/101 40:2/101 40:3/101 38:9 38:24"},
        {"two reads share one interpolation", "il_ps_2_0",
         "dcl_input_generic_interp(linear) v0\nadd r0, v0, v0\nmul r1, v0.x, r0\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  k13:0 = op320\n  k13:1 = op320\n  k13:2 = op320\n"
         "  k13:3 = op320\n  v0 = op320\n  st1 = op320\n  k12:2 = op447 st1\n  t0 = op723 k13:0, v0[0:4], k12:2\n"
         "  t1 = op725 k13:0, v0[4:4], k12:2, t0\n  t2 = op723 k13:1, v0[0:4], k12:2\n"
         "  t3 = op725 k13:1, v0[4:4], k12:2, t2\n  t4 = op723 k13:2, v0[0:4], k12:2\n"
         "  t5 = op725 k13:2, v0[4:4], k12:2, t4\n  t6 = op723 k13:3, v0[0:4], k12:2\n"
         "  t7 = op725 k13:3, v0[4:4], k12:2, t6\n  %0:-1.xyzw = op307 t1, t3, t5, t7\nB1:\n"
         "  %0:0.xyzw = op540 %0:-1.xyzw, %0:-1.xyzw\n  %0:1.xyzw = op840 %0:-1.xxxx, %0:0.xyzw\n"
         "B2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n",
         " 40:0/101 40:1/101 40:2/101 40:3/101 38:9 38:24"},
        {"flat input: parameter moves, no pair", "il_ps_2_0", "dcl_input_generic_interp(constant) v0\nmov r0, v0\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  k13:0 = op320\n  k13:1 = op320\n  k13:2 = op320\n"
         "  k13:3 = op320\n  st1 = op320\n  k12:2 = op447 st1\n  t0 = op720 k13:0, #0x2, k12:2\n"
         "  t1 = op720 k13:1, #0x2, k12:2\n  t2 = op720 k13:2, #0x2, k12:2\n"
         "  t3 = op720 k13:3, #0x2, k12:2\n  %0:-1.xyzw = op307 t0, t1, t2, t3\nB1:\n"
         "  %0:0.xyzw = op824 %0:-1.xyzw\nB2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n",
         " 40:0/105 40:1/105 40:2/105 40:3/105 38:24"},
        {"centroid input reads the centroid pair", "il_ps_2_0",
         "dcl_input_generic_interp(linear_centroid) v0\nmov r0, v0\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  k13:0 = op320\n  k13:1 = op320\n  k13:2 = op320\n"
         "  k13:3 = op320\n  v0 = op320\n  st1 = op320\n  k12:2 = op447 st1\n  t0 = op723 k13:0, v0[0:4], k12:2\n"
         "  t1 = op725 k13:0, v0[4:4], k12:2, t0\n  t2 = op723 k13:1, v0[0:4], k12:2\n"
         "  t3 = op725 k13:1, v0[4:4], k12:2, t2\n  t4 = op723 k13:2, v0[0:4], k12:2\n"
         "  t5 = op725 k13:2, v0[4:4], k12:2, t4\n  t6 = op723 k13:3, v0[0:4], k12:2\n"
         "  t7 = op725 k13:3, v0[4:4], k12:2, t6\n  %0:-1.xyzw = op307 t1, t3, t5, t7\nB1:\n"
         "  %0:0.xyzw = op824 %0:-1.xyzw\nB2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n",
         " 40:0/100 40:1/100 40:2/100 40:3/100 38:10 38:24"},
        {"attributes take slots in declaration order", "il_ps_2_0",
         "dcl_input_generic_interp(linear) v3\ndcl_input_generic_interp(linear_noperspective) v1\nadd r0, v1, v3\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  k13:0 = op320\n  k13:1 = op320\n  k13:2 = op320\n"
         "  k13:3 = op320\n  v0 = op320\n  k13:4 = op320\n  k13:5 = op320\n  k13:6 = op320\n"
         "  k13:7 = op320\n  v0 = op320\n  st1 = op320\n  k12:2 = op447 st1\n  t0 = op723 k13:4, v0[0:4], k12:2\n"
         "  t1 = op725 k13:4, v0[4:4], k12:2, t0\n  t2 = op723 k13:5, v0[0:4], k12:2\n"
         "  t3 = op725 k13:5, v0[4:4], k12:2, t2\n  t4 = op723 k13:6, v0[0:4], k12:2\n"
         "  t5 = op725 k13:6, v0[4:4], k12:2, t4\n  t6 = op723 k13:7, v0[0:4], k12:2\n"
         "  t7 = op725 k13:7, v0[4:4], k12:2, t6\n  %0:-1.xyzw = op307 t1, t3, t5, t7\n"
         "  t8 = op723 k13:0, v0[0:4], k12:2\n  t9 = op725 k13:0, v0[4:4], k12:2, t8\n"
         "  t10 = op723 k13:1, v0[0:4], k12:2\n  t11 = op725 k13:1, v0[4:4], k12:2, t10\n"
         "  t12 = op723 k13:2, v0[0:4], k12:2\n  t13 = op725 k13:2, v0[4:4], k12:2, t12\n"
         "  t14 = op723 k13:3, v0[0:4], k12:2\n  t15 = op725 k13:3, v0[4:4], k12:2, t14\n"
         "  %0:-2.xyzw = op307 t9, t11, t13, t15\nB1:\n  %0:0.xyzw = op540 %0:-1.xyzw, %0:-2.xyzw\n"
         "B2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n",
         " 40:12/101 40:13/101 40:14/101 40:15/101 38:9 40:4/109 40:5/109 40:6/109 40:7/109 38:12 38:24"},
        {"position: one move per component read", "il_ps_2_0", "dcl_input_position v0\nmov r0, v0\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  v0 = op320\nB1:\n  %0:-1.x___ = op824 v0[0:4]\n"
         "  %0:-1._y__ = op824 v0[4:4]\n  %0:-1.__z_ = op824 v0[8:4]\n"
         "  %0:-1.___w = op824 v0[12:4]\n  %0:0.xyzw = op824 %0:-1.xyzw\nB2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n",
         " 38:0"},
        {"sample index: a bit field of the ancillary value", "il_ps_2_0",
         "dcl_input_sampleindex v0.x___\nmov r0, v0.x\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  v0 = op320\n  t0 = op572 v0, #0x8, #0x4\nB1:\n"
         "  %0:-1.x___ = op824 t0\n  %0:0.xyzw = op824 %0:-1.xxxx\nB2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n",
         " 38:7"},
        {"vertex inputs: fetched registers after the ids", "il_vs_2_0",
         "dcl_input_position v0\ndcl_input_generic v1\ndcl_input_vertexid v2\nadd r0, v0, v1\nmov r1, v2\n",
         "B0:\n  k18:0 = op277 #0x3f800000, #0x3f800000, #0x3f800000, #0x3f800000\n"
         "  k15:0 = op277 #0x0, #0x0, #0x0, #0x3f800000\n  st0 = op307\n  s0 = op320\n  v4 = op297\n"
         "  %29:0.xyzw = op307 v4[0:4], v4[4:4], v4[8:4], v4[12:4]\n  v8 = op297\n"
         "  %29:1.xyzw = op307 v8[0:4], v8[4:4], v8[8:4], v8[12:4]\n  v0 = op297\n"
         "  %29:2.xyzw = op307 v0, v0, v0, v0\nB1:\n  %0:0.xyzw = op540 %29:0.xyzw, %29:1.xyzw\n"
         "  %0:1.xyzw = op824 %29:2.xyzw\nB2:\n",
         ""},
    };
    for (const ListingCase& c : cases) {
        DirectRun run(Assemble(Program(c.header, c.body)));
        ASSERT_EQ(run.code(), 0) << c.name;
        // A restart would mean the program was handed to the front end, as the interpolant test
        // further down expects for its opcodes. Without this check the listing could come from the
        // other path.
        ASSERT_FALSE(run.restarted()) << c.name;
        // The comparison is exact, so the order of instructions, the numbering of temporaries and
        // the spacing all count. A change in the order in which inputs are materialised shows up
        // here even when the result is equivalent.
        EXPECT_EQ(DumpIR(run.cfg()), c.listing) << c.name;
        // Attribute keys count by register while k13 counts by slot. In the declaration order case
        // v3 comes first and owns k13:0 to k13:3, yet its keys are 40:12 to 40:15, which is 3 x 4
        // + component. v1 owns k13:4 to k13:7 with keys 40:4 to 40:7. The add reads v1 first, so
        // v1 becomes %0:-1 and v3 %0:-2.
        EXPECT_EQ(Definitions(run.cfg()), c.definitions) << c.name;
        // Verify answers with a message, and the empty string means it found nothing to report.
        EXPECT_EQ(run.cfg().Verify(), "") << c.name;
    }
}

// The pixel shader's information tells the hardware which pairs and system
// values to hand over.
TEST(Inputs, PixelInputsFillTheShaderInformation) {
    // modes is the expected bit set of interpolation pairs and inputs the expected number of
    // entries in the input table. Two inputs may share one mode bit but still count as two inputs.
    struct Case {
        const char* name;
        const char* body;
        uint32_t modes;
        uint32_t inputs;
    };
    // Bits 0 to 2 are sample, centre and centroid with perspective, bits 3 to 5 the same three
    // without it. Where the definitions strings of this file show a pair, its key is the bit
    // number plus 8: 38:9 goes with 0x2, 38:10 with 0x4, 38:12 with 0x10 and 38:13 with 0x20. The
    // two-mode case is 0x2 | 0x1 = 0x3.
    const Case cases[] = {
        {"perspective center", "dcl_input_generic_interp(linear) v0\n", 0x2, 1},
        {"perspective centroid", "dcl_input_generic_interp(linear_centroid) v0\n", 0x4, 1},
        {"perspective sample", "dcl_input_generic_interp(linear_sample) v0\n", 0x1, 1},
        {"linear center", "dcl_input_generic_interp(linear_noperspective) v0\n", 0x10, 1},
        {"linear centroid", "dcl_input_generic_interp(linear_noperspective_centroid) v0\n", 0x20, 1},
        {"linear sample", "dcl_input_generic_interp(linear_noperspective_sample) v0\n", 0x8, 1},
        {"two modes", "dcl_input_generic_interp(linear) v0\ndcl_input_generic_interp(linear_sample) v1\n", 0x3, 2},
        {"system values are no attributes", "dcl_input_position v0\ndcl_input_isfrontface v1.x___\n", 0, 0},
    };
    for (const Case& c : cases) {
        DirectRun run(Assemble(Program("il_ps_2_0", c.body)));
        ASSERT_EQ(run.code(), 0) << c.name;
        // The static cast has no run-time check and relies on the il_ps_2_0 header above, which
        // makes the information object the pixel shader's. A case for another stage could not
        // share this loop.
        auto* info = static_cast<SCShaderInfoPS*>(run.compiler().ShaderInfo());
        EXPECT_EQ(info->interpolationModes, c.modes) << c.name;
        EXPECT_EQ(info->inputCount, c.inputs) << c.name;
    }
    DirectRun run(Assemble(Program("il_ps_2_0", "dcl_input_position v0.xy__\ndcl_input_isfrontface v1.x___\n"
                                                "dcl_input_generic_interp(linear) v2\ndcl_input_generic v3\n")));
    ASSERT_EQ(run.code(), 0);
    auto* info = static_cast<SCShaderInfoPS*>(run.compiler().ShaderInfo());
    // One bit per position component, x lowest: the .xy mask of the declaration gives 0x1 | 0x2 =
    // 0x3.
    EXPECT_EQ(info->positionComponents, 0x3);
    EXPECT_TRUE(info->frontFace);
    // This has to stop the test on a wrong count, because the lines after it index entries 0 and
    // 1. The position and the front face take no entry, so v2 and v3 keep their register numbers
    // as usageIndex but get the slots 0 and 1.
    ASSERT_EQ(info->inputCount, 2u);
    EXPECT_EQ(info->inputs[0].usageIndex, 2u);
    EXPECT_EQ(info->inputs[0].inputSlot, 0u);
    EXPECT_EQ(info->inputs[1].usageIndex, 3u);
    EXPECT_EQ(info->inputs[1].inputSlot, 1u);
}

TEST(Inputs, MalformedInputDeclarationsAndReads) {
    // body is a borrowed pointer, so text built at run time must outlive the loop that compiles
    // it. code is the expected result, 0 for a program that is accepted.
    struct Case {
        const char* name;
        const char* header;
        const char* body;
        int32_t code;
    };
    // The register number and the number of inputs have separate limits. Here a single input tests
    // the number: v63 is accepted and v64 refused. The count is tested by the generated programs
    // below, whose registers stay far below that.
    const Case cases[] = {
        {"last input register", "il_ps_2_0", "dcl_input_generic_interp(linear) v63\nmov r0, v63\n", 0},
        {"input register past the last", "il_ps_2_0", "dcl_input_generic_interp(linear) v64\n", 13},
        {"read of an undeclared input", "il_ps_2_0", "mov r0, v0\n", 13},
        {"read of an undeclared vertex input", "il_vs_2_0", "dcl_input_generic v0\nmov r0, v1\n", 13},
        {"instance id of a later stage without its register", "il_gs_2_0", "dcl_input_instanceid v0\n", 13},
    };
    std::string attributes;
    for (int i = 0; i < 32; ++i) attributes += "dcl_input_generic_interp(linear) v" + std::to_string(i) + "\n";
    const std::string vertexInputs = [] {
        std::string text;
        for (int i = 0; i < 32; ++i) text += "dcl_input_generic v" + std::to_string(i) + "\n";
        return text;
    }();
    // The longer programs are separate strings, not appended in place, so that the 32-input text
    // stays intact for its own case. They also need names: c_str() of an unnamed concatenation
    // would dangle as soon as the table below was initialised.
    const std::string pastAttributes = attributes + "dcl_input_generic_interp(linear) v32\n";
    const std::string pastVertexInputs = vertexInputs + "dcl_input_generic v32\n";
    // Each limit is tested from both sides: 32 declarations, v0 to v31, compile, and adding v32
    // gives code 13. The table holds pointers into the strings above, so these must not be
    // modified from here on.
    const Case more[] = {
        {"as many attributes as the input table holds", "il_ps_2_0", attributes.c_str(), 0},
        {"one attribute more", "il_ps_2_0", pastAttributes.c_str(), 13},
        {"as many fetched inputs", "il_vs_2_0", vertexInputs.c_str(), 0},
        {"one fetched input more", "il_vs_2_0", pastVertexInputs.c_str(), 13},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(more), std::end(more));
    for (const Case& c : all) {
        DirectRun run(Assemble(Program(c.header, c.body)));
        // The refused programs must not restart either: the direct path reports the error itself
        // instead of passing the program on. The checks in this loop are not fatal, so one wrong
        // case does not hide the others.
        EXPECT_FALSE(run.restarted()) << c.name;
        EXPECT_EQ(run.code(), c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(run.cfg().Verify(), "") << c.name;
        }
    }
}

} // namespace

namespace {

// Sets bits of the first instruction token with IL opcode `opcode`.
std::vector<uint32_t> WithTokenBits(std::vector<uint32_t> tokens, uint32_t opcode, uint32_t bits) {
    // The scan compares the low 16 bits of each word without decoding instruction lengths, so an
    // operand word with the same low half would match too. The caller must pick a program where
    // the wanted instruction is the first such word. Bits are only added, never cleared, and
    // without a match the tokens come back unchanged. The parameter is a copy, so the caller's
    // vector can be used again.
    for (uint32_t& token : tokens) {
        if ((token & 0xFFFFu) == opcode) {
            token |= bits;
            break;
        }
    }
    return tokens;
}

// Each number gets a leading space, so a search for " 721 724" starts on a whole opcode and
// consecutive instructions appear as consecutive numbers. Like Definitions, it reads the entry
// block alone, where the interpolation steps are placed.
std::string Opcodes(SCCFG& cfg) {
    std::string out;
    for (SCInst* i = cfg.MainFuncEntry()->FirstInst(); i != nullptr; i = i->NextInBlock())
        out += " " + std::to_string(i->opcode);
    return out;
}

// A 16-bit input is interpolated at 16 bits where the generation has the
// 16-bit steps, at 32 bits when the program allows it, and refused where
// neither holds.
TEST(Inputs, SixteenBitInputs) {
    const std::string body = "dcl_input_generic_interp(linear) v0\nmov r0, v0\n";
    uint32_t with16 = 0, without16 = 0;
    // The range has to include generations with and without the 16-bit steps; the two counters
    // prove at the end that both branches ran. The expectation is taken from the target's own
    // opcode table, so no list of chips has to be kept here.
    for (uint32_t chip = 11; chip <= 17; ++chip) {
        {
            // Bit 24 of the declaration token, control bit 8, is what makes the input a 16-bit
            // one; the assembled text itself declares an ordinary linear input.
            DirectRun run(WithTokenBits(Assemble(Program("il_ps_2_0", body)), 126, 1u << 24), chip);
            const SCTargetInfo* target = run.compiler().TargetInfo();
            // Both steps are required, since a component takes one of each: 721 then 724, just as
            // the 32-bit form takes 723 then 725. A missing target description counts as having no
            // 16-bit steps, which then expects code 33.
            if (target && target->HasOpcode(721) && target->HasOpcode(724)) {
                ++with16;
                ASSERT_EQ(run.code(), 0) << chip;
                // Four pairs for x, y, z and w, directly followed by the 307 that gathers them
                // into one vector. The unbroken sequence also shows that no conversion is inserted
                // between the steps.
                EXPECT_NE(Opcodes(run.cfg()).find(" 721 724 721 724 721 724 721 724 307"), std::string::npos) << chip;
            } else {
                ++without16;
                EXPECT_EQ(run.code(), 33) << chip;
            }
        }
        // Global flag bit 4 (control bit 4 of dcl_global_flags) allows 32 bits.
        const std::vector<uint32_t> flagged =
            WithTokenBits(Assemble(Program("il_ps_2_0", "dcl_global_flags\n" + body)), 349, 0x10u << 16);
        // The tokens are edited twice, once for the flag on opcode 349 and once for the 16-bit
        // mark on opcode 126. The expectation is the same for all chips of the loop: with the flag
        // set, the 32-bit steps 723 and 725 are used even where the 16-bit ones exist.
        DirectRun allowed(WithTokenBits(flagged, 126, 1u << 24), chip);
        ASSERT_EQ(allowed.code(), 0) << chip;
        EXPECT_NE(Opcodes(allowed.cfg()).find(" 723 725 723 725 723 725 723 725 307"), std::string::npos) << chip;
    }
    // Without these two checks the test would still pass if one branch was never taken, for
    // instance if HasOpcode gave the same answer for every chip.
    EXPECT_GT(with16, 0u);
    EXPECT_GT(without16, 0u);
}

// The application's own attribute layout (the second form of the input
// declaration) is interpolated at the centre and listed as custom; inputs
// interpolated from a declared interpolant are built by the front end.
TEST(Inputs, CustomInputsAndInterpolants) {
    std::vector<uint32_t> tokens = Assemble(Program("il_ps_2_0", "dcl_input_generic v0\nmov r0, v0\n"));
    // Only the low half, the opcode, changes from 126 to 633. The control bits in the high half
    // and the operand word after it stay as assembled, so both forms declare the same v0.
    for (uint32_t& token : tokens) {
        if ((token & 0xFFFFu) == 126) {
            token = (token & ~0xFFFFu) | 633;
            break;
        }
    }
    DirectRun custom(tokens);
    ASSERT_EQ(custom.code(), 0);
    // The same text as for an input declared linear: the custom layout changes how the input is
    // listed, not how it is interpolated.
    EXPECT_EQ(Definitions(custom.cfg()), " 40:0/101 40:1/101 40:2/101 40:3/101 38:9 38:24");
    auto* info = static_cast<SCShaderInfoPS*>(custom.compiler().ShaderInfo());
    ASSERT_EQ(info->inputCount, 1u);
    EXPECT_TRUE(info->inputs[0].custom);
    // The token vector is edited in place, so each pass finds the opcode the last one left: 633 on
    // the first pass, then 634 and so on. That is why the search takes the whole range 633 to 640
    // and not one fixed value.
    for (uint32_t opcode = 634; opcode <= 640; ++opcode) {
        for (uint32_t& token : tokens) {
            if ((token & 0xFFFFu) >= 633 && (token & 0xFFFFu) <= 640) {
                token = (token & ~0xFFFFu) | opcode;
                break;
            }
        }
        DirectRun interpolant(tokens);
        // Here a restart is the expected outcome and not an error. construct() gives the same
        // number, 734, for all seven opcodes, so it does not tell which of them caused the
        // restart.
        EXPECT_TRUE(interpolant.restarted()) << opcode;
        EXPECT_EQ(interpolant.construct(), 734) << opcode;
    }
}

// Replaces the first instruction token of IL opcode `from` by `to`.
std::vector<uint32_t> Retoken(std::vector<uint32_t> tokens, uint32_t from, uint32_t to) {
    // Unlike WithTokenBits this overwrites the whole word, so the old control bits are lost and
    // `to` must bring its own. The words after it are kept, which lets a new declaration take over
    // the operand of the old one.
    for (uint32_t& token : tokens) {
        if ((token & 0xFFFFu) == from) {
            token = to;
            break;
        }
    }
    return tokens;
}

// The legacy declarations: pixel inputs by register type, textures by id.
TEST(Inputs, LegacyDeclarations) {
    const std::vector<uint32_t> input = Assemble(Program("il_ps_2_0", "dcl_input_generic v0\nmov r0, v0\n"));
    // The flags declaration is here just to be overwritten: a texture declaration carries its id
    // in its own token and needs no operand word after it.
    const std::vector<uint32_t> bare = Assemble(Program("il_ps_2_0", "dcl_global_flags\n"));
    struct Case {
        const char* name;
        std::vector<uint32_t> tokens;
        int32_t code;
        const char* definitions;
    };
    // dclpi: components in control bits 0-7 (all four), bit 8 asks for the
    // pixel centre; dclpt: the id in control bits 0-7.
    const uint32_t dclpi = 22 | (0xFFu << 16);
    // The centre form is 0x01FF0016 and the centroid form 0x00FF0016, so bit 24 alone moves the
    // pair from 38:9 to 38:10. Texture id 128 still fits the eight-bit field, so its refusal is a
    // limit on the id and not a cut-off value, and it has its own code, 5, instead of the 13 of a
    // bad input.
    const Case cases[] = {
        {"pixel input at the centre", Retoken(input, 126, dclpi | (1u << 24)), 0,
         " 40:0/101 40:1/101 40:2/101 40:3/101 38:9 38:24"},
        {"pixel input at the centroid", Retoken(input, 126, dclpi), 0,
         " 40:0/100 40:1/100 40:2/100 40:3/100 38:10 38:24"},
        {"last texture id", Retoken(bare, 349, 25 | (127u << 16)), 0, ""},
        {"texture id past the limit", Retoken(bare, 349, 25 | (128u << 16)), 5, ""},
    };
    for (const Case& c : cases) {
        DirectRun run(c.tokens);
        ASSERT_EQ(run.code(), c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(Definitions(run.cfg()), c.definitions) << c.name;
        }
    }
    // A legacy pixel input of an extended register type has no kind.
    std::vector<uint32_t> extended = Retoken(input, 126, dclpi);
    // The bound i + 1 < size keeps the operand word after the match inside the vector. The type
    // field is cleared before the new type is set, since or-ing 4 into the old type could give a
    // different one.
    for (size_t i = 0; i + 1 < extended.size(); ++i) {
        if ((extended[i] & 0xFFFFu) == 22) {
            // Register type 68: 4 in the type field, plus 64.
            extended[i + 1] = (extended[i + 1] & ~(0x3Fu << 16)) | (4u << 16) | (1u << 28);
            break;
        }
    }
    DirectRun run(extended);
    EXPECT_EQ(run.code(), 13);
}

} // namespace

namespace {

// The ranged legacy declarations record their registers on the stage graph;
// dclpin declares an interpolated input with its meaning in its token.
TEST(Inputs, LegacyRangesAndDefaults) {
    {
        // Neither declaration gives the expected result alone: the first supplies the end 5, the
        // second the start 0. The recorded range is therefore the union, min(2, 0) to max(5, 3),
        // and a later declaration widens it instead of replacing it.
        DirectRun run(Assemble(Program("il_ps_2_0", "dclarray v2, v5\ndclarray v0, v3\n")));
        ASSERT_EQ(run.code(), 0);
        EXPECT_FALSE(run.restarted());
        const StageDeclarations& decl = run.compiler().GetFrontEndCFG()->Declarations();
        EXPECT_EQ(decl.inputRange.first, 0);
        EXPECT_EQ(decl.inputRange.last, 5);
        EXPECT_EQ(decl.inputRange.flag, 1u);
    }
    {
        DirectRun run(Assemble(Program("il_ps_2_0", "dclarray v3, v1\n")));
        EXPECT_EQ(run.code(), 125) << "a range that ends before it starts";
    }
    {
        // Kinds 0-2 set a component's default, 3 leaves it: x 1, y kept,
        // z 2, w 0; then temporaries apart from the others.
        std::vector<uint32_t> tokens = Assemble(Program("il_ps_2_0", "dcldef v0\ndcldef r0\n"));
        // Tells the two dcldef tokens apart: the first met belongs to v0, the second to r0. The
        // loop runs through all the tokens without a break because both must be edited.
        bool first = true;
        for (uint32_t& token : tokens) {
            if ((token & 0xFFFFu) != 21) continue;
            // Two bits per component from bit 16 up, x lowest. The first token gets 1 + 12 + 32 +
            // 0 = 0x2D, the second kind 2 four times, 0xAA. The shifts bind tighter than the ors,
            // so the terms need no brackets of their own.
            token |= (first ? (1u | 3u << 2 | 2u << 4 | 0u << 6) : (2u | 2u << 2 | 2u << 4 | 2u << 6)) << 16;
            first = false;
        }
        DirectRun run(tokens);
        ASSERT_EQ(run.code(), 0);
        const StageDeclarations& decl = run.compiler().GetFrontEndCFG()->Declarations();
        EXPECT_EQ(decl.otherDefaults[0], 1u);
        // y has kind 3 and keeps its initial 0, while w further down is 0 because kind 0 was
        // written to it.
        EXPECT_EQ(decl.otherDefaults[1], 0u);
        EXPECT_EQ(decl.otherDefaults[2], 2u);
        EXPECT_EQ(decl.otherDefaults[3], 0u);
        // w is 2 for the temporaries and 0 for the others, which shows that the second declaration
        // did not reach the first one's defaults.
        EXPECT_EQ(decl.tempDefaults[3], 2u);
    }
}

TEST(Inputs, LegacyRangedPixelInput) {
    const std::vector<uint32_t> base = Assemble(Program("il_ps_2_0", "dclpin v1\nmov r0, v1\n"));
    // Usage 6 (generic), table number 9.
    const uint32_t fields = (6u << 16) | (9u << 21);
    struct Case {
        const char* name;
        std::vector<uint32_t> tokens;
        const char* definitions;
        uint32_t modes;
    };
    // Bit 31 announces a descriptor word after the token, so it may be set only together with the
    // insertion below; otherwise the register operand would be read in its place.
    std::vector<uint32_t> described = WithTokenBits(base, 23, fields | (1u << 31));
    for (size_t i = 0; i < described.size(); ++i) {
        if ((described[i] & 0xFFFFu) == 23) {
            // x and y declared, at the centroid, without perspective.
            described.insert(described.begin() + static_cast<long>(i) + 1, 0x5u | (1u << 8) | (1u << 10));
            break;
        }
    }
    // The keys 40:4 to 40:7 follow the register, v1, while the table number 9 appears only as
    // usageIndex. The second case declares just x and y but still defines all four components; its
    // pair 38:13 matches mode bit 5, 0x20.
    const Case cases[] = {
        {"every component at the centre", WithTokenBits(base, 23, fields),
         " 40:4/101 40:5/101 40:6/101 40:7/101 38:9 38:24", 0x2},
        {"components and modes from the following word", described, " 40:4/108 40:5/108 40:6/108 40:7/108 38:13 38:24",
         0x20},
    };
    for (const Case& c : cases) {
        DirectRun run(c.tokens);
        ASSERT_EQ(run.code(), 0) << c.name;
        EXPECT_EQ(Definitions(run.cfg()), c.definitions) << c.name;
        auto* info = static_cast<SCShaderInfoPS*>(run.compiler().ShaderInfo());
        ASSERT_EQ(info->inputCount, 1u) << c.name;
        EXPECT_EQ(info->inputs[0].usageIndex, 9u) << c.name;
        EXPECT_EQ(info->interpolationModes, c.modes) << c.name;
        const StageDeclarations& decl = run.compiler().GetFrontEndCFG()->Declarations();
        EXPECT_EQ(decl.ioStyle, 2u) << c.name;
        EXPECT_EQ(decl.lowestInput, 1) << c.name;
    }
}

// A vertex shader's ids set their flags, and each fetched attribute gets its
// entry in the input table with the slot it is read from.
TEST(Inputs, VertexInputsFillTheShaderInformation) {
    DirectRun run(Assemble(Program("il_vs_2_0", "dcl_input_vertexid v0\ndcl_input_generic v3\ndcl_input_generic v1\n"
                                                "add r0, v3, v1\nmov r1, v0\n")));
    ASSERT_EQ(run.code(), 0);
    const SCShaderInfo* info = run.compiler().ShaderInfo();
    EXPECT_TRUE(info->usesVertexId);
    EXPECT_FALSE(info->usesInstanceId);
    // The vertex id sets a flag and takes no table entry, so the count covers v3 and v1 alone, in
    // the order of their declarations.
    ASSERT_EQ(info->inputCount, 2u);
    EXPECT_EQ(info->inputs[0].usage, 6u);
    EXPECT_EQ(info->inputs[0].usageIndex, 3u);
    // Slots advance by four, one per component, and start at 4: v3 is read from 4 and v1 from 8.
    // These are the v4 and v8 of the vertex listing earlier in this file.
    EXPECT_EQ(info->inputs[0].inputSlot, 4u);
    EXPECT_EQ(info->inputs[1].usageIndex, 1u);
    EXPECT_EQ(info->inputs[1].inputSlot, 8u);
    EXPECT_EQ(info->inputs[1].channelFlags, 0xFu);
    // For an input with all four channels, flags 0xF, this field holds 3, one less than the number
    // of channels.
    EXPECT_EQ(info->inputs[1].componentCount, 3u);
    const StageDeclarations& decl = run.compiler().GetFrontEndCFG()->Declarations();
    // The range counts ids as well: the low end 0 comes from the vertex id in v0, since the
    // fetched inputs are v3 and v1.
    EXPECT_EQ(decl.lowestVertexInput, 0);
    EXPECT_EQ(decl.highestVertexInput, 3);
    // The fetch shader's pointer and the vertex buffers' table, two
    // registers each.
    SCInterfaceTable* table = run.compiler().InterfaceTable();
    // Kind gives null for an entry the program does not use, as the last check of this test shows,
    // so the pointer is tested fatally before it is followed.
    ASSERT_NE(table->Kind(8), nullptr);
    EXPECT_EQ(table->Kind(8)->GetElementKind(), 11u);
    EXPECT_EQ(table->Kind(8)->dwords, 2u);
    ASSERT_NE(table->Kind(4), nullptr);
    EXPECT_EQ(table->Kind(4)->GetElementKind(), 16u);
    EXPECT_EQ(table->Kind(4)->dwords, 2u);

    DirectRun instance(Assemble(Program("il_vs_2_0", "dcl_input_instanceid v0\nmov r0, v0\n")));
    ASSERT_EQ(instance.code(), 0);
    EXPECT_TRUE(instance.compiler().ShaderInfo()->usesInstanceId);
    EXPECT_EQ(instance.compiler().ShaderInfo()->inputCount, 0u);
    // Ids alone fetch nothing.
    EXPECT_EQ(instance.compiler().InterfaceTable()->Kind(8), nullptr);
}

} // namespace
