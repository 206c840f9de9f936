#include "HeapArenaHost.h"
#include "IRTestHarness.h"
#include "PatternRegistration.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCOpndPatternDescData.h"
#include "SCPeephole.h"
#include "SCTargetInfo.h"
#include "support/Arena.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

constexpr uint32_t kInputOpcode = 0;
constexpr uint32_t kAdd = 545;
constexpr uint32_t kSub = 965;
constexpr uint32_t kRevSub = 956;

// Match: S0 = from (a, b), root. Replace: T0 = to (a, b), taking S0's result.
// Its gain and earliest sweep are set, so the driver's choices show alone.
class RenamePattern : public PeepholePattern {
public:
    RenamePattern(PeepholePatternIndex& index, int32_t number, const char* name, uint32_t from, uint32_t to,
                  int32_t gain, int32_t earliestSweep)
        : PeepholePattern(index, number), name_(name) {
        InitSourceInsts(1);
        InitTargetInsts(1);
        SCInst* s0 = CreateSourceInst(0, from);
        SCInstPatternDescData::Of(*s0)->exact = true;
        SCOperand* result = index.AddDstOperand(*s0, 0, OPERAND_VECTOR_TEMP, 4, 1);
        SCOpndPatternDescData::Of(*result)->flags |= SCOpndPatternDescData::kResultTakenOver;
        index.AddSrcOperand(*s0, 0, OPERAND_NONE);
        index.AddSrcOperand(*s0, 1, OPERAND_NONE);
        SCInst* t0 = CreateTargetInst(0, to, 2);
        SCOpndPatternDescData* takes =
            SCOpndPatternDescData::Of(*index.AddDstOperand(*t0, 0, OPERAND_VECTOR_TEMP, 4, 0));
        takes->flags |= SCOpndPatternDescData::kBoundById;
        takes->link = result;
        index.AddSrcOperand(*t0, 0, OPERAND_NONE);
        index.AddSrcOperand(*t0, 1, OPERAND_NONE);
        SCInstPatternDescData* t0Desc = SCInstPatternDescData::Of(*t0);
        for (uint32_t i = 0; i < 2; ++i) {
            (*t0Desc->sourceInstMap)[i] = s0;
            (*t0Desc->operandIndexMap)[i] = static_cast<int32_t>(i);
        }
        SetPriority(gain);
        SetEarliestSweep(earliestSweep);
    }
    const char* ClassName() const override { return name_; }

private:
    const char* name_;
};

// The same rewrite, with a condition that refuses every match.
class RefusedRenamePattern : public RenamePattern {
public:
    using RenamePattern::RenamePattern;
    bool Condition(const PeepholeContext&) override { return false; }
};

// An opcode besides the subtract that the generation encodes, for a second
// rewrite target.
uint32_t SecondTarget(const SCTargetInfo& target) {
    for (uint32_t opcode : {kRevSub, 953u, 959u, 846u, 839u})
        if (target.IsOpcodeSupported(opcode)) return opcode;
    return 0;
}

class SCPeepholeTest : public ::testing::Test {
protected:
    SCPeepholeTest() : arena(&host), index(arena, harness.compiler()) { block = harness.Graph(1, {})[0]; }
    ~SCPeepholeTest() override { arena.ReleaseAll(); }

    PeepholePattern* Rename(const char* name, uint32_t from, uint32_t to, int32_t gain = 1, int32_t sweep = 0) {
        auto* pattern =
            arena.New<RenamePattern>(index, static_cast<int32_t>(index.Patterns().size()), name, from, to, gain, sweep);
        index.Add(pattern);
        return pattern;
    }
    SCInst* Inst(uint32_t opcode, const std::vector<SCOperand*>& sources) {
        SCInst* inst = harness.Add(block, harness.Def(opcode));
        for (uint32_t i = 0; i < sources.size(); ++i) inst->SetSrcOperand(i, sources[i]);
        return inst;
    }
    SCOperand* Input() { return Inst(kInputOpcode, {})->GetDst(0); }
    // The opcode that now writes the value `result`.
    static uint32_t Writer(const SCOperand* result) {
        const SCInst* inst = result->Definer();
        return inst != nullptr ? inst->opcode : ~0u;
    }

