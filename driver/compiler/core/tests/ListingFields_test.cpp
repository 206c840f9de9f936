#include "core/ListingFields.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace sc {
namespace {

void Append(void* handle, const char*, const char* format, va_list args) {
    char buffer[1024];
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
    SCUserDataElement element{4, 0x20, 2, 1, 9};
    out.userElements = &element;
    out.userElementCount = 1;
    const ProgramInfoFields p = ProgramInfoFieldsOf(out);
    ASSERT_EQ(p.userElements.size(), 1u);
    EXPECT_EQ(p.userElements[0].regOffset, 2u);
    EXPECT_EQ(p.userElements[0].rangeId, 9u);
    EXPECT_TRUE(p.extUserElements.empty());

    PrintCallbackFn fn = Append;
    std::string s;
    DumpProgramInfo(&s, &fn, p);
    EXPECT_NE(s.find("codeLenInByte        = 96 bytes;"), std::string::npos) << s;
    EXPECT_NE(s.find("NumVgprs             = 12;\nNumSgprs             = 16;"), std::string::npos) << s;
    EXPECT_NE(s.find("NumInst         = 7\n"), std::string::npos) << s;
    EXPECT_NE(s.find("uNumMovInst    = 3\n"), std::string::npos) << s;
    EXPECT_NE(s.find("MemSizePerThread (dwords/thread)    =5\n"), std::string::npos) << s;
}

} // namespace
} // namespace sc
