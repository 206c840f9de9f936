// sccompile's record listing and register dump as a user reads them: the
// stage's printer chosen by its kind, a geometry stage's copy shader listed
// after it, and the stage registers in the layout of the chip's generation.
#include "ListingInstructions.h"
#include "testsupport/ChildProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kDumpWaitMs = 20000;

std::string Corpus(const char* name) { return std::string(IL_CORPUS_DIR) + "/" + name; }

// The whole standard output of a run that must succeed.
std::string DumpOf(const std::vector<std::string>& args) {
    valtor::test::ChildProgram tool("sccompile", args);
    EXPECT_TRUE(tool.Started());
    EXPECT_EQ(tool.WaitExit(kDumpWaitMs), 0) << tool.Errors();
    return tool.StandardOutput();
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The instruction lines of `listing` from the line after `from` (or the
// start) to the next "end" line, as ListingInstructions closes them up.
std::string InstructionsOf(const std::string& listing, size_t from) {
    std::string out;
    const size_t end = listing.find("\nend\n", from);
    for (size_t at = from; at < end;) {
        const size_t next = listing.find('\n', at);
        const std::string line = listing.substr(at, next - at);
        at = next + 1;
        if (line.rfind("  ", 0) != 0 || line.find("//") == std::string::npos) continue;
        std::string squeezed;
        for (char ch : line.substr(2, line.find("//") - 2))
            if (ch != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += ch;
        while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
        if (!squeezed.empty()) out += squeezed + "\n";
    }
    return out;
}

// The program information's code length printed after `from`.
unsigned CodeLengthAfter(const std::string& text, size_t from) {
    const std::string key = "codeLenInByte        = ";
    const size_t at = text.find(key, from);
    return at == std::string::npos ? 0u : static_cast<unsigned>(std::stoul(text.substr(at + key.size())));
}

// The geometry program and its copy shader are one buffer: the record's
// listing shows them as two programs, the copy one from its own first
// instruction, and the register dump follows the geometry section (the
// merged export-geometry section on family 7) with the copy shader's vertex
// section.
TEST(StageDumps, AGeometryStageListsItsCopyShaderAsASecondProgram) {
    const std::string path = Corpus("gs_passthrough.il");
    // Family 7 lists it through the merged-stage entries (an export and
    // geometry stage), family 4 through the single-stage ones.
    for (const char* family : {"4", "7"}) {
        SCOPED_TRACE(std::string("family ") + family);
        valtor::test::ChildProgram plain("sccompile", {"--family", family, path});
        ASSERT_TRUE(plain.Started());
        const std::string all = valtor::test::ListingInstructions(plain, kDumpWaitMs);
        ASSERT_EQ(plain.WaitExit(kDumpWaitMs), 0) << plain.Errors();
        const size_t firstEnd = all.find("s_endpgm\n");
        ASSERT_NE(firstEnd, std::string::npos) << all;

        const std::string dump = DumpOf({"--family", family, "--stage-listing", "--registers", path});
        ASSERT_EQ(Occurrences(dump, "\nshader main\n"), 1u) << dump;
        ASSERT_EQ(Occurrences(dump, "\nshader Copy_Shader\n"), 1u) << dump;
        const size_t copyAt = dump.find("\nshader Copy_Shader\n");
        EXPECT_EQ(InstructionsOf(dump, 0), all.substr(0, firstEnd + 9));
        EXPECT_EQ(InstructionsOf(dump, copyAt), all.substr(firstEnd + 9));
        EXPECT_NE(dump.find("end\ncs\n"), std::string::npos) << dump;

        const std::string heading = std::string(family) == "7"
                                        ? "; ----------------- PRS Data ------------------------\n"
                                        : "; ----------------- GS Data ------------------------\n";
        const size_t gs = dump.find(heading);
        const size_t vs = dump.find("; ----------------- VS Data ------------------------\n");
        ASSERT_NE(gs, std::string::npos) << dump;
        ASSERT_GT(vs, gs) << dump;
        EXPECT_NE(dump.find("; SPI_SHADER_PGM_RSRC2_GS = 0x", gs), std::string::npos);
        EXPECT_NE(dump.find("; VGT_GS_OUT_PRIM_TYPE    = 0x", gs), std::string::npos);
        EXPECT_NE(dump.find("; maxOutputVertexCount     = 3\n", gs), std::string::npos) << dump.substr(gs);
        // The copy shader's section is its own program, not the geometry one.
        const unsigned whole = CodeLengthAfter(dump, gs), copy = CodeLengthAfter(dump, vs);
        EXPECT_GT(copy, 0u);
        EXPECT_LT(copy, whole);
        // Its listing counts from its own start: the last instruction (the
        // one-word end of program) sits four bytes before its code length.
        const size_t lastWord = dump.rfind("// 0000", dump.find("\nend\n", copyAt));
        ASSERT_GT(lastWord, copyAt);
        EXPECT_EQ(std::stoul(dump.substr(lastWord + 3, 12), nullptr, 16) + 4, copy) << dump.substr(copyAt);
        EXPECT_NE(dump.find("; SPI_SHADER_PGM_RSRC2_VS = 0x", vs), std::string::npos);
        EXPECT_NE(dump.find("; exportVertexSize          = 4\n", vs), std::string::npos) << dump.substr(vs);
    }
}

// The pixel registers of the same program in each generation's layout.
TEST(StageDumps, PixelRegistersFollowTheGenerationsLayout) {
    struct Layout {
        const char* family;
        bool newest;
    };
    for (const Layout& l : {Layout{"1", false}, Layout{"4", false}, Layout{"6", false}, Layout{"7", true}}) {
        const std::string dump = DumpOf({"--family", l.family, "--registers", Corpus("ps_blend.il")});
        const size_t ps = dump.find("; ----------------- PS Data ------------------------\n");
        ASSERT_NE(ps, std::string::npos) << l.family << dump;
        const std::string section = dump.substr(ps);
        // Two interpolated inputs, one colour target written whole.
        EXPECT_NE(section.find("SPIC:NUM_INTERP             = 2\n"), std::string::npos) << l.family << section;
        EXPECT_NE(section.find("; CB_SHADER_MASK          = 0x0000000F\nCB:OUTPUT0_ENABLE           = 15\n"),
                  std::string::npos)
            << l.family << section;
        EXPECT_EQ(section.find("SSPRP:INTRA_WAVE") != std::string::npos, l.newest) << l.family;
        EXPECT_EQ(section.find("SPIC:LATE_PC_DEALLOC") != std::string::npos, l.newest) << l.family;
        EXPECT_EQ(section.find("SPIC:FOG_ADDR") != std::string::npos, !l.newest) << l.family;
        EXPECT_NE(section.find("DB:CONSERVATIVE_Z_EXPORT    = 0; EXPORT_ANY_Z\n"), std::string::npos) << l.family;
    }
}

// On the newest generation a hull shader is the second half of a merged
// stage and dumps as one; on an older one it is a hull stage of its own.
TEST(StageDumps, AHullStageDumpsAsTheMergedStageWhereStagesMerge) {
    const std::string merged = DumpOf({"--family", "7", "--stage-listing", "--registers", Corpus("hs_constant.il")});
    EXPECT_EQ(Occurrences(merged, "\nshader main\n"), 1u) << merged;
    EXPECT_NE(merged.find("; ----------------- SS Data ------------------------\n"), std::string::npos) << merged;
    EXPECT_EQ(merged.find("HS Data"), std::string::npos) << merged;
    EXPECT_NE(merged.find("SSPRH:USER_SGPR              = "), std::string::npos) << merged;

    const std::string single = DumpOf({"--family", "4", "--stage-listing", "--registers", Corpus("hs_constant.il")});
    EXPECT_EQ(Occurrences(single, "\nshader main\n"), 1u) << single;
    EXPECT_NE(single.find("; ----------------- HS Data ------------------------\n"), std::string::npos) << single;
    EXPECT_NE(single.find("SSPRH:USER_SGPR             = "), std::string::npos) << single;
}

TEST(StageDumps, ComputeRegistersNameTheGroupSize) {
    const std::string dump = DumpOf({"--family", "7", "--registers", Corpus("cs_add.il")});
    EXPECT_NE(dump.find("; ----------------- CS Data ------------------------\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("NumThreadX                       = 64\nNumThreadY                       = 1\n"
                        "NumThreadZ                       = 1\nbOrderedAppendEnable             = FALSE\n"),
              std::string::npos)
        << dump;
}

TEST(StageDumps, WordsGoAlone) {
    valtor::test::ChildProgram tool("sccompile", {"--words", "--registers", Corpus("ps_blend.il")});
    ASSERT_TRUE(tool.Started());
    EXPECT_EQ(tool.WaitExit(kDumpWaitMs), 64);
}

} // namespace
