/*
 * Checks the field views built from a ShaderOutput record for dumping. One test prints a view
 * through Append, which gathers the text in a string to search; the other inspects the views of a
 * record and its copy shader directly, without printing.
 */
#include "core/ListingFields.h"
#include "core/RegisterFields.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace sc {
namespace {

void Append(void* handle, const char*, const char* format, va_list args) {
    char buffer[1024];
    // One call adds at most 1023 characters: vsnprintf cuts longer text and still terminates it.
    vsnprintf(buffer, sizeof buffer, format, args);
    *static_cast<std::string*>(handle) += buffer;
}

TEST(ProgramInfoFieldsOf, ListingShowsTheRecordsValues) {
    ShaderOutput out{};
    out.codeLenInByte = 96;
    out.NumVgprs = 12;
    out.NumSgprs = 16;
    out.stats.NumInst = 7;
    out.stats.uNumMovInst = 3;
    out.MemSizePerThread = 5;
    // Five different values, so a mixed-up field shows: the third must come back as regOffset 2,
    // the fifth as rangeId 9.
    SCUserDataElement element{4, 0x20, 2, 1, 9};
    out.userElements = &element;
    out.userElementCount = 1;
    const ProgramInfoFields p = ProgramInfoFieldsOf(out);
    // An assertion that stops the test, since the next lines index element 0.
    ASSERT_EQ(p.userElements.size(), 1u);
    EXPECT_EQ(p.userElements[0].regOffset, 2u);
    EXPECT_EQ(p.userElements[0].rangeId, 9u);
    EXPECT_TRUE(p.extUserElements.empty());

    PrintCallbackFn fn = Append;
    std::string s;
    DumpProgramInfo(&s, &fn, p);
    EXPECT_NE(s.find("codeLenInByte        = 96 bytes;"), std::string::npos) << s;
    // Spans the newline, so it also pins NumSgprs directly after NumVgprs.
    EXPECT_NE(s.find("NumVgprs             = 12;\nNumSgprs             = 16;"), std::string::npos) << s;
    EXPECT_NE(s.find("NumInst         = 7\n"), std::string::npos) << s;
    EXPECT_NE(s.find("uNumMovInst    = 3\n"), std::string::npos) << s;
    EXPECT_NE(s.find("MemSizePerThread (dwords/thread)    =5\n"), std::string::npos) << s;
}

} // namespace
} // namespace sc

namespace sc {
namespace {

// A record whose counts run past its arrays (a driver's stale or corrupt
// record) dumps at most what the arrays hold; the copy shader's view is its
// own program's.
TEST(RegisterFieldsOf, CountsPastTheRecordsArraysAreCut) {
    ShaderOutput out{};
    out.stageKind = 2;
    out.codeLenInByte = 96;
    out.inputMappingCount = 1000;
    out.outputMappingCount = 1000;
    out.paramExportCount = 1000;
    out.copyShader.codeLenInByte = 32;
    out.copyShader.userElementCount = 1000;
    out.copyShader.outputMappingCount = 1000;
    out.copyShader.SPI_SHADER_PGM_RSRC2_VS = 6;
    out.VGT_STRMOUT_CONFIG = 0x11;
    // Built first and kept alive, because the main view stores this object's address.
    const RegisterDumpFields copy = CopyShaderRegisterFieldsOf(out);
    const RegisterDumpFields view = RegisterFieldsOf(out, &copy);
    EXPECT_EQ(view.inputMappings.size(), ShaderOutput::kMaxInputMappings);
    EXPECT_EQ(view.outputMappings.size(), ShaderOutput::kMaxOutputMappings);
    EXPECT_TRUE(view.inputUsage.unknown && view.inputControlPointUsage.unknown && view.inputPatchConstantUsage.unknown);
    EXPECT_EQ(view.copyShader, &copy);
    EXPECT_EQ(copy.programInfo.userElements.size(), CopyShaderRecord::kMaxUserElements);
    EXPECT_EQ(copy.outputMappings.size(), ShaderOutput::kMaxOutputMappings);
    // 32 rather than the outer record's 96 shows whose length was taken.
    EXPECT_EQ(copy.codeLenInByte, 32u);
    EXPECT_EQ(copy.SPI_SHADER_PGM_RSRC2_VS, 6u);
    // Set only on the outer record, yet the copy shader's view carries it.
    EXPECT_EQ(copy.VGT_STRMOUT_CONFIG, 0x11u);
}

} // namespace
} // namespace sc
