#include "IRTestHarness.h"
#include "legalize/SCLegalizer.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

constexpr uint32_t k8 = 0x41000000; // 8.0: no inline constant

// The swap carries each source's size, offset and modifier bits with it.
TEST(SwapSources, EachSourceKeepsItsSlotFields) {
    IRTestHarness h;
    std::vector<SCBlock*> fn = h.Graph(1, {});
    SCInst* v = h.Add(fn[0], h.Def(824, OPERAND_VECTOR_TEMP, 8));
    v->SetSrcImmed(0, 1);
    SCInst* inst = h.Add(fn[0], h.Def(540));
    inst->SetSrcOperandSub(0, v->GetDst(0), 4, 4, h.compiler(), 0);
    inst->SetSrcImmed(1, k8);
    inst->AsVectorAlu()->negMask = 1;
    inst->AsVectorAlu()->absMask = 2;
    SCLegalizer::SwapSources01(inst);
    EXPECT_TRUE(inst->GetSrcOperand(0)->IsImmediate());
    EXPECT_EQ(inst->GetSrcOperand(1), v->GetDst(0));
    EXPECT_EQ(inst->SrcSubLoc(1), 4u);
    EXPECT_EQ(inst->SrcSlotSize(1), 4u);
    EXPECT_EQ(inst->AsVectorAlu()->negMask, 2u);
    EXPECT_EQ(inst->AsVectorAlu()->absMask, 1u);
}

// Each twin leads back to its pair; the carry-in subtract goes to its
// reversed form only one way.
TEST(SwapSources, TwinsAreReversedPairs) {
    const uint32_t pairs[][2] = {{559, 556}, {741, 737}, {748, 745}, {953, 959},
                                 {954, 961}, {955, 962}, {956, 965}, {957, 966}};
    for (const auto& p : pairs) {
        uint32_t twin = 0;
        ASSERT_TRUE(SCLegalizer::ReversedTwin(p[0], twin)) << p[0];
        EXPECT_EQ(twin, p[1]);
        ASSERT_TRUE(SCLegalizer::ReversedTwin(p[1], twin)) << p[1];
        EXPECT_EQ(twin, p[0]);
    }
    uint32_t twin = 0;
    EXPECT_TRUE(SCLegalizer::ReversedTwin(958, twin));
    EXPECT_EQ(twin, 952u);
    EXPECT_FALSE(SCLegalizer::ReversedTwin(952, twin));
    EXPECT_FALSE(SCLegalizer::ReversedTwin(540, twin));
}

} // namespace
