/*
 * Checks how user data elements are printed, one at a time by DumpUserElement and as a stage's
 * complete list by DumpShaderConstants. The callback appends to the string passed as handle, and
 * each test compares the whole text.
 */
#include "UserDataListing.h"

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

PrintCallbackFn g_fn = Append;

TEST(DumpUserElement, RegisterRangeOrOffsets) {
    // Start 2 and size 4 print as s[2:5], since 2 + 4 - 1 is 5.
    const UserDataElement ordinary{17, 3u << 24, 2, 4, 0};
    std::string s;
    DumpUserElement(&s, &g_fn, ordinary, 0, 0, false);
    EXPECT_EQ(s, ";  userElements[0]      = PTR_RESOURCE_TABLE, Element=4 dwords, s[2:5]\n");
    // A nonzero top byte in the size word marks the element as extended, so the same 2 and 4
    // become offsets instead of registers.
    const UserDataElement extended{17, 3u << 24, 2, 4 | (1u << 24), 0};
    s.clear();
    DumpUserElement(&s, &g_fn, extended, 1, 0, false);
    EXPECT_EQ(s, ";  extUserElements 1[1] = PTR_RESOURCE_TABLE, Element=4 dwords, offset 2:5 dwords\n");
}

TEST(DumpUserElement, LogicalBindingAndUnknownType) {
    // The top byte 7 prints as size 8, one more than stored. Register 1 plus the base 4 passed
    // below gives s5.
    const UserDataElement resource{0, 7 | (7u << 24), 1, 1, 3};
    std::string s;
    DumpUserElement(&s, &g_fn, resource, 2, 4, true);
    EXPECT_EQ(s, ";  userElements[2]      = IMM_RESOURCE, rangeId=3, descriptorId=7, elementSize=8, s5\n");
    s.clear();
    DumpUserElement(&s, &g_fn, UserDataElement{40, 9, 0, 1, 0}, 0, 0, false);
    EXPECT_EQ(s, ";  userElements[0]      = ???, s0\n");
}

TEST(DumpShaderConstants, ExtendedOnlyHasNoHeadingAndHighTypesAreSkipped) {
    const UserDataElement ext[2] = {{40, 0, 0, 1, 0}, {3, 5, 1, 1 | (2u << 24), 0}};
    StageDescriptionFields stage{};
    stage.extUserData = ext;
    stage.extUserDataCount = 2;
    std::string s;
    DumpShaderConstants(&s, &stage, &g_fn);
    EXPECT_EQ(s, "//! extended_user_data 2 = IMM_VERTEX_BUFFER, 5, 1, 0, 1, 1\n");
}

TEST(DumpShaderConstants, StaticDescriptorsNeedLogicalIds) {
    const uint32_t words[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const StaticDescriptor desc{0, 4, words};
    const UserDataElement el{0, 7u << 24, 0, 16, 4};
    StageDescriptionFields stage{};
    stage.userData = &el;
    stage.userDataCount = 1;
    stage.staticDescriptors = &desc;
    stage.staticDescriptorCount = 1;
    std::string plain;
    DumpShaderConstants(&plain, &stage, &g_fn);
    EXPECT_EQ(plain, "//! constants:\n//! user_data = IMM_RESOURCE, 0, 8, 0, 0, 16\n");
    // Bit 10 turns on logical ids: the line gains the final 4 and the static descriptor's 16 words
    // appear.
    stage.flags = 1u << 10;
    std::string logical;
    DumpShaderConstants(&logical, &stage, &g_fn);
    EXPECT_EQ(logical,
              "//! constants:\n//! user_data_logical_id = IMM_RESOURCE, 0, 8, 0, 0, 16, 4\n"
              "//! static_descriptor = IMM_RESOURCE, 4, 0x1,0x2,0x3,0x4,0x5,0x6,0x7,0x8,0x9,0xa,0xb,0xc,0xd,0xe,0xf,"
              "0x10,\n");
}

} // namespace
