// The expansion's opcode lookups answer from tables built once: the machine
// opcode and compare condition of a front-end opcode, its alternate, and the
// sampling row of an IL opcode, each at the edges of its table's range.
#include "ilexpand/ImageInstructions.h"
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

} // namespace
