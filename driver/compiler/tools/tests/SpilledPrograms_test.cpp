// A pixel shader with more values live at once than the vector file holds,
// through sccompile as a user runs it: it compiles, the excess waiting in
// scratch memory, stored after the instructions that make it and loaded
// again before its readers.
#include "ListingInstructions.h"
#include "testsupport/ChildProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace {

constexpr int kSpillWaitMs = 60000;

// 99 four-component products of the position and literals, all multiplied
// together last to first: some 390 dwords live at once before the first
// multiply.
std::string PressureShader() {
    std::string text = "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n";
    for (uint32_t i = 0; i < 10; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "dcl_literal l%u, 0x%08X, 0x%08X, 0x%08X, 0x%08X\n", i,
                      0x3F800000u + i * 4097u, 0x40000000u + i * 8191u, 0x40400000u + i * 12289u,
                      0x40800000u + i * 16381u);
        text += line;
    }
    for (uint32_t i = 0; i < 99; ++i)
        text +=
            "mad r" + std::to_string(i) + ", v0, l" + std::to_string(i % 10) + ", l" + std::to_string(i / 10) + "\n";
    text += "mov r99, r98\n";
    for (uint32_t i = 98; i-- > 0;) text += "mul r99, r99, r" + std::to_string(i) + "\n";
    return text + "mov o0, r99\nend\n";
}

uint32_t Count(const std::string& text, const std::string& what) {
    uint32_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(SpilledPrograms, ValuesBeyondTheVectorFileWaitInScratchMemory) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / "pressure.il";
    std::ofstream(path) << PressureShader();
    struct Case {
        const char* family;
        const char* store;
        const char* load;
        const char* secondSlot;
    };
    for (const Case& c : {Case{"7", "scratch_store_dword off, v", "scratch_load_dword v", " inst_offset:4\n"},
                          Case{"4", "buffer_store_dword v", "buffer_load_dword v", " offset:4\n"}}) {
        valtor::test::ChildProgram tool("sccompile", {"--family", c.family, path.string()});
        ASSERT_TRUE(tool.Started());
        const std::string listing = valtor::test::ListingInstructions(tool, kSpillWaitMs);
        EXPECT_EQ(tool.WaitExit(kSpillWaitMs), 0) << c.family << ": " << tool.Errors();
        const uint32_t stores = Count(listing, c.store);
        // Some 390 dwords live at once, 256 registers.
        EXPECT_GE(stores, 100u) << c.family;
        EXPECT_EQ(Count(listing, c.load), stores) << c.family;
        // Each value its own slot, four bytes after the one before.
        EXPECT_NE(listing.find(c.secondSlot), std::string::npos) << c.family;
        // Every reload is waited for before its reader.
        EXPECT_GE(Count(listing, "s_waitcnt vmcnt(0)"), stores) << c.family;
        EXPECT_EQ(listing.substr(listing.size() - 9), "s_endpgm\n") << c.family;
    }
}

// The pressure shader scaled at the end by a constant its descriptor in
// user data reaches: the descriptor stays live across every spill.
std::string PressureShaderReadingUserData() {
    std::string text = PressureShader();
    text.insert(text.find("dcl_literal"), "dcl_cb cb0[1]\n");
    text.insert(text.find("mov o0, r99"), "mul r99, r99, cb0[0]\n");
    return text;
}

// The scalar registers a listing operand names ("s9", "s[12:15]"), or none.
std::pair<int, int> ScalarRange(const std::string& operand) {
    int first = -1, last = -1;
    if (std::sscanf(operand.c_str(), "s[%d:%d]", &first, &last) == 2) return {first, last};
    if (std::sscanf(operand.c_str(), "s%d", &first) == 1) return {first, first};
    return {-1, -1};
}

// On an older family the hardware writes the wave's scratch offset after the
// user data (eight registers on the pixel stage) and the stage's state
// register (s8): the spill accesses read it in s9 and the resource in the
// next four-register run, and nothing the program writes before the
// constant's load lands on the descriptor that load reads.
TEST(SpilledPrograms, TheScratchOffsetArrivesAfterTheUserData) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / "pressure-cb.il";
    std::ofstream(path) << PressureShaderReadingUserData();
    valtor::test::ChildProgram tool("sccompile", {"--family", "4", path.string()});
    ASSERT_TRUE(tool.Started());
    const std::string listing = valtor::test::ListingInstructions(tool, kSpillWaitMs);
    ASSERT_EQ(tool.WaitExit(kSpillWaitMs), 0) << tool.Errors();
    EXPECT_GE(Count(listing, "buffer_store_dword v"), 100u);
    EXPECT_EQ(Count(listing, "buffer_store_dword v") + Count(listing, "buffer_load_dword v"),
              Count(listing, ", s[12:15], s9"));
    const size_t load = listing.find("s_buffer_load_dwordx4 ");
    ASSERT_NE(load, std::string::npos);
    const std::string loadLine = listing.substr(load, listing.find('\n', load) - load);
    const std::pair<int, int> descriptor = ScalarRange(loadLine.substr(loadLine.find(", ") + 2));
    ASSERT_GE(descriptor.first, 0) << loadLine;
    EXPECT_LT(descriptor.second, 8) << loadLine;
    std::istringstream before(listing.substr(0, load));
    for (std::string line; std::getline(before, line);) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::pair<int, int> written = ScalarRange(line.substr(space + 1));
        EXPECT_FALSE(written.first >= 0 && written.first <= descriptor.second && written.second >= descriptor.first)
            << line;
    }
}

} // namespace
