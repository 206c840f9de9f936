/*
 * Checks, from fixed operand words and opcode numbers, how IL tokens are split into register type,
 * register number, opcode, relop and modifier fields, and what the opcode table reports by name
 * and by number. Most tests are tables of cases whose failure message prints the word or name at
 * fault. The token tests need no compiler object, since each helper works on the words passed in.
 */
#include "frontend/ILOpcodeTable.h"
#include "frontend/ILToken.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// The number is the low half and the type sits in bits 16-21, with bit 28 adding 64: 0x10010000
// gives 1 + 64 = 65. Bit 31 takes the high half from the extension, so 5 with extension 2 becomes
// 0x20005. RegisterNumber differs from the plain form only for the register-relative operand,
// where it returns -1.
TEST(ILToken, RegisterNumberRules) {
    struct Case {
        uint32_t operand;
        uint32_t extension;
        int32_t plain;
        int32_t number;
    };
    const Case cases[] = {
        {0x00040005u, 0, 5, 5}, // r5
        {0x80040005u, 0x0002u, 0x20005, 0x20005}, // extended number
        {0x0804FFFFu, 0, -1, -1}, // type 4, bit 27: high half ones
        {0x08040001u, 0, static_cast<int32_t>(0xFFFF0001u), static_cast<int32_t>(0xFFFF0001u)},
        {0x08010001u, 0, 1, 1}, // bit 27 only counts for type 4
        {0x01220003u, 0, 3, -1}, // o3 register-relative
        {0x10010000u, 0, 0, 0}, // type 65 (bit 28)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ILToken::RegisterNumberPlain(c.operand, c.extension), c.plain) << std::hex << c.operand;
        EXPECT_EQ(ILToken::RegisterNumber(c.operand, c.extension), c.number) << std::hex << c.operand;
    }
    EXPECT_EQ(ILToken::RegisterType(0x10010000u), 65u);
    EXPECT_EQ(ILToken::RegisterType(0x00220000u), 34u);
}

TEST(ILToken, OpcodeListTestTreatsSyntheticOpcodesAsNone) {
    EXPECT_EQ(ILToken::ListOpcode(52u | (1u << 16)), 52u);
    EXPECT_EQ(ILToken::ListOpcode(968u), 0u);
    EXPECT_EQ(ILToken::ListOpcode(973u), 0u);
    EXPECT_EQ(ILToken::Relop(52u | (3u << 16)), 3u);
}

TEST(ILOpcodeTable, OperandCountsOfKnownOpcodes) {
    struct Case {
        const char* name;
        uint32_t sources;
        uint32_t destinations;
        uint32_t trailing;
    };
    const Case cases[] = {
        {"call", 0, 0, 1},          {"callnz", 1, 0, 1}, {"def", 0, 1, 4},     {"defb", 0, 1, 1},
        {"case", 0, 0, 1},          {"func", 0, 0, 1},   {"ifc", 2, 0, 0},     {"mad", 3, 1, 0},
        {"sample_c_g_po", 5, 1, 0}, {"mov", 1, 1, 0},    {"endmain", 0, 0, 0}, {"dcl_literal", 1, 0, 4},
    };
    for (const Case& c : cases) {
        // Lookup returns -1 for an unknown name, so the check must stop the test before the cast
        // to unsigned.
        int32_t op = ILOpcodeTable::Lookup(c.name);
        ASSERT_GT(op, 0) << c.name;
        const ILOpcodeInfo& info = ILOpcodeTable::Info(static_cast<uint32_t>(op));
        EXPECT_EQ(info.Sources(), c.sources) << c.name;
        EXPECT_EQ(info.Destinations(), c.destinations) << c.name;
        EXPECT_EQ(info.Trailing(), c.trailing) << c.name;
    }
}

TEST(ILOpcodeTable, NamesAndGaps) {
    EXPECT_STREQ(ILOpcodeTable::Name(3), "add");
    EXPECT_EQ(ILOpcodeTable::Lookup("iand"), 172);
    EXPECT_EQ(ILOpcodeTable::Lookup("and"), 172);
    EXPECT_EQ(ILOpcodeTable::Lookup("no_such_op"), -1);
    for (uint32_t gap : {0u, 30u, 45u, 353u, 951u, 974u, 65535u})
        EXPECT_FALSE(ILOpcodeTable::Exists(gap) && ILOpcodeTable::Name(gap) == nullptr && gap != 353u) << gap;
    EXPECT_FALSE(ILOpcodeTable::Exists(30));
    EXPECT_FALSE(ILOpcodeTable::Exists(974));
    // 973 has a table row even though ListOpcode maps it to 0.
    EXPECT_TRUE(ILOpcodeTable::Exists(973));
}

} // namespace

namespace {

TEST(ILToken, ModifierFieldsAndConstantWrites) {
    constexpr uint32_t kModifier = 1u << 22;
    constexpr uint32_t kExtended = 1u << 31;
    // Selectors w, z, y, x and write states 0, 1, 2, 3 in one word.
    constexpr uint32_t kWord = 3u | (2u << 4) | (1u << 8) | (0u << 12);
    // Selectors are three bits wide at steps of four, states two bits at steps of two, both read
    // from the same word. This one is 0xE4, so its nibbles 4 and 14 read as selectors 4 and 6.
    constexpr uint32_t kStates = 0u | (1u << 2) | (2u << 4) | (3u << 6);
    struct Case {
        const char* what;
        uint32_t words[3];
        uint32_t fields[4];
        uint32_t states[4];
        bool constantWrites;
    };
    const Case cases[] = {
        {"no modifier", {0, kWord, 0}, {0, 1, 2, 3}, {1, 1, 1, 1}, false},
        {"selectors", {kModifier, kWord, 0}, {3, 2, 1, 0}, {3, 0, 2, 0}, true},
        {"after the extension word", {kModifier | kExtended, 0xFFFFFFFF, kWord}, {3, 2, 1, 0}, {3, 0, 2, 0}, true},
        {"write states", {kModifier, kStates, 0}, {4, 6, 0, 0}, {0, 1, 2, 3}, true},
        {"written and unwritten only", {kModifier, 0x55u, 0}, {5, 5, 0, 0}, {1, 1, 1, 1}, false},
        {"one component written with 0.0", {kModifier, 2u << 6, 0}, {0, 0, 0, 0}, {0, 0, 0, 2}, true},
    };
    // Without bit 22 the fields default to the identity 0, 1, 2, 3 and each state to 1. A constant
    // write means some state is 2 or 3; states 0 and 1 alone do not count.
    for (const Case& c : cases) {
        for (unsigned n = 0; n < 4; ++n) {
            EXPECT_EQ(ILToken::ModifierField(c.words, n), c.fields[n]) << c.what << " field " << n;
            EXPECT_EQ(ILToken::ModifierFieldOr1(c.words, n), c.states[n]) << c.what << " state " << n;
        }
        EXPECT_EQ(ILToken::HasConstantWrites(c.words), c.constantWrites) << c.what;
    }
}

} // namespace
