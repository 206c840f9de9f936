/*
 * Checks operands by themselves and as an operand table shares them: the state of a fresh one, how
 * they lie in the arena, which fields equality and hashing look at, when an immediate needs a
 * literal, and how kinds fall into classes. The fixture carves operands from the instruction arena
 * of its own harness, so they are used only while that harness lives and no test frees them. The
 * last two tests go through instructions, because interning needs a table that defines the
 * operands it hands out.
 */
#include "IRTestHarness.h"
#include "SCInstOperandTable.h"
#include "SCOperand.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace sc;

namespace {

class SCOperandTest : public ::testing::Test {
protected:
    // Fills the fields directly, with no instruction involved, so a test can pair any kind with
    // any size and payload. passData stays as Allocate left it.
    SCOperand* Make(uint32_t kind, int32_t number, uint16_t size, uint64_t payload = 0) {
        SCOperand* op = SCOperand::Allocate(ir::InstArena(h.compiler()));
        op->kind = kind;
        op->number = number;
        op->size = size;
        op->payload = payload;
        return op;
    }

    IRTestHarness h;
};

TEST_F(SCOperandTest, FreshOperandIsUnset) {
    SCOperand* op = SCOperand::Allocate(ir::InstArena(h.compiler()));
    EXPECT_EQ(op->kind, OPERAND_NONE);
    EXPECT_EQ(op->number, -1);
    EXPECT_EQ(op->size, 0);
    EXPECT_EQ(op->payload, 0u);
    EXPECT_EQ(op->passData, nullptr);
}

// Operands carry no owner word: one carved right after another starts where
// the first ends, and neither write reaches into the other.
TEST_F(SCOperandTest, OperandsCarvedInTurnLieBackToBack) {
    Arena& arena = ir::InstArena(h.compiler());
    SCOperand* first = SCOperand::Allocate(arena);
    // If no second operand fits behind the first, the next one would come from elsewhere and the
    // distance below would mean nothing. Carving the first again moves the pair to where both fit.
    if (arena.Remaining() < sizeof(SCOperand)) first = SCOperand::Allocate(arena);
    SCOperand* second = SCOperand::Allocate(arena);
    EXPECT_EQ(reinterpret_cast<char*>(second) - reinterpret_cast<char*>(first),
              static_cast<std::ptrdiff_t>(sizeof(SCOperand)));
    first->passData = first;
    second->kind = OPERAND_SCALAR_REG;
    EXPECT_EQ(first->passData, first);
    EXPECT_EQ(second->number, -1);
    EXPECT_EQ(second->passData, nullptr);
}

TEST_F(SCOperandTest, EqualityIgnoresSizeAndPayloadOfRegisters) {
    // The result is 0 for equal and -1 for different, so it must not be read as a truth value.
    EXPECT_EQ(SCOperand::CompareForEquality(Make(1, 5, 4), Make(1, 5, 16)), 0);
    EXPECT_EQ(SCOperand::CompareForEquality(Make(9, 5, 4, 111), Make(9, 5, 4, 222)), 0);
    EXPECT_EQ(SCOperand::CompareForEquality(Make(1, 5, 4), Make(2, 5, 4)), -1);
    EXPECT_EQ(SCOperand::CompareForEquality(Make(1, 5, 4), Make(1, 6, 4)), -1);
    // Immediates compare by value, whatever their size.
    EXPECT_EQ(SCOperand::CompareForEquality(Make(31, 0, 2, 7), Make(31, 0, 8, 7)), 0);
    EXPECT_EQ(SCOperand::CompareForEquality(Make(31, 0, 4, 7), Make(31, 0, 4, 8)), -1);
}

TEST_F(SCOperandTest, HashUsesPayloadOnlyForImmediates) {
    const uint32_t base = SCOperand::Hash(Make(31, 0, 8, 0x0000000100000002ull));
    // Each variant changes one half of the payload, the low word from 2 to 3 and then the high
    // word from 1 to 2, so a hash that dropped either half would fail here.
    EXPECT_NE(base, SCOperand::Hash(Make(31, 0, 8, 0x0000000100000003ull)));
    EXPECT_NE(base, SCOperand::Hash(Make(31, 0, 8, 0x0000000200000002ull)));
    // Size and payload both differ, yet the hashes must agree: equality ignores these fields for
    // registers, and operands that compare equal must hash alike.
    EXPECT_EQ(SCOperand::Hash(Make(9, 3, 4, 1)), SCOperand::Hash(Make(9, 3, 8, 2)));
    EXPECT_NE(SCOperand::Hash(Make(9, 3, 4)), SCOperand::Hash(Make(9, 4, 4)));
    // Bytes with the top bit set are read sign-extended; the hash stays stable.
    EXPECT_EQ(SCOperand::Hash(Make(9, 0x80, 4)), SCOperand::Hash(Make(9, 0x80, 4)));
}

TEST_F(SCOperandTest, NeedsLiteralByInlineConstantTests) {
    struct Case {
        uint16_t size;
        uint64_t value;
        bool allow16;
        bool needs;
    };
    // The rows sit on both sides of each limit. As 4 bytes, 64 is inline and 65 is not, 0xfffffff0
    // is -16, and 0x3f800000 is 1.0f while the next bit pattern is not inline. As 8 bytes, 1.0 has
    // its own pattern, so the float pattern needs a literal there.
    const Case cases[] = {
        {4, 64, false, false},
        {4, 65, false, true},
        {4, 0xfffffff0u, false, false},
        {4, 0x3f800000u, false, false},
        {4, 0x3f800001u, false, true},
        {8, 0x3ff0000000000000ull, false, false},
        {8, 0x3f800000u, false, true},
        {2, 0x3c00, true, false},
        // Without the 16-bit flag a 2-byte value is judged as 32 bits.
        {2, 0x3c00, false, true},
    };
    for (const Case& c : cases) {
        SCOperand* op = Make(OPERAND_IMMEDIATE, 0, c.size, c.value);
        EXPECT_EQ(op->NeedsLiteral(h.compiler(), c.allow16), c.needs) << std::hex << c.value;
    }
    EXPECT_FALSE(Make(OPERAND_VECTOR_TEMP, 1, 4)->NeedsLiteral(h.compiler(), false));
}

TEST_F(SCOperandTest, RegisterSizeRule) {
    for (uint32_t kind : {4u, 5u, 7u, 11u, 29u}) EXPECT_EQ(OperandKindSize(kind), 8) << kind;
    for (uint32_t kind : {0u, 1u, 2u, 9u, 10u, 28u, 41u}) EXPECT_EQ(OperandKindSize(kind), 4) << kind;
}

TEST_F(SCOperandTest, KindClasses) {
    for (uint32_t kind : {31u, 32u, 33u, 39u, 42u, 43u}) EXPECT_TRUE(SCOperand::IsNonRegisterKind(kind)) << kind;
    for (uint32_t kind : {0u, 1u, 2u, 5u, 9u, 10u, 11u, 28u}) EXPECT_FALSE(SCOperand::IsNonRegisterKind(kind)) << kind;
    // Being on the scalar side is a separate question from being a register: 2, 10 and 11 are
    // registers by the lists above and scalar-side too, while 9 is a register but not scalar-side.
    for (uint32_t kind : {2u, 7u, 10u, 11u}) EXPECT_TRUE(SCOperand::IsScalarSideKind(kind)) << kind;
    EXPECT_FALSE(SCOperand::IsScalarSideKind(9));
}

TEST_F(SCOperandTest, OperandTableInternsOneObjectPerKindAndNumber) {
    // The cast is not checked at run time; it relies on Create building the table type for opcode
    // 309.
    auto* table = static_cast<SCInstOperandTable*>(SCInst::Create(h.compiler(), 309));
    ASSERT_NE(table, nullptr);
    SCOperand* a = table->NewOperand(OPERAND_VECTOR_REG, 3, 4);
    SCOperand* b = table->NewOperand(OPERAND_VECTOR_REG, 3, 8);
    SCOperand* c = table->NewOperand(OPERAND_VECTOR_REG, 4, 4);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->size, 4) << "the first size asked for is kept";
    EXPECT_EQ(a->Definer(), table);
    // Three requests leave two entries, since number 3 was asked for twice and the differing size
    // does not make a new operand.
    EXPECT_EQ(table->InternedCount(), 2u);
    EXPECT_TRUE(table->IsInternal());
}

TEST_F(SCOperandTest, InternedOperandIsNeverReusedAsDestination) {
    auto* table = static_cast<SCInstOperandTable*>(SCInst::Create(h.compiler(), 309));
    SCOperand* shared = table->NewOperand(OPERAND_VECTOR_REG, 7, 4);
    SCInst* inst = SCInst::Create(h.compiler(), SCOpVectorMove);
    inst->SetDstOperand(0, shared);
    EXPECT_EQ(shared->Definer(), table) << "interned operands keep pointing to their table";
    // Rewriting the operand in place would turn register 7 into 9 for every other holder of the
    // shared object, so the instruction must get a different one.
    inst->SetDst(0, OPERAND_VECTOR_REG, 9, 4);
    EXPECT_NE(inst->GetDst(0), shared);
    EXPECT_EQ(shared->number, 7);
}

} // namespace