    IRTestHarness harness;
    HeapArenaHost host;
    Arena arena;
    PeepholePatternIndex index;
    SCBlock* block = nullptr;
};

TEST_F(SCPeepholeTest, AnEmptyShaderHasNoBudgetAndTriesNothing) {
    Rename("AddToSub", kAdd, kSub);
    SCPeephole pass(harness.compiler(), index);
    EXPECT_FALSE(pass.Run());
    EXPECT_EQ(pass.InstructionCount(), 0u);
    EXPECT_EQ(pass.RewriteBudget(), 0u);
    EXPECT_EQ(pass.RewriteCount(), 0u);
    EXPECT_EQ(pass.Dump(), "rewrites 0 of 0, sweeps 0\n");
}

TEST_F(SCPeepholeTest, ARewrittenInstructionIsRetriedInTheNextSweep) {
    PeepholePattern* first = Rename("AddToSub", kAdd, kSub);
    // The second step needs an opcode this generation encodes.
    const uint32_t third = SecondTarget(*harness.compiler().TargetInfo());
    ASSERT_NE(third, 0u);
    PeepholePattern* second = Rename("SubToThird", kSub, third);
    SCInst* add = Inst(kAdd, {Input(), Input()});
    SCOperand* result = add->GetDst(0);
    SCInst* reader = Inst(kInputOpcode, {result});
    SCPeephole pass(harness.compiler(), index);
    EXPECT_FALSE(pass.Run());
    EXPECT_EQ(Writer(result), third) << pass.Dump();
    EXPECT_EQ(result->Definer()->NextInBlock(), reader);
    EXPECT_EQ(pass.RewriteCount(), 2u);
    EXPECT_GE(pass.SweepCount(), 1u);
    EXPECT_EQ(pass.Counters(*first).applied, 1u);
    EXPECT_EQ(pass.Counters(*second).applied, 1u);
    EXPECT_EQ(pass.Retired().size(), 2u);
    EXPECT_EQ(add->block, nullptr);
    EXPECT_NE(pass.Dump().find("AddToSub: tried "), std::string::npos);
}

// The new instruction is a copy of the pattern's target by its class: the
// attributes the pattern gives it (here a clamp and an output shift) are
// on the rewritten code, while the matched instruction carried none.
TEST_F(SCPeepholeTest, ANewInstructionCarriesItsTargetsClassAttributes) {
    PeepholePattern* rename = Rename("AddToClampedSub", kAdd, kSub);
    SCInstVectorAlu* target = rename->TargetInst(0)->AsVectorAlu();
    ASSERT_NE(target, nullptr);
    target->SetClamp(true);
    target->omod = 2;
    SCInst* add = Inst(kAdd, {Input(), Input()});
    SCOperand* result = add->GetDst(0);
    Inst(kInputOpcode, {result});
    ASSERT_NE(add->AsVectorAlu(), nullptr);
    EXPECT_FALSE(add->AsVectorAlu()->Clamp());
    SCPeephole pass(harness.compiler(), index);
    pass.Run();
    ASSERT_EQ(Writer(result), kSub) << pass.Dump();
    const SCInstVectorAlu* made = result->Definer()->AsVectorAlu();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->Clamp());
    EXPECT_EQ(made->omod, 2);
    // A copy with a fresh id, and none of the pattern's own records.
    EXPECT_NE(result->Definer()->id, rename->TargetInst(0)->id);
    EXPECT_EQ(SCInstPatternDescData::Of(*result->Definer()), nullptr);
}

TEST_F(SCPeepholeTest, ARewriteAndItsInverseStopAtTheBudget) {
    Rename("AddToSub", kAdd, kSub);
    Rename("SubToAdd", kSub, kAdd);
    SCInst* add = Inst(kAdd, {Input(), Input()});
    SCOperand* result = add->GetDst(0);
    SCPeephole pass(harness.compiler(), index);
    EXPECT_TRUE(pass.Run()) << "still queued when the budget ran out";
    EXPECT_EQ(pass.InstructionCount(), 3u);
    EXPECT_EQ(pass.RewriteBudget(), 12u);
    EXPECT_EQ(pass.RewriteCount(), 12u);
    EXPECT_EQ(Writer(result), kAdd) << "an even number of rewrites";
    EXPECT_NE(pass.Dump().find("rewrites 12 of 12"), std::string::npos);
    EXPECT_NE(pass.Dump().find("stopped by the budget"), std::string::npos);
}

