// A function's scratch set-up: made once at the start of its entry block,
// found again by its tags, in the form of the generation.
#include "IRTestHarness.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCOperand.h"
#include "SCScratchSetup.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

uint32_t Tag(const SCInst* def) { return static_cast<const SCInstInternalOp0*>(def)->op0ArgB; }

TEST(ScratchSetup, EachFunctionGetsItsDefinitionsOnceInTheFormOfItsGeneration) {
    struct Case {
        uint32_t chip;
        uint32_t resourceKind;
        int resourceBytes;
        uint32_t offsetTag;
    };
    for (Case c : {Case{IRTestHarness::kChipFamily1, OPERAND_SCALAR_TEMP, 16, kScratchOffsetTag},
                   Case{IRTestHarness::kChipFamily4, OPERAND_SCALAR_TEMP, 16, kScratchOffsetTag},
                   Case{IRTestHarness::kChipFamily7, OPERAND_FLAT_SCRATCH, 8, kScratchZeroOffsetTag}}) {
        IRTestHarness h(c.chip);
        SCBlock* entry = h.Graph(1, {})[0];
        SCInst* first = h.Add(entry, h.Def(824));
        first->SetSrcImmed(0, 1);
        EXPECT_EQ(FindScratchSetup(entry).offset, nullptr);
        const SCScratchSetup setup = GetScratchSetup(h.compiler(), entry);
        ASSERT_NE(setup.resource, nullptr);
        ASSERT_NE(setup.offset, nullptr);
        // Both stand ahead of the block's own code, the resource first.
        EXPECT_EQ(entry->FirstInst(), setup.resource);
        EXPECT_EQ(setup.resource->NextInBlock(), setup.offset);
        EXPECT_EQ(setup.offset->NextInBlock(), first);
        EXPECT_EQ(setup.resource->opcode, 297u);
        EXPECT_EQ(Tag(setup.resource), kScratchResourceTag);
        EXPECT_EQ(Tag(setup.offset), c.offsetTag);
        EXPECT_EQ(setup.resource->GetDst(0)->kind, c.resourceKind);
        EXPECT_EQ(setup.resource->GetDst(0)->size, c.resourceBytes);
        EXPECT_EQ(setup.offset->GetDst(0)->kind, OPERAND_SCALAR_TEMP);
        EXPECT_EQ(setup.offset->GetDst(0)->size, 4);
        // Asked again, the same definitions; nothing new in the block.
        const SCScratchSetup again = GetScratchSetup(h.compiler(), entry);
        EXPECT_EQ(again.resource, setup.resource);
        EXPECT_EQ(again.offset, setup.offset);
        uint32_t count = 0;
        for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) ++count;
        EXPECT_EQ(count, 3u);
    }
}

// An entry pseudo of another kind with a tag's number is not the set-up.
TEST(ScratchSetup, OtherEntryDefinitionsAreNotTakenForIt) {
    IRTestHarness h;
    SCBlock* entry = h.Graph(1, {})[0];
    auto* input = static_cast<SCInstInternalOp0*>(h.Add(entry, h.Def(297, OPERAND_SCALAR_TEMP, 4)));
    input->op0ArgA = 38;
    input->op0ArgB = kScratchOffsetTag;
    EXPECT_EQ(FindScratchSetup(entry).offset, nullptr);
    EXPECT_NE(GetScratchSetup(h.compiler(), entry).offset, input);
}

} // namespace
} // namespace sc
