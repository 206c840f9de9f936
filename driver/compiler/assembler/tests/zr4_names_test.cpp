/*
 * Checks the name and table lookups that the assembler and disassembler share: scrambled storage
 * and its buffers, the search tree for names, and the opcode, operand and value tables. Most
 * expectations go through Plain, which decodes a stored name into a buffer of its own. Tests that
 * need a context use the thread's, whose state carries over from one test to the next.
 */
#include "zr4/zr4_names.h"

#include <gtest/gtest.h>

#include <string>

#include "zr4/zr4_context.h"

using namespace sc;

namespace {

// The text is copied into the returned string before the local buffer goes away, and no context is
// passed in.
std::string Plain(const unsigned char* scrambled) {
    char buffer[256];
    return unscramble_name(nullptr, buffer, sizeof buffer, scrambled);
}

TEST(Zr4Names, StoredNamesUnscrambleToText) {
    EXPECT_EQ(Plain(zr4_asic_names[0]), "YB");
    EXPECT_EQ(Plain(zr4_asic_names[4]), "ARDO4");
    unsigned char stored[64];
    scramble_name("v_mad_f32", 77, stored, sizeof stored);
    EXPECT_EQ(Plain(stored), "v_mad_f32");
    for (const unsigned char* p = stored + 1; *p; ++p) EXPECT_NE(*p, 0);
}

// Five bytes yield three characters here, and a size of one leaves room for the terminator alone,
// so the 'x' must be overwritten.
TEST(Zr4Names, BufferSizesBoundTheText) {
    unsigned char stored[64];
    scramble_name("abcdef", 3, stored, sizeof stored);
    char small[5];
    EXPECT_STREQ(unscramble_name(nullptr, small, sizeof small, stored), "abc");
    char one[1] = {'x'};
    EXPECT_STREQ(unscramble_name(nullptr, one, 1, stored), "");
    const unsigned char empty[2] = {9, 0};
    char buffer[8];
    EXPECT_STREQ(unscramble_name(nullptr, buffer, sizeof buffer, empty), "");
}

TEST(Zr4Names, ScratchRingReusesItsFirstSlotAfterSixteen) {
    zr4_context* ctx = zr4_thread_context();
    // Starts the ring at a known slot, as earlier use of this thread's context may have moved it.
    ctx->scratch_next = 0;
    const char* first = unscramble_name(ctx, nullptr, 0, zr4_asic_names[0]);
    // The first name and these fifteen fill sixteen slots, so the next call writes over the first.
    // A pointer from the ring is therefore good for only fifteen further calls.
    for (int i = 0; i < 15; ++i) unscramble_name(ctx, nullptr, 0, zr4_asic_names[1]);
    const char* seventeenth = unscramble_name(ctx, nullptr, 0, zr4_asic_names[2]);
    EXPECT_EQ(first, seventeenth);
    EXPECT_STREQ(first, "YD");
}

// Flag 0 only searches. Flag 1 adds a name but keeps an existing entry, so value 2 is ignored;
// adding flag 2 puts a new entry in front, and later searches find 3. Flag 4 says the key is
// scrambled.
TEST(Zr4Names, LookupIsCaseSensitiveAndShadowsWithFlag2) {
    zr4_name_tree* tree = nullptr;
    EXPECT_EQ(zr4_name_lookup(&tree, "x", 1, 0), nullptr);
    EXPECT_EQ(zr4_name_lookup(&tree, "Name", 1, 1)->value, 1u);
    EXPECT_EQ(zr4_name_lookup(&tree, "name", 0, 0), nullptr);
    EXPECT_EQ(zr4_name_lookup(&tree, "Name", 2, 1)->value, 1u);
    EXPECT_EQ(zr4_name_lookup(&tree, "Name", 3, 3)->value, 3u);
    EXPECT_EQ(zr4_name_lookup(&tree, "Name", 0, 0)->value, 3u);
    unsigned char stored[16];
    scramble_name("Name", 200, stored, sizeof stored);
    EXPECT_EQ(zr4_name_lookup(&tree, reinterpret_cast<const char*>(stored), 0, 4)->value, 3u);
    zr4_name_tree_free(&tree);
    EXPECT_EQ(tree, nullptr);
}

// Opcode 300 asked for in encoding 11 comes back as row 44 of encoding 9, and 300 - 256 = 44. A
// caller must read the encoding from the row, not assume the one it asked for.
TEST(Zr4Names, VectorThreeOperandFoldsOntoTheShortEncoding) {
    const zr4_opcode_info* row = find_opcode(ZR4_YD, 11, 0, 300);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->encoding, 9u);
    EXPECT_EQ(row->opcode, 44u);
    const zr4_opcode_info* native = find_opcode(ZR4_YD, 11, 0, 500);
    if (native != nullptr) {
        EXPECT_EQ(native->encoding, 11u);
    }
}

TEST(Zr4Names, EveryInstructionRowHasAnOperandLayout) {
    for (int b = 0; b < ZR4_BACKENDS; ++b) {
        const zr4_backend_tables* t = zr4_backend_tables_of(b);
        for (size_t i = 0; i < t->opcode_count; ++i) {
            const zr4_opcode_info& row = t->opcodes[i];
            // Does not stop at the first gap, so one run lists every row without a layout, with
            // its backend, index and name.
            EXPECT_NE(find_operand_info(b, row.encoding, row.encoding, row.sub_encoding, row.features), nullptr)
                << t->label << " row " << i << " " << Plain(row.name);
        }
    }
}

TEST(Zr4Names, InstructionTreeFindsBothNames) {
    zr4_context* ctx = zr4_thread_context();
    zr4_name_tree* slot = get_name_tree_of(ctx, ZR4_YD, 0);
    ASSERT_NE(slot, nullptr);
    const zr4_name* e = zr4_name_lookup(&slot, "v_mov_b32", 0, 0);
    ASSERT_NE(e, nullptr);
    // The value stored in the tree is an index into the backend's opcode table.
    const zr4_opcode_info& row = zr4_backend_tables_of(ZR4_YD)->opcodes[e->value];
    EXPECT_EQ(Plain(row.name), "v_mov_b32");
    EXPECT_NE(zr4_name_lookup(&slot, "v_mov_b32_e32", 0, 0), nullptr);
    zr4_name_tree* empty_ops = get_name_tree_of(ctx, ZR4_YD, 1);
    EXPECT_NE(zr4_name_lookup(&empty_ops, "s_endpgm", 0, 0), nullptr);
    EXPECT_EQ(zr4_name_lookup(&empty_ops, "v_mov_b32", 0, 0), nullptr);
    // Tree numbers outside the range, above or below, give null instead of reading past the trees.
    EXPECT_EQ(get_name_tree_of(ctx, ZR4_YD, 9), nullptr);
    EXPECT_EQ(get_name_tree_of(ctx, ZR4_YD, -1), nullptr);
}

TEST(Zr4Names, ValueToNameFallsBack) {
    zr4_context* ctx = zr4_thread_context();
    // Decoded once for comparison, since the lookups return scrambled names.
    const std::string fallback = Plain(zr4_fallback_name);
    EXPECT_EQ(Plain(value_to_name(ctx, ZR4_YD, 0x30000, 7)), "BUF_NUM_FORMAT_FLOAT");
    EXPECT_EQ(Plain(value_to_name(ctx, ZR4_YD, 0x30000, 8)), fallback);
    EXPECT_EQ(Plain(value_to_name(ctx, ZR4_YD, 0x20000, 1)), fallback);
}

} // namespace
