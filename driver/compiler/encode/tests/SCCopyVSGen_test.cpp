// The copy shader's user data where the driver lays it out: the generator
// takes the driver's registers for the global table's pointer (and, with
// stream output, the buffers' table's), copies a pointer that is not in an
// even pair into one, reads one the driver keeps in its extended table,
// and refuses a layout it cannot use with error 30.
#include "ProgramListing.h"
#include "SCCopyVSGen.h"
#include "SCShaderInfoGS.h"
#include "tests/support/IRTestHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace {

// Builds a small geometry program with a chosen user data layout, generates its copy shader and
// checks the listing or the error. Generate does the shared work: it fills a stage descriptor from
// a Layout, creates the shader info from it, notes the program's output and runs the generator.
// The tests keep the harness and the Layout alive while they read the Result, whose info was made
// from both.
constexpr uint32_t kEnd = 0xBF810000u;
constexpr uint32_t kGlobalTable = 24;
constexpr uint32_t kStreamOutTable = 22;
constexpr uint32_t kExtendedTable = 25;

// The tables fill this by position, so a new member belongs at the end. With 0x80 or 0x400 in
// flags the driver's entries in main are used; with 0 the compiler places the pointer itself.
struct Layout {
    std::vector<SCUserDataElement> main;
    std::vector<SCUserDataElement> ext;
    uint32_t flags = 0x80;
    uint32_t highAddress = 0;
    bool streamOut = false;
    bool getPc = false;
};

struct Result {
    // -1 means the generator has not run, since 0 is its success value.
    int error = -1;
    std::string listing;
    SCShaderInfoGS* info = nullptr;
};

// One position the geometry stage wrote, copied on family 4.
Result Generate(IRTestHarness& h, Layout& layout) {
    static const uint32_t program[2] = {0x7e000000u, kEnd};
    h.compiler().SetCurrentStage(2);
    if (layout.getPc) h.compiler().SetOption(150);
    static ShaderOutput records[15];
    // The records are static and shared by successive calls, so they are cleared to keep one case
    // from seeing what an earlier one left.
    for (ShaderOutput& r : records) r = ShaderOutput{};
    for (uint32_t e = 6; e < 15; ++e) h.compiler().SetStageEntry(e, &records[e]);
    auto* descriptor = ir::InstArena(h.compiler()).New<SCStageDescriptor>();
    descriptor->hwStageWord = 3;
    descriptor->userDataLayoutFlags = layout.flags;
    descriptor->highAddress = layout.highAddress;
    descriptor->userElementCount = static_cast<uint32_t>(layout.main.size());
    // The descriptor points into the layout's own vectors, which must not be resized or destroyed
    // while it is in use.
    descriptor->userElements = layout.main.data();
    descriptor->userElementCapacity = descriptor->userElementCount;
    descriptor->extUserElementCount = static_cast<uint32_t>(layout.ext.size());
    descriptor->extUserElements = layout.ext.data();
    if (layout.streamOut) descriptor->flags |= SCStageDescriptor::StreamOutput;
    Result result;
    result.info = static_cast<SCShaderInfoGS*>(CreateShaderInfo(h.compiler(), *descriptor));
    result.info->code = program;
    result.info->codeBytes = sizeof program;
    result.info->maxOutputVertexCount = 1;
    result.info->rasterStream = 0;
    result.info->NoteRingOutput(0, 6, 0x77777777u);
    if (layout.streamOut) {
        static const uint32_t declarations[1][7] = {{0, 0, 0, 0, 0xF, 0, 0}};
        // EXPECT, because gtest's ASSERT macros return without a value and can't be used in a
        // function that returns a Result.
        EXPECT_TRUE(result.info->NoteStreamOutDeclarations(declarations, 1));
    }
    result.error = GenerateCopyShader(h.compiler());
    if (result.error != 0) return result;
    // The copy shader runs from copyShaderOffset to codeBytes, both in bytes, hence the divisions
    // by 4. The code pointer is read again from info because this range lies behind the two-word
    // program above.
    const auto* words = static_cast<const uint32_t*>(result.info->code) + result.info->copyShaderOffset / 4;
    result.listing = ListWords(words, (result.info->codeBytes - result.info->copyShaderOffset) / 4, ZR4_YD);
    return result;
}

