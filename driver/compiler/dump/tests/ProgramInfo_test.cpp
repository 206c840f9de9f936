/*
 * Checks the text that DumpProgramInfo writes for a program's statistics, launch flags and
 * constants. Dump collects the callback's formatted pieces in one string, and the tests compare
 * only selected parts of it, so other lines can change without breaking them.
 */
#include "ProgramInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace sc;

namespace {

void Append(void* handle, const char*, const char* format, va_list args) {
    char buffer[1024];
    vsnprintf(buffer, sizeof buffer, format, args);
    *static_cast<std::string*>(handle) += buffer;
}

std::string Dump(const ProgramInfoFields& info) {
    PrintCallbackFn fn = Append;
    std::string s;
    DumpProgramInfo(&s, &fn, info);
    return s;
}

TEST(DumpProgramInfo, MinimalRecord) {
    ProgramInfoFields info{};
    info.codeLenInByte = 64;
    info.numVgprs = 4;
    info.numSgprs = 8;
    info.scheduleScores[1] = 2.5;
    const std::string s = Dump(info);
    EXPECT_EQ(s.substr(0, 41), "\ncodeLenInByte        = 64 bytes;\n\nuserEl");
    EXPECT_EQ(s.find("launchModeFlags"), std::string::npos);
    EXPECT_EQ(s.find("ConstantUsage"), std::string::npos);
    EXPECT_EQ(s.find("uNumPosFetchBytes"), std::string::npos);
    EXPECT_NE(s.find("NumVgprs             = 4;\nNumSgprs             = 8;\nFloatMode"), std::string::npos);
    EXPECT_NE(s.find("Intent           = YB_OPT_INTENT_UNSET\n"), std::string::npos);
    EXPECT_NE(s.find("MemSizePerThread (dwords/thread)    =0\n; Scheduler stats\n"), std::string::npos);
    // The score is the last thing printed, with two decimals. The text must hold at least 24
    // characters, or the subtraction wraps and substr throws.
    EXPECT_EQ(s.substr(s.size() - 24), "                = 2.50 \n");
}

TEST(DumpProgramInfo, LaunchFlagsWithReservedBits) {
    ProgramInfoFields info{};
    // Bits 10 and 13 are set: one prints as a named flag, the other as a reserved field shifted
    // down to 1.
    info.launchModeFlags = 0x2400;
    const std::string s = Dump(info);
    EXPECT_NE(s.find("; launchModeFlags    = 0x00002400\nreserved             = 0x00000001;\n"
                     "externalLogicalBinding = TRUE;\n"),
              std::string::npos);
}

TEST(DumpProgramInfo, ConstantsAndUsage) {
    ProgramInfoFields info{};
    // A usage word covers 32 constants, so index 1 is labelled c32 to c63.
    info.floatConstantUsage[1] = 0x10;
    info.floatConstants.push_back({3, {1.0f, 0.5f, 0.0f, -2.0f}});
    // The last value is printed as signed, so 0xFFFFFFFF becomes -1.
    info.internalIntConstants.push_back({1, 2, 3, 4, 0xFFFFFFFFu});
    const std::string s = Dump(info);
    EXPECT_NE(s.find(";fConstantUsage[c32 to c63]  = 0x00000010\n"), std::string::npos);
    EXPECT_NE(s.find(";Def'ed float constants:\n;  c[3] = (1, 0.5, 0, -2)\n"), std::string::npos);
    EXPECT_NE(s.find(";  i[1] = comp: 2, src_type: 3, src_num: 4, src_val: -1\n"), std::string::npos);
}

} // namespace