TEST_F(SCPeepholeTest, ADeferredPatternWaitsForItsSweep) {
    PeepholePattern* later = Rename("AddToSubLater", kAdd, kSub, 1, 1);
    SCOperand* result = Inst(kAdd, {Input(), Input()})->GetDst(0);
    SCPeephole pass(harness.compiler(), index);
    EXPECT_FALSE(pass.Run());
    EXPECT_EQ(Writer(result), kSub);
    EXPECT_EQ(pass.Counters(*later).tried, 1u) << "tried in sweep 1 only";
    EXPECT_EQ(pass.Counters(*later).applied, 1u);
    EXPECT_GE(pass.SweepCount(), 1u);
}

TEST_F(SCPeepholeTest, ANegativeGainIsRetriedOnceAndNeverApplied) {
    PeepholePattern* costly = Rename("SubToAddCostly", kSub, kAdd, -1);
    Rename("RevSubToSubLater", kRevSub, kSub, 1, 1);
    SCOperand* kept = Inst(kSub, {Input(), Input()})->GetDst(0);
    SCOperand* deferred = Inst(kRevSub, {Input(), Input()})->GetDst(0);
    SCPeephole pass(harness.compiler(), index);
    pass.Run();
    EXPECT_EQ(Writer(kept), kSub);
    EXPECT_EQ(Writer(deferred), kSub) << "the deferred rewrite made a sweep happen";
    // The original subtract in sweep 0 and once more from the negative-gain
    // queue in sweep 1, where queueing it again drops it; the subtract the
    // deferred rewrite made, once in sweep 2.
    EXPECT_EQ(pass.Counters(*costly).applied, 0u);
    EXPECT_EQ(pass.Counters(*costly).matched, 3u) << pass.Dump();
    EXPECT_EQ(pass.Counters(*costly).negativeGain, 3u);
    EXPECT_EQ(pass.SweepCount(), 2u);
}

TEST_F(SCPeepholeTest, SwitchedOffPatternsAreNotTried) {
    const struct {
        const char* name;
        bool known;
    } rows[] = {{"AddToSub", true}, {"0", true}, {"NoSuchPattern", false}, {"7", false}};
    for (const auto& row : rows) {
        // Each row its own shader, so earlier rows' instructions are not seen.
        IRTestHarness own;
        SCBlock* b = own.Graph(1, {})[0];
        PeepholePatternIndex ownIndex(arena, own.compiler());
        auto* pattern = arena.New<RenamePattern>(ownIndex, 0, "AddToSub", kAdd, kSub, 1, 0);
        ownIndex.Add(pattern);
        SCInst* add = own.Add(b, own.Def(kAdd));
        add->SetSrcOperand(0, own.Add(b, own.Def(kInputOpcode))->GetDst(0));
        add->SetSrcOperand(1, own.Add(b, own.Def(kInputOpcode))->GetDst(0));
        SCOperand* result = add->GetDst(0);
        SCPeephole pass(own.compiler(), ownIndex);
        EXPECT_EQ(pass.Disable(row.name), row.known) << row.name;
        pass.Run();
        EXPECT_EQ(Writer(result), row.known ? kAdd : kSub) << row.name;
        EXPECT_EQ(pass.Counters(*pattern).tried, row.known ? 0u : 1u) << row.name;
        EXPECT_EQ(
            pass.Dump().find("0 AddToSub: tried 0, matched 0, applied 0, rejected 0, negative gain 0, disabled") !=
                std::string::npos,
            row.known)
            << row.name;
    }
}

