#include "IRTestHarness.h"
#include "SCOpcodes.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

class SCInstSourceTraceTest : public ::testing::Test {
protected:
    SCInst* Make(uint32_t opcode) { return SCInst::Create(h.compiler(), opcode); }
    void Read(SCInst* inst, uint32_t slot, SCOperand* op, int32_t byteOffset = 0, int32_t size = 4) {
        inst->SetSrcOperandSub(slot, op, byteOffset, size, h.compiler(), 0);
    }

    IRTestHarness h;
};

// The destination a source reads among its definer's: found in a
// three-result instruction, 0 for a single result, a source with no definer,
// an immediate and a slot past the sources.
TEST_F(SCInstSourceTraceTest, SourceDefDstIndexNamesTheResultRead) {
    SCInst* wide = Make(SCOpCombine);
    wide->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
    wide->SetDst(1, OPERAND_SCALAR_TEMP, 2, 8);
    wide->SetDst(2, OPERAND_VCC, 0, 8);
    SCInst* single = Make(SCOpVectorMove);
    single->SetDst(0, OPERAND_VECTOR_TEMP, 3, 4);
    SCInst* user = Make(SCOpCombine);
    user->SetDst(0, OPERAND_VECTOR_TEMP, 4, 16);
    Read(user, 0, wide->GetDst(2));
    Read(user, 1, wide->GetDst(1));
    Read(user, 2, single->GetDst(0));
    user->SetSrcImmed(3, 7);
    EXPECT_EQ(user->SourceDefDstIndex(0), 2u);
    EXPECT_EQ(user->SourceDefDstIndex(1), 1u);
    EXPECT_EQ(user->SourceDefDstIndex(2), 0u);
    EXPECT_EQ(user->SourceDefDstIndex(3), 0u) << "an immediate";
    EXPECT_EQ(user->SourceDefDstIndex(4), 0u) << "past the sources";
    EXPECT_EQ(user->SrcDefIndex(0), 2);
}

// Sources 0 and 1 of a copy-like instruction traced one copy back: present
// only when the copy reads, in its source 0, a register of the kind of the
// instruction's first result; the register counts the copy's byte offset.
TEST_F(SCInstSourceTraceTest, TraceCopySourcesFollowsOneCopyBack) {
    SCInst* origin = Make(SCOpCombine);
    origin->SetDst(0, OPERAND_VECTOR_TEMP, 10, 4);
    origin->SetDst(1, OPERAND_VECTOR_TEMP, 20, 16);
    SCInst* copy = Make(SCOpVectorMove);
    copy->SetDst(0, OPERAND_VECTOR_TEMP, 30, 4);
    Read(copy, 0, origin->GetDst(1), 8);
    SCInst* otherKind = Make(SCOpVectorMove);
    otherKind->SetDst(0, OPERAND_VECTOR_TEMP, 31, 4);
    SCInst* scalar = Make(SCOpCombine);
    scalar->SetDst(0, OPERAND_SCALAR_TEMP, 5, 4);
    Read(otherKind, 0, scalar->GetDst(0));

    SCInst* user = Make(SCOpCombine);
    user->SetDst(0, OPERAND_VECTOR_TEMP, 40, 8);
    Read(user, 0, copy->GetDst(0));
    Read(user, 1, otherKind->GetDst(0));
    SCInst::CopySource traced[2];
    user->TraceCopySources(traced);
    EXPECT_TRUE(traced[0].present);
    EXPECT_EQ(traced[0].reg, 22) << "register 20 read from its third dword";
    EXPECT_EQ(traced[0].definer, origin);
    EXPECT_EQ(traced[0].dstIndex, 1u);
    EXPECT_FALSE(traced[1].present) << "the copy reads a scalar value into a vector result";

    SCInst* immediate = Make(SCOpVectorMove);
    immediate->SetDst(0, OPERAND_VECTOR_TEMP, 32, 4);
    immediate->SetSrcImmed(0, 1);
    Read(user, 1, immediate->GetDst(0));
    user->TraceCopySources(traced);
    EXPECT_FALSE(traced[1].present) << "the copy reads an immediate";

    SCInst* bare = Make(SCOpCombine);
    bare->SetSrcImmed(0, 3);
    bare->TraceCopySources(traced);
    EXPECT_FALSE(traced[0].present) << "no destination to compare kinds with";
    EXPECT_FALSE(traced[1].present);
}

} // namespace
