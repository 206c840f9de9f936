// Arithmetic the stages expand, through the whole chain: the IL's unsigned
// division (the first stage: a multiply-high by the constant's reciprocal,
// or the refined float reciprocal of a register divisor) and its sine and
// cosine (the early stage) compile on every family without a restart.
#include "DirectRun.h"

#include "dump/Kel40Disassembler.h"
#include "session/ShaderOutput.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace sc {
namespace {

void AppendDisassembly(void* handle, const char*, const char* format, va_list args) {
    char buffer[1 << 14];
    vsnprintf(buffer, sizeof buffer, format, args);
    *static_cast<std::string*>(handle) += buffer;
}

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
        ShaderOutput output{};
        uint32_t restarts = 0;
        std::vector<uint32_t> code;
        ASSERT_EQ(CompileThroughEntry(tokens, FirstChipOf(family), &output, &restarts, nullptr, nullptr, &code), 0)
            << family;
        EXPECT_EQ(restarts, 0u) << family;
        std::string listing;
        PrintCallbackFn print = AppendDisassembly;
        Kel40Disassembler disassembler(&print, &listing, family, 2);
        disassembler.DisassembleToListing(code.data(), static_cast<uint32_t>(code.size() * 4), "cs");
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
        ShaderOutput output{};
        uint32_t restarts = 0;
        std::vector<uint32_t> code;
        ASSERT_EQ(CompileThroughEntry(tokens, FirstChipOf(family), &output, &restarts, nullptr, nullptr, &code), 0)
            << family;
        EXPECT_EQ(restarts, 0u) << family;
        std::string listing;
        PrintCallbackFn print = AppendDisassembly;
        Kel40Disassembler disassembler(&print, &listing, family, 2);
        disassembler.DisassembleToListing(code.data(), static_cast<uint32_t>(code.size() * 4), "cs");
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
        ShaderOutput output{};
        uint32_t restarts = 0;
        std::vector<uint32_t> code;
        ASSERT_EQ(CompileThroughEntry(tokens, FirstChipOf(family), &output, &restarts, nullptr, nullptr, &code), 0)
            << family;
        EXPECT_EQ(restarts, 0u) << family;
        std::string listing;
        PrintCallbackFn print = AppendDisassembly;
        Kel40Disassembler disassembler(&print, &listing, family, 2);
        disassembler.DisassembleToListing(code.data(), static_cast<uint32_t>(code.size() * 4), "cs");
        EXPECT_NE(listing.find("v_rcp_f32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_med3_f32"), std::string::npos) << family << "\n" << listing;
        EXPECT_NE(listing.find("v_mul_legacy_f32"), std::string::npos) << family << "\n" << listing;
    }
}

} // namespace
} // namespace sc
