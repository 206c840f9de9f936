// The spill candidates come out longest-lived first, then in program order;
// the results of one instruction that one instruction reads last tie on both
// and follow their places, whatever addresses the operands took.
#include "RegAllocTestHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace sc {
namespace {

// `pairs` instructions of two results each, then a filler that keeps them
// apart, then one reader per pair taking both results: each pair's results
// share their first and last positions.
std::vector<SCInst*> BuildTiedPairs(RegAllocTestHarness& t, SCBlock* b, uint32_t pairs) {
    SCInst* input = t.Const(b, 7);
    std::vector<SCInst*> defs;
    for (uint32_t i = 0; i < pairs; ++i) {
        SCInst* def = t.Op(b, RegAllocTestHarness::kVectorOp, {input, input});
        def->SetDst(1, OPERAND_VECTOR_TEMP, static_cast<int32_t>(t.compiler().RegisterCounter(OPERAND_VECTOR_TEMP)++),
                    4);
        defs.push_back(def);
    }
    SCInst* filler = input;
    for (uint32_t i = 0; i < 4; ++i) filler = t.Op(b, RegAllocTestHarness::kVectorOp, {filler, input});
    for (SCInst* def : defs) {
        SCInst* reader = t.h.Add(b, t.h.Def(RegAllocTestHarness::kVectorOp));
        reader->SetSrcOperand(0, def->GetDst(0));
        reader->SetSrcOperand(1, def->GetDst(1));
        t.Use(b, {reader, filler});
    }
    return defs;
}

TEST(SpillCandidates, ResultsOfOneInstructionTieInTheirPlaces) {
    constexpr uint32_t kPairs = 24;
    RegAllocTestHarness t;
    SCBlock* b = t.Graph(1, {})[0];
    const std::vector<SCInst*> defs = BuildTiedPairs(t, b, kPairs);
    SCRegisterAllocator* ra = t.Analysed(kVectorClass);
    const std::vector<SCSpillCandidate> chosen = ra->ChooseSpillValues(kVectorClass, UINT32_MAX, false);
    std::vector<const SCSpillCandidate*> ofPairs;
    for (const SCSpillCandidate& c : chosen)
        for (SCInst* def : defs)
            if (c.def == def) ofPairs.push_back(&c);
    ASSERT_EQ(ofPairs.size(), 2 * kPairs);
    for (size_t i = 0; i + 1 < ofPairs.size(); i += 2) {
        const SCSpillCandidate& a = *ofPairs[i];
        const SCSpillCandidate& second = *ofPairs[i + 1];
        ASSERT_EQ(a.def, second.def) << "pair " << i / 2;
        EXPECT_EQ(a.first, second.first);
        EXPECT_EQ(a.last, second.last);
        EXPECT_EQ(a.value, a.def->GetDst(0)) << "pair " << i / 2;
        EXPECT_EQ(second.value, a.def->GetDst(1)) << "pair " << i / 2;
    }
}

} // namespace
} // namespace sc
