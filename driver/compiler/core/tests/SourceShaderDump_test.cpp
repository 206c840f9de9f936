// The input-state dump's text for inputs from its edge cases.
#include "core/SourceShaderDump.h"
#include "session/CompilerInterface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace sc {
namespace {

// Feeds hand-built inputs to the dump and compares the whole text, so a changed label, separator
// or order fails. Append is the callback: it formats each piece into a 512-byte buffer, where
// longer text is cut, and adds prefix and piece to the string behind the context pointer. Dump
// wires the two together, and the expected texts reuse shared constants for whatever a case leaves
// at zero.
void Append(void* context, const char* prefix, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    *static_cast<std::string*>(context) += std::string(prefix) + text;
}

std::string Dump(const ShaderInput& input) {
    std::string text;
    // The context must be a std::string, since Append casts it back without a check.
    DumpSourceShaderState(&text, &input, Append);
    return text;
}

const char* const kHead = "; ------------- SC_SRCSHADER Dump ------------------\n";
// This is a std::string so that kHead + kZeroCounts concatenates; two character pointers could not
// be added.
const std::string kZeroCounts = "SC_SHADERSTATE: u32NumIntVSConst = 0\nSC_SHADERSTATE: u32NumIntPSConst = 0\n"
                                "SC_SHADERSTATE: u32NumIntGSConst = 0\nSC_SHADERSTATE: u32NumBoolVSConst = 0\n"
                                "SC_SHADERSTATE: u32NumBoolPSConst = 0\nSC_SHADERSTATE: u32NumBoolGSConst = 0\n"
                                "SC_SHADERSTATE: u32NumFloatVSConst = 0\nSC_SHADERSTATE: u32NumFloatPSConst = 0\n"
                                "SC_SHADERSTATE: u32NumFloatGSConst = 0\n";
// The text has no final newline; the expectations add it themselves.
const char* const kZeroWords = "u32SCOptions[0] = 0x00000000,0x00000000,0x00000000,0x00000000,0x00000000,0x00000000,"
                               "0x00000000";

TEST(SourceShaderDump, EmptyInputPrintsCountsAndTheSevenWords) {
    ShaderInput input{};
    EXPECT_EQ(Dump(input), kHead + kZeroCounts + kZeroWords + "\n");
    std::string nothing;
    // A missing callback and a missing input are both accepted and print nothing.
    DumpSourceShaderState(&nothing, &input, nullptr);
    DumpSourceShaderState(&nothing, nullptr, Append);
    EXPECT_EQ(nothing, "");
}

TEST(SourceShaderDump, ConstantsOptionsAndStrategies) {
    const uint8_t bools[2] = {1, 0};
    const StageFloatConstant floats[1] = {{0, {1.0f, 0.5f, 0.0f, -2.0f}}};
    ShaderInput input{};
    // An integer count without its array prints the count alone.
    input.intConstantCount[0] = 2;
    // Index 1 is the PS slot, as the expected labels show.
    input.boolConstants[1] = bools;
    input.boolConstantCount[1] = 2;
    input.floatConstants[1] = floats;
    input.floatConstantCount[1] = 1;
    input.floatAvailable[0] = 1u;
    // Availability is a bit set across words: bit 0 of word 0 prints as 0, bit 1 of word 1 as 32 +
    // 1 = 33.
    input.floatAvailable[1] = 2u;
    // Bits 0 and 5 are named; bit 200 is in the words but has no name.
    input.optionWords[0] = 0x21u;
    // This is bit 6 * 32 + 8 = 200.
    input.optionWords[6] = 1u << 8;
    CompileParams params{};
    params.scheduleStrategy = 12;
    params.minVectorRegisterStrategy = 0x17;
    input.params = &params;
    EXPECT_EQ(
        Dump(input),
        std::string(kHead) +
            "SC_SHADERSTATE: u32NumIntVSConst = 2\nSC_SHADERSTATE: u32NumIntPSConst = 0\n"
            "SC_SHADERSTATE: u32NumIntGSConst = 0\nSC_SHADERSTATE: u32NumBoolVSConst = 0\n"
            "SC_SHADERSTATE: u32NumBoolPSConst = 2\nSC_SHADERSTATE: u32NumBoolGSConst = 0\n"
            "\nSC_SHADERSTATE: *** Bool PS ConstantsSC_SHADERSTATE: b0 = TRUE\nSC_SHADERSTATE: b1 = FALSE\n"
            "SC_SHADERSTATE: u32NumFloatVSConst = 0\nSC_SHADERSTATE: u32NumFloatPSConst = 1\n"
            "SC_SHADERSTATE: u32NumFloatGSConst = 0\n"
            "\nSC_SHADERSTATE: *** Float PS ConstantsSC_SHADERSTATE: c0 = (1.000000,0.500000,0.000000,-2.000000)\n"
            "fConstantsAvailable = [0, 33]\n"
            "u32SCOptions[0] = 0x00000021,0x00000000,0x00000000,0x00000000,0x00000000,0x00000000,0x00000100\n"
            "SCOption_C0,SCOption_KEL40_DISABLE_INDEXED_RESOURCE_TYPE_CHECK\n"
            "ScheduleStrategy: 12(list7)\nMinVGPR strategy requested = 0x17\n");

    struct Case {
        uint32_t strategy;
        const char* line;
    };
    // Strategy 0 prints no line at all, and an unlisted number is still printed, as unknown.
    const Case cases[] = {{0, ""},
                          {13, "ScheduleStrategy = 13(listuser), vmem=(1,2), smem=(3,4), lds=(5,6)\n"},
                          {14, "ScheduleStrategy: 14(unknown)\n"}};
    for (const Case& c : cases) {
        ShaderInput plain{};
        CompileParams p{};
        p.scheduleStrategy = c.strategy;
        // Six different limits make a swapped pair visible; they are printed for strategy 13 and
        // ignored for the other two.
        for (uint32_t i = 0; i < 6; ++i) p.userListLimits[i] = i + 1;
        plain.params = &p;
        EXPECT_EQ(Dump(plain), kHead + kZeroCounts + kZeroWords + "\n" + c.line) << c.strategy;
    }
}

} // namespace
} // namespace sc