TEST(SCCopyVSGenUserData, TheDriversRegistersHoldTheTablePointers) {
    struct Case {
        const char* what;
        Layout layout;
        const char* prologue; // how the copy shader starts
        uint32_t userSgprs; // the hardware word's count
    };
    // An entry's third value is its first register, or its dword in the extended table, and the
    // fourth its size: dword 6 is loaded from byte 0x18. Bit 24 there goes with the table pointer
    // whose second value is 1. In the program counter case s_getpc_b64 must come first, as it
    // writes both s2 and s3; the move then replaces the low half.
    Case cases[] = {
        {"the compiler's layout: the pointer in s[0:1]", {{}, {}, 0}, "s_load_dwordx4 s[4:7], s[0:1], 0x80", 2},
        {"the driver's pair at s[2:3], the hardware's values after s5",
         {{{7, 0, 4, 2, 0}, {kGlobalTable, 0, 2, 2, 0}}},
         "s_load_dwordx4 s[4:7], s[2:3], 0x80",
         6},
        {"an odd pair is copied to the next even one",
         {{{kGlobalTable, 0, 1, 2, 0}}},
         "s_mov_b32 s4, s1 | s_mov_b32 s5, s2 | s_load_dwordx4 s[8:11], s[4:5], 0x80",
         3},
        {"one register takes the driver's high half",
         {{{kGlobalTable, 0, 0, 1, 0}}, {}, 0x80, 0x1234u},
         "s_mov_b32 s2, s0 | s_mov_b32 s3, 0x00001234 | s_load_dwordx4 s[4:7], s[2:3], 0x80",
         1},
        {"one register, the program counter's high half",
         {{{kGlobalTable, 0, 0, 1, 0}}, {}, 0x400, 0x1234u, false, true},
         "s_getpc_b64 s[2:3] | s_mov_b32 s2, s0 | s_load_dwordx4 s[4:7], s[2:3], 0x80",
         1},
        {"from the extended table, dword 6",
         {{{kExtendedTable, 1, 0, 2, 0}}, {{kGlobalTable, 0, 6, 2u | 1u << 24, 0}}},
         "s_load_dwordx2 s[2:3], s[0:1], 0x18 | s_load_dwordx4 s[4:7], s[2:3], 0x80",
         2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        IRTestHarness h(IRTestHarness::kChipFamily4);
        const Result r = Generate(h, c.layout);
        ASSERT_EQ(r.error, 0);
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(r.listing.rfind(c.prologue, 0), 0u) << r.listing;
        // The count reaches to the end of the highest entry, gaps included: a pair at s[1:2] gives
        // 3.
        EXPECT_EQ(r.info->copyUserSgprs, c.userSgprs);
        // The record names the driver's entries as it gave them.
        const uint32_t count = c.layout.flags & 0x480 ? static_cast<uint32_t>(c.layout.main.size()) : 1u;
        ASSERT_EQ(r.info->copyUserElementCount, count);
        // With flags 0 the record has one entry but layout.main is empty, so there is nothing to
        // index.
        if (c.layout.flags & 0x480)
            for (uint32_t i = 0; i < count; ++i)
                EXPECT_EQ(r.info->copyUserElements[i].location, c.layout.main[i].location);
    }
}

TEST(SCCopyVSGenUserData, StreamOutputTakesTheBuffersTableFromTheDriver) {
    Layout layout{{{kStreamOutTable, 0, 0, 2, 0}, {kGlobalTable, 0, 2, 2, 0}}, {}, 0x80, 0, true};
    IRTestHarness h(IRTestHarness::kChipFamily4);
    const Result r = Generate(h, layout);
    ASSERT_EQ(r.error, 0);
    // The configuration and first record after the user data, the ring's
    // view from the table in s[2:3].
    EXPECT_EQ(r.listing.rfind("s_load_dwordx4 s[8:11], s[2:3], 0x80", 0), 0u) << r.listing;
    // Two pairs, s[0:1] and s[2:3], make four registers.
    EXPECT_EQ(r.info->copyUserSgprs, 4u);
    EXPECT_NE(r.listing.find("s_load_dwordx4 s[12:15], s[0:1], 0x0"), std::string::npos) << r.listing;
}

TEST(SCCopyVSGenUserData, LayoutsTheGeneratorCannotUseAreRefused) {
    struct Case {
        const char* what;
        Layout layout;
    };
    // Most cases are one step from a layout that works. The overlapping pairs s[0:1] and s[1:2]
    // share s1; a pair at 127 would need s128; and the missing pointer case offers table 1 while
    // its extended entry, without bit 24, asks for table 0.
    Case cases[] = {
        {"no global table", {{{7, 0, 0, 2, 0}}}},
        {"two entries on one register",
         {{{kGlobalTable, 0, 0, 2, 0}, {kStreamOutTable, 0, 1, 2, 0}}, {}, 0x80, 0, true}},
        {"the extended entry is one register", {{{kExtendedTable, 0, 0, 2, 0}}, {{kGlobalTable, 0, 6, 1, 0}}}},
        {"the extended table's pointer is missing", {{{kExtendedTable, 1, 0, 2, 0}}, {{kGlobalTable, 0, 6, 2, 0}}}},
        {"the extended entry past dword 255", {{{kExtendedTable, 0, 0, 2, 0}}, {{kGlobalTable, 0, 256, 2, 0}}}},
        {"an entry past the registers", {{{kGlobalTable, 0, 127, 2, 0}}}},
        {"more entries than the record holds",
         {{{kGlobalTable, 0, 0, 2, 0}, {7, 0, 2, 1, 0}, {7, 1, 3, 1, 0}, {7, 2, 4, 1, 0}, {7, 3, 5, 1, 0}}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        IRTestHarness h(IRTestHarness::kChipFamily4);
        const Result r = Generate(h, c.layout);
        EXPECT_EQ(r.error, SCCopyVSGen::kErrorUserDataLayout);
        EXPECT_EQ(r.info->copyShaderOffset, 0u) << "no copy shader behind the program";
    }
    // The extended entry at the last dword the load reaches is placed.
    Layout last{{{kExtendedTable, 0, 0, 2, 0}}, {{kGlobalTable, 0, 255, 2, 0}}};
    IRTestHarness h(IRTestHarness::kChipFamily4);
    // Dword 255 passes where 256 failed above, so the limit applies to the entry's first dword,
    // not its second.
    EXPECT_EQ(Generate(h, last).error, 0);
}

} // namespace
} // namespace sc
