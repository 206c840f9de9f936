// The expansion's opcode lookups answer from tables built once: the machine
// opcode and compare condition of a front-end opcode, its alternate, and the
// sampling row of an IL opcode, each at the edges of its table's range;
// and no family asked after the sampling row claims a sampling opcode.
#include "frontend/ILOpcodeTable.h"
#include "frontend/ILToken.h"
#include "ilexpand/ImageInstructions.h"
#include "ilexpand/LaterClaims.h"
#include "ilexpand/MachineOpcodeMap.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace sc;

namespace {

TEST(MachineOpcodeMap, FrontEndOpcodesMapToTheirRowAndOthersToNone) {
    constexpr uint32_t kUntouched = 0xDEADu;
    struct Case {
        const char* what;
        int32_t frontEnd;
        int32_t machine;
        uint32_t condition;
    };
    const Case cases[] = {
        {"a move", 40, 824, 0},
        {"a legacy compare takes its condition", 36, 601, 3},
        {"the largest opcode listed", 983, 602, 7},
        {"the first opcode past the rows", 984, -1, kUntouched},
        {"an opcode in a gap of the rows", 0, -1, kUntouched},
        {"a negative opcode", -1, -1, kUntouched},
        {"an opcode far past the rows", 1 << 20, -1, kUntouched},
    };
    for (const Case& c : cases) {
        uint32_t condition = kUntouched;
        EXPECT_EQ(MachineOpcodeOf(c.frontEnd, &condition), c.machine) << c.what;
        EXPECT_EQ(condition, c.condition) << c.what;
        EXPECT_EQ(MachineOpcodeOf(c.frontEnd), c.machine) << c.what;
    }
}

TEST(MachineOpcodeMap, OnlyTheLegacyMinimumAndMaximumHaveAlternates) {
    EXPECT_EQ(AlternateMachineOpcodeOf(22), 788);
    EXPECT_EQ(AlternateMachineOpcodeOf(23), 811);
    for (int32_t frontEnd : {40, 131, 983, 984, 0, -1}) EXPECT_EQ(AlternateMachineOpcodeOf(frontEnd), -1) << frontEnd;
}

TEST(SamplingRows, AnOpcodeFindsItsOwnRowAndNoOtherOpcodeFindsOne) {
    // The first and the last row of the table, a load, and the largest
    // opcode that has a row.
    for (uint32_t il : {138u, 938u, 134u, 785u}) {
        const SamplingRow* row = FindSamplingRow(il);
        ASSERT_NE(row, nullptr) << il;
        EXPECT_EQ(row->ilOpcode, il);
    }
    for (uint32_t il : {0u, 135u, 939u, 1023u, 1024u, UINT32_MAX}) EXPECT_EQ(FindSamplingRow(il), nullptr) << il;
}

// The expansion asks for the sampling row before the families and checks
// below it; were one of them to claim a sampling opcode, that opcode would
// silently take the sampling expansion in place of its own.
TEST(SamplingRows, NoFamilyAskedAfterTheSamplingRowClaimsASamplingOpcode) {
    uint32_t sampling = 0;
    for (uint32_t il = 0; il < ILOpcodeTable::kEntryCount; ++il) {
        if (!FindSamplingRow(il)) continue;
        ++sampling;
        const char* claim = ClaimAfterSampling(il);
        EXPECT_EQ(claim, nullptr) << ILOpcodeTable::Name(il) << " (" << il << ") is claimed by " << claim;
    }
    EXPECT_NE(sampling, 0u);
}

// The claims answer for each family and check the expansion asks after the
// sampling row, so the test above reads what the expansion reads.
TEST(SamplingRows, EachFamilyAskedAfterTheSamplingRowAnswersForItsOwn) {
    struct Case {
        const char* mnemonic;
        const char* family;
    };
    const Case cases[] = {
        {"lane_id", "machine-only rows"},
        {"ibit_extract", "machine-only rows"},
        {"sin_native_vec", "native trigonometry"},
        {"cos_native_vec", "native trigonometry"},
        {"f16log", "half arithmetic"},
        {"f16tou16", "narrow integers"},
        {"uor3", "fused integers"},
        {"ballot", "ballot"},
        {"pk_f32u8tou32", "byte pack"},
        {"f16lg", "half compares"},
        {"f16mad", "half fused multiply-adds"},
        {"u16lt", "narrow compares"},
        {"i16mov", "half moves"},
        {"imad_i32_i4", "mixed multiply-adds"},
        {"i16cbits", "narrow bit count"},
        {"append_buf_alloc", "append counter"},
        {"append_buf_consume", "append counter"},
        {"dcl_literal", "a check of one opcode"},
    };
    for (const Case& c : cases) {
        const int32_t il = ILOpcodeTable::Lookup(c.mnemonic);
        ASSERT_GE(il, 0) << c.mnemonic;
        const char* claim = ClaimAfterSampling(static_cast<uint32_t>(il));
        ASSERT_NE(claim, nullptr) << c.mnemonic;
        EXPECT_STREQ(claim, c.family) << c.mnemonic;
    }
    for (uint32_t il : {129u, 132u, 133u}) EXPECT_STREQ(ClaimAfterSampling(il), "geometry messages") << il;
    for (uint32_t il :
         {uint32_t{IL_OP_IFC}, uint32_t{IL_OP_ENDFUNC}, uint32_t{IL_OP_RESINFO}, uint32_t{IL_OP_SAMPLEPOS}})
        EXPECT_STREQ(ClaimAfterSampling(il), "a check of one opcode") << il;
    // An instruction of none of them, and opcodes past the table.
    EXPECT_EQ(ClaimAfterSampling(static_cast<uint32_t>(ILOpcodeTable::Lookup("add"))), nullptr);
    for (uint32_t il : {ILOpcodeTable::kEntryCount, UINT32_MAX}) EXPECT_EQ(ClaimAfterSampling(il), nullptr) << il;
}

} // namespace
