// The IL's unsigned division on the direct path: the expansion writes the
// unsigned division, the first stage expands it (a multiply-high by the
// constant's reciprocal, or the refined float reciprocal of a register
// divisor), and the program compiles on every family without a restart.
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

} // namespace
} // namespace sc
