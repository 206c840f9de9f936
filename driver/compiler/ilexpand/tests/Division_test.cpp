// Arithmetic the stages expand, through the whole chain: the IL's unsigned
// division (the first stage: a multiply-high by the constant's reciprocal,
// or the refined float reciprocal of a register divisor) and its sine and
// cosine (the early stage) compile on every family without a restart.
#include "FamilyListing.h"
#include "WaveRun.h"

#include "frontend/ILOpcodeTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace sc {
namespace {

// Each thread divides the dword it loads by 7 and then by itself, adds the
// two quotients and stores the sum.
std::string DividingProgram() {
    return Program("il_cs_2_0", "dcl_num_thread_per_group 64, 1, 1\n"
                                "dcl_raw_uav_id(0)\n"
                                "dcl_literal l0, 7, 2, 0, 0\n"
                                "ishl r0.x___, vAbsTidFlat.x, l0.y\n"
                                "uav_raw_load_id(0) r1.x___, r0.x\n"
                                "udiv r2.x___, r1.x, l0.x\n"
                                "udiv r3.x___, r2.x, r1.x\n"
                                "iadd r2.x___, r2.x, r3.x\n"
                                "uav_raw_store_id(0) mem0.x___, r0.x, r2.x\n");
}

TEST(Division, UnsignedDivisionCompilesOnEveryFamily) {
    const std::vector<uint32_t> tokens = Assemble(DividingProgram());
    for (uint32_t family = 1; family <= 7; ++family) {
        std::string listing;
        ASSERT_NO_FATAL_FAILURE(ListOnFamily(tokens, family, &listing));
        // The constant's multiplier and the register divisor's reciprocal.
        EXPECT_NE(listing.find("v_mul_hi_u32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("0x24924925"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_rcp_f32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_cvt_u32_f32"), std::string::npos) << family << "\n" << listing;
    }
}

// The sine and cosine of an angle in radians compile on every family: the
// angle in revolutions (times the single nearest 1/(2 pi)), reduced to a
// fraction of a turn before the newest family, then the hardware's (read by
// hand on family 5: one reduction serves both).
TEST(Division, SineAndCosineCompileOnEveryFamily) {
    const std::vector<uint32_t> tokens = Assemble(Program("il_cs_2_0", "dcl_num_thread_per_group 64, 1, 1\n"
                                                                       "dcl_raw_uav_id(0)\n"
                                                                       "dcl_literal l0, 2, 0, 0, 0\n"
                                                                       "ishl r0.x___, vAbsTidFlat.x, l0.x\n"
                                                                       "uav_raw_load_id(0) r1.x___, r0.x\n"
                                                                       "sin_vec r2.x___, r1.x\n"
                                                                       "cos_vec r3.x___, r1.x\n"
                                                                       "add r2.x___, r2.x, r3.x\n"
                                                                       "uav_raw_store_id(0) mem0.x___, r0.x, r2.x\n"));
    for (uint32_t family = 1; family <= 7; ++family) {
        std::string listing;
        ASSERT_NO_FATAL_FAILURE(ListOnFamily(tokens, family, &listing));
        EXPECT_NE(listing.find("v_sin_f32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_cos_f32"), std::string::npos) << family << "\n" << listing;
        // 1/(2 pi) as a literal, or the inline constant the later families have.
        EXPECT_TRUE(listing.find("0x3e22f983") != std::string::npos || listing.find("0.15915494") != std::string::npos)
            << family << "\n"
            << listing;
        // The reduction's multiply takes zero times anything as zero.
        EXPECT_EQ(listing.find("v_mul_legacy_f32") != std::string::npos, family != 7) << family << "\n" << listing;
    }
}

// The float division by a register compiles on every family as the
// reciprocal of the divisor held to the finite range and a multiply in which
// zero times anything is zero.
TEST(Division, FloatDivisionCompilesOnEveryFamily) {
    const std::vector<uint32_t> tokens = Assemble(Program("il_cs_2_0", "dcl_num_thread_per_group 64, 1, 1\n"
                                                                       "dcl_raw_uav_id(0)\n"
                                                                       "dcl_literal l0, 2, 0, 0, 0\n"
                                                                       "ishl r0.x___, vAbsTidFlat.x, l0.x\n"
                                                                       "uav_raw_load_id(0) r1.xy__, r0.x\n"
                                                                       "div r2.x___, r1.x, r1.y\n"
                                                                       "uav_raw_store_id(0) mem0.x___, r0.x, r2.x\n"));
    for (uint32_t family = 1; family <= 7; ++family) {
        std::string listing;
        ASSERT_NO_FATAL_FAILURE(ListOnFamily(tokens, family, &listing));
        EXPECT_NE(listing.find("v_rcp_f32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_med3_f32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_mul_legacy_f32"), std::string::npos) << family << "\n" << listing;
    }
}

// The IL instructions that are one machine instruction on the direct path
// without a front-end opcode compile through the whole chain on every
// family without a restart; the signed division and remainder come out of
// the first stage as their reciprocal sequences, the shift and bit reverse
// as themselves.
TEST(Division, MachineOnlyInstructionsCompileOnEveryFamily) {
    const std::vector<uint32_t> tokens = Assemble(Program("il_cs_2_0", "dcl_num_thread_per_group 64, 1, 1\n"
                                                                       "dcl_raw_uav_id(0)\n"
                                                                       "dcl_literal l0, 2, 0, 0, 0\n"
                                                                       "ishl r0.x___, vAbsTidFlat.x, l0.x\n"
                                                                       "uav_raw_load_id(0) r1.xy__, r0.x\n"
                                                                       "idiv r2.x___, r1.x, r1.y\n"
                                                                       "imod r3.x___, r1.x, r1.y\n"
                                                                       "umod r4.x___, r1.x, r1.y\n"
                                                                       "ishr r5.x___, r1.x, r1.y\n"
                                                                       "ubit_reverse r6.x___, r1.x\n"
                                                                       "umul_high r7.x___, r1.x, r1.y\n"
                                                                       "imed3 r8.x___, r1.x, r1.y, r2.x\n"
                                                                       "umed3 r9.x___, r1.x, r1.y, r3.x\n"
                                                                       "sinh r10.x___, r1.x\n"
                                                                       "fldexp r11.x___, r10.x, r1.y\n"
                                                                       "f162f r12.x___, r1.y\n"
                                                                       "uadd r2.x___, r2.x, r3.x\n"
                                                                       "usub r2.x___, r2.x, r4.x\n"
                                                                       "iadd r2.x___, r2.x, r5.x\n"
                                                                       "iadd r2.x___, r2.x, r6.x\n"
                                                                       "iadd r2.x___, r2.x, r7.x\n"
                                                                       "iadd r2.x___, r2.x, r8.x\n"
                                                                       "iadd r2.x___, r2.x, r9.x\n"
                                                                       "icarry r14.x___, r1.x, r1.y\n"
                                                                       "iborrow r15.x___, r1.x, r1.y\n"
                                                                       "u16bit_reverse r16.x___, r1.x\n"
                                                                       "iadd r2.x___, r2.x, r14.x\n"
                                                                       "iadd r2.x___, r2.x, r15.x\n"
                                                                       "iadd r2.x___, r2.x, r16.x\n"
                                                                       "ibit_extract r17.x___, r1.y, r1.x, r1.x\n"
                                                                       "iadd r2.x___, r2.x, r17.x\n"
                                                                       "cubeid r13.x___, r1.x, r1.y, r10.x\n"
                                                                       "add r11.x___, r11.x, r13.x\n"
                                                                       "add r11.x___, r11.x, r12.x\n"
                                                                       "f2f16 r11.x___, r11.x\n"
                                                                       "iadd r2.x___, r2.x, r11.x\n"
                                                                       "uav_raw_store_id(0) mem0.x___, r0.x, r2.x\n"));
    for (uint32_t family = 1; family <= 7; ++family) {
        std::string listing;
        ASSERT_NO_FATAL_FAILURE(ListOnFamily(tokens, family, &listing));
        EXPECT_NE(listing.find("v_bfrev_b32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_bfe_i32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_mul_hi_u32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_med3_i32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_med3_u32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_ldexp_f32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_cubeid_f32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_cvt_f32_f16"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_cvt_f16_f32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_rcp_f32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_exp_f32"), std::string::npos) << family << "\n" << listing;
        EXPECT_TRUE(listing.find("v_ashr_i32") != std::string::npos ||
                    listing.find("v_ashrrev_i32") != std::string::npos)
            << family << "\n"
            << listing;
    }
}

// On the front-end path these instructions have no form: a compile that
// starts there ends as not supported, naming the instruction.
TEST(Division, MachineOnlyInstructionsHaveNoFrontEndForm) {
    const std::pair<const char*, const char*> cases[] = {{"ishr", "ishr r2, r1, r1\n"},
                                                         {"idiv", "idiv r2, r1, r1\n"},
                                                         {"ubit_reverse", "ubit_reverse r2, r1\n"},
                                                         {"ibit_extract", "ibit_extract r2, r1, r1, r1\n"}};
    for (const auto& [name, line] : cases) {
        const std::vector<uint32_t> tokens = Assemble(
            Program("il_ps_2_0", std::string("dcl_literal l0, 1, 2, 3, 4\nmov r1, l0\n") + line + "mov o0, r2\n"));
        DirectRun run(tokens, 14, nullptr, {}, {}, {});
        ASSERT_EQ(run.code(), 0) << line;
        FakeClient client;
        Compiler* compiler = client.Create(14);
        ShaderInput input{};
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        compiler->ResetArenas(true);
        compiler->ResetCompileState();
        compiler->SetCurrentStage(ShaderInput::GetStage(&input));
        compiler->BuildStageOptions(nullptr);
        compiler->ClearOption(178);
        compiler->InitialiseControl();
        const int32_t code = compiler->RunGuarded([&] { compiler->ExpandStage(&input); });
        EXPECT_EQ(code, CompilerBase::kErrorNotSupported) << line;
        EXPECT_EQ(compiler->ErrorValue(), ILOpcodeTable::Lookup(name)) << line;
        compiler->Reset(false);
        DestroyCompiler(compiler);
    }
}

// The 32-bit divisions of registers run as a 64-lane wave through the whole
// chain: every lane, those of the upper half of the wave included, gets the
// exact quotient and remainder (the corrections select on lane masks).
TEST(Division, RegisterDivisionsOnEveryLane) {
    // Each lane divides 1000 + 37 * its number by 1 + its number.
    const std::string text = "il_ps_2_0\n"
                             "dcl_literal l0, 1000, 37, 1, 0\n"
                             "lane_id r9.x___\n"
                             "imad r1.x___, r9.x, l0.y, l0.x\n"
                             "iadd r2.x___, r9.x, l0.z\n"
                             "udiv r0.x___, r1.x, r2.x\n"
                             "umod r0._y__, r1.x, r2.x\n"
                             "idiv r0.__z_, r1.x, r2.x\n"
                             "imod r0.___w, r1.x, r2.x\n"
                             "mov o0, r0\n"
                             "endmain\nend\n";
    for (uint32_t family : {1u, 5u, 7u}) {
        LaneRun run;
        ASSERT_NO_FATAL_FAILURE(RunOnWave(text, FirstChipOf(family), ~0ull, &run));
        for (uint32_t l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            ASSERT_EQ(run.exports[l].size(), 1u) << l;
            const uint32_t x = 1000 + 37 * l, y = 1 + l;
            const std::array<uint32_t, 4> want = {x / y, x % y, x / y, x % y};
            EXPECT_EQ(run.exports[l][0], want) << "family " << family << " lane " << l;
        }
    }
}

// The correctly rounded single division through the whole chain, run on
// every lane: per component a spread of operands (ordinary values, denormal
// dividends, huge by tiny and tiny by huge, which need the scaling), each
// lane's quotient bit for bit the host's division.
TEST(Division, PreciseFloatDivisionOnEveryLane) {
    const uint32_t base[2][4] = {{0x3F800000u, 0x00000003u, 0x7E800000u, 0x01000000u},
                                 {0x40400000u, 0x3F000000u, 0x00800000u, 0x7E000000u}};
    const uint32_t step[2][4] = {{0x00123457u, 0x00031337u, 0x00010001u, 0x00011111u},
                                 {0x01234567u, 0x00100001u, 0x00020003u, 0x00101010u}};
    char text[1024];
    std::snprintf(text, sizeof text,
                  "il_ps_2_0\n"
                  "dcl_literal l0, 0x%08X, 0x%08X, 0x%08X, 0x%08X\n"
                  "dcl_literal l1, 0x%08X, 0x%08X, 0x%08X, 0x%08X\n"
                  "dcl_literal l2, 0x%08X, 0x%08X, 0x%08X, 0x%08X\n"
                  "dcl_literal l3, 0x%08X, 0x%08X, 0x%08X, 0x%08X\n"
                  "lane_id r9.x___\n"
                  "imad r1, r9.xxxx, l2, l0\n"
                  "imad r2, r9.xxxx, l3, l1\n"
                  "div_precise r0, r1, r2\n"
                  "mov o0, r0\n"
                  "endmain\nend\n",
                  base[0][0], base[0][1], base[0][2], base[0][3], base[1][0], base[1][1], base[1][2], base[1][3],
                  step[0][0], step[0][1], step[0][2], step[0][3], step[1][0], step[1][1], step[1][2], step[1][3]);
    for (uint32_t family : {1u, 4u, 7u}) {
        LaneRun run;
        ASSERT_NO_FATAL_FAILURE(RunOnWave(text, FirstChipOf(family), ~0ull, &run));
        for (uint32_t l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            ASSERT_EQ(run.exports[l].size(), 1u) << l;
            for (int c = 0; c < 4; ++c) {
                const float x = std::bit_cast<float>(base[0][c] + l * step[0][c]);
                const float d = std::bit_cast<float>(base[1][c] + l * step[1][c]);
                const uint32_t got = run.exports[l][0][static_cast<size_t>(c)];
                // A NaN operand gives a NaN, its payload not kept.
                if (std::isnan(x / d)) {
                    EXPECT_TRUE(std::isnan(std::bit_cast<float>(got))) << family << " lane " << l << " " << c;
                    continue;
                }
                EXPECT_EQ(got, std::bit_cast<uint32_t>(x / d))
                    << "family " << family << " lane " << l << " component " << c << ": " << x << " / " << d;
            }
        }
    }
}

} // namespace
} // namespace sc
