#include "IRTestHarness.h"
#include "SCInst.h"
#include "SCOperand.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr uint32_t kUnsignedBitExtract = 572;

// The extract reads the value and the offset where the given instructions
// read them (the same operand, the same part of it) and takes width 1; it
// is left for the caller to place.
TEST(SCBitExtractTest, ReadsTheReferencedSourcesWithWidthOne) {
    for (uint32_t dwords : {1u, 2u}) {
        IRTestHarness h;
        SCBlock* block = h.Graph(1, {})[0];
        SCInst* wide = h.Add(block, h.Def(539, OPERAND_VECTOR_TEMP, 8));
        SCInst* branch = h.Add(block, h.Def(539));
        branch->SetSrcImmed(0, 3);
        branch->SetSrcOperand(1, wide->GetDst(0));
        branch->SetSrcByteOffset(1, 4);
        branch->SetSrcSlotSize(1, 4);
        SCInst* offsets = h.Add(block, h.Def(539));
        offsets->SetSrcImmed(0, 9);
        offsets->SetSrcImmed(1, 5);

        SCInst* extract = h.cfg().BuildBitExtractFromSrcs(dwords, branch, 1, offsets, 1);
        ASSERT_NE(extract, nullptr);
        EXPECT_EQ(extract->opcode, kUnsignedBitExtract);
        EXPECT_EQ(extract->block, nullptr);
        EXPECT_NE(extract->id, offsets->id);
        ASSERT_EQ(extract->GetDstCount(), 1u);
        EXPECT_EQ(extract->GetDst(0)->kind, OPERAND_VECTOR_TEMP);
        EXPECT_EQ(extract->GetDst(0)->size, static_cast<int>(4 * dwords));
        EXPECT_NE(extract->GetDst(0), wide->GetDst(0));
        ASSERT_EQ(extract->SrcSlotCount(), 3u);
        EXPECT_EQ(extract->GetSrcOperand(0), wide->GetDst(0));
        EXPECT_EQ(extract->SrcSubLoc(0), 4);
        EXPECT_EQ(extract->SrcSlotSize(0), 4);
        EXPECT_EQ(DumpInst(*extract).substr(DumpInst(*extract).find('=')), "= op572 t0[4:4], #0x5, #0x1");
    }
}

} // namespace