// A later pattern replaces the best match so far only with a strictly
// greater gain: among equal gains the earliest registered is applied.
TEST_F(SCPeepholeTest, EqualGainsGoToTheEarliestRegisteredPattern) {
    const uint32_t second = SecondTarget(*harness.compiler().TargetInfo());
    ASSERT_NE(second, 0u);
    const struct {
        int32_t firstGain;
        int32_t secondGain;
        uint32_t winner;
    } rows[] = {{1, 1, kSub}, {2, 1, kSub}, {1, 2, second}, {0, 0, kSub}};
    for (const auto& row : rows) {
        IRTestHarness own;
        SCBlock* b = own.Graph(1, {})[0];
        PeepholePatternIndex ownIndex(arena, own.compiler());
        auto* first = arena.New<RenamePattern>(ownIndex, 0, "AddToSub", kAdd, kSub, row.firstGain, 0);
        auto* later = arena.New<RenamePattern>(ownIndex, 1, "AddToOther", kAdd, second, row.secondGain, 0);
        ownIndex.Add(first);
        ownIndex.Add(later);
        SCInst* add = own.Add(b, own.Def(kAdd));
        add->SetSrcOperand(0, own.Add(b, own.Def(kInputOpcode))->GetDst(0));
        add->SetSrcOperand(1, own.Add(b, own.Def(kInputOpcode))->GetDst(0));
        SCOperand* result = add->GetDst(0);
        SCPeephole pass(own.compiler(), ownIndex);
        pass.Run();
        EXPECT_EQ(Writer(result), row.winner) << row.firstGain << " then " << row.secondGain << "\n" << pass.Dump();
        EXPECT_EQ(pass.RewriteCount(), 1u) << row.firstGain << " then " << row.secondGain;
    }
}

// A graph that matches but whose condition refuses it is counted apart from
// the matches, and nothing is rewritten or queued for it.
TEST_F(SCPeepholeTest, AMatchTheConditionRefusesIsCountedAsRejected) {
    auto* refused = arena.New<RefusedRenamePattern>(index, 0, "AddToSubRefused", kAdd, kSub, 1, 0);
    index.Add(refused);
    SCOperand* result = Inst(kAdd, {Input(), Input()})->GetDst(0);
    SCPeephole pass(harness.compiler(), index);
    EXPECT_FALSE(pass.Run());
    EXPECT_EQ(Writer(result), kAdd);
    // The add is commutative: both orders of its sources match and are refused.
    const PeepholePatternCounters counters = pass.Counters(*refused);
    EXPECT_EQ(counters.tried, 2u);
    EXPECT_EQ(counters.matched, 0u);
    EXPECT_EQ(counters.rejected, 2u);
    EXPECT_EQ(counters.applied, 0u);
    EXPECT_EQ(pass.SweepCount(), 0u);
    EXPECT_NE(pass.Dump().find("0 AddToSubRefused: tried 2, matched 0, applied 0, rejected 2, negative gain 0\n"),
              std::string::npos)
        << pass.Dump();
}

// The registered families together: an add whose carry-out nobody reads
// loses it in the first sweep, and the plain add that results then takes the
// narrow multiply in as a multiply-add when it is retried.
TEST_F(SCPeepholeTest, RegisteredPatternsChainThroughTheRetryQueue) {
    ASSERT_EQ(RegisterPeepholePatterns(index), "");
    SCInst* mul = Inst(846, {Input(), Input()});
    SCInst* add = Inst(537, {mul->GetDst(0), Input()});
    add->SetDst(1, OPERAND_LANE_MASK_TEMP, 900, 8);
    SCOperand* result = add->GetDst(0);
    Inst(kInputOpcode, {result});
    const SCTargetInfo& target = *harness.compiler().TargetInfo();
    SCPeephole pass(harness.compiler(), index);
    EXPECT_FALSE(pass.Run());
    if (!target.IsOpcodeSupported(kAdd)) GTEST_SKIP() << "no plain add on this generation";
    EXPECT_EQ(Writer(result), target.IsOpcodeSupported(773) ? 773u : kAdd) << pass.Dump();
    EXPECT_EQ(mul->block == nullptr, target.IsOpcodeSupported(773));
}

} // namespace
