// The root test before a full match: it turns candidates away only where
// the full match fails, and it does turn away the selects whose mask is not
// the constant a pattern asks for, those whose arms are not the values the
// compare writing their mask reads, and roots reading a select whose arms
// are not the immediates the pattern fixes.
#include "IRContext.h"
#include "PatternRowTest.h"
#include "PeepholeMatcher.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodeInfo.h"
#include "SCOperandUseMap.h"
#include "SCTargetInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

using namespace sc;

namespace {

constexpr uint32_t kRootFilterCompare = 604, kRootFilterSelect = 609, kRootFilterAdd = 545;
constexpr uint32_t kRootFilterGreater = 3;

class PeepholeRootFilterTest : public PatternRowTest {
public:
    // The lane mask of all lanes in the target's width, and in the other one.
    uint64_t AllLanes() {
        return ir::Target(harness.compiler()).GetRegKindSize(OPERAND_LANE_MASK_TEMP) == 8 ? ~uint64_t{0} : 0xFFFFFFFFu;
    }
    uint64_t OtherWidthLanes() { return AllLanes() == 0xFFFFFFFFu ? ~uint64_t{0} : 0xFFFFFFFFu; }

    SCOperand* Greater(SCOperand* x, SCOperand* y) {
        SCInst* cmp = Op(kRootFilterCompare, {x, y}, OPERAND_LANE_MASK_TEMP, 8);
        static_cast<SCInstVectorOpc*>(cmp)->compareCondition = kRootFilterGreater;
        return cmp->GetDst(0);
    }

    // For every pattern filed under the root's opcode and each way of taking
    // the root's first two sources: whether the root test lets it through;
    // a full match the test turned away fails the test.
    std::set<std::string> Passing(SCInst& root) {
        SCOperandUseMap uses(harness.compiler());
        uses.Build();
        PeepholeMatcher matcher(harness.compiler(), index, &uses);
        const bool rootSwaps = SCOpcodeInfo::Row(root.opcode).commutative != 0;
        std::set<std::string> passing;
        for (PeepholePattern* pattern : index.FindByOpcode(root)) {
            for (uint32_t c = 0; c < (1u << pattern->CommutativeCount()); ++c) {
                const bool swapped = rootSwaps && (c & 1) != 0;
                const bool mayMatch = pattern->RootFilter().MayMatch(root, swapped);
                if (mayMatch) passing.insert(pattern->ClassName());
                PeepholeContext ctx;
                ctx.pattern = pattern;
                ctx.priority = pattern->Priority();
                ctx.swapCombination = c;
                if (matcher.MatchPattern(ctx, root))
                    EXPECT_TRUE(mayMatch) << pattern->ClassName() << " matches combination " << c;
            }
        }
        return passing;
    }
};

TEST_F(PeepholeRootFilterTest, SelectsPassOnlyWhereTheirMaskOrArmsCanMatch) {
    struct Row {
        const char* what;
        std::function<SCInst*(PeepholeRootFilterTest&)> root;
        // At least one of these passes (none asked when empty), none of those.
        std::set<std::string> onePasses;
        std::set<std::string> nonePasses;
    };
    const std::set<std::string> kConstantMask = {"PatternCndmaskFalseToMov", "PatternCndmaskTrueToMov"};
    const std::set<std::string> kMinMax = {"PatternCmpGEGTCndmaskToMaxR", "PatternCmpGEGTCndmaskToMinL",
                                           "PatternCmpLELTCndmaskToMaxL", "PatternCmpLELTCndmaskToMinR",
                                           "PatternCmpGTCndmaskToMin"};
    const Row rows[] = {
        {"no lane",
         [](PeepholeRootFilterTest& t) {
             SCInst* sel = t.Op(kRootFilterSelect, {t.a, t.b});
             t.Imm(2, sel, 0);
             return sel;
         },
         {"PatternCndmaskFalseToMov"},
         {"PatternCndmaskTrueToMov"}},
        {"every lane in the target's width",
         [](PeepholeRootFilterTest& t) {
             SCInst* sel = t.Op(kRootFilterSelect, {t.a, t.b});
             sel->SetSrcImmed64(2, t.AllLanes());
             return sel;
         },
         {"PatternCndmaskTrueToMov"},
         {"PatternCndmaskFalseToMov"}},
        // The test does not know the width: the full match decides.
        {"every lane in the other width",
         [](PeepholeRootFilterTest& t) {
             SCInst* sel = t.Op(kRootFilterSelect, {t.a, t.b});
             sel->SetSrcImmed64(2, t.OtherWidthLanes());
             return sel;
         },
         {"PatternCndmaskTrueToMov"},
         {"PatternCndmaskFalseToMov"}},
        {"another immediate",
         [](PeepholeRootFilterTest& t) {
             SCInst* sel = t.Op(kRootFilterSelect, {t.a, t.b});
             t.Imm(2, sel, 5);
             return sel;
         },
         {},
         kConstantMask},
        {"a compare's mask, its arms the compared values",
         [](PeepholeRootFilterTest& t) {
             return t.Op(kRootFilterSelect, {t.a, t.b, t.Greater(t.a, t.b)});
         },
         kMinMax, kConstantMask},
        {"a compare's mask, its arms exchanged",
         [](PeepholeRootFilterTest& t) {
             return t.Op(kRootFilterSelect, {t.b, t.a, t.Greater(t.a, t.b)});
         },
         kMinMax, kConstantMask},
        {"a compare's mask, immediate arms",
         [](PeepholeRootFilterTest& t) {
             SCInst* sel = t.Op(kRootFilterSelect, {nullptr, nullptr, t.Greater(t.a, t.b)});
             t.Imm(0, sel, 3);
             t.Imm(1, sel, 4);
             return sel;
         },
         {},
         kMinMax},
        {"a compare's mask, one arm another value",
         [](PeepholeRootFilterTest& t) {
             SCOperand* c = t.Op(kInput, {})->GetDst(0);
             return t.Op(kRootFilterSelect, {t.a, c, t.Greater(t.a, t.b)});
         },
         {},
         kMinMax},
    };
    for (const Row& row : rows) {
        NewProgram();
        SCInst* root = row.root(*this);
        const std::set<std::string> passing = Passing(*root);
        bool onePassed = row.onePasses.empty();
        for (const std::string& name : row.onePasses) onePassed = onePassed || passing.count(name) != 0;
        EXPECT_TRUE(onePassed) << row.what;
        for (const std::string& name : row.nonePasses) EXPECT_EQ(passing.count(name), 0u) << row.what << ": " << name;
    }
}

// An add reading a select: the select's arms must be the immediates the
// pattern fixes in them, whichever source of the add the select is.
TEST_F(PeepholeRootFilterTest, AWritersFixedImmediatesMustBeThere) {
    struct Row {
        const char* what;
        uint32_t arm0, arm1;
        bool selectFirst;
        bool passes;
    };
    const Row rows[] = {
        {"0 and 1, read second", 0, 1, false, true},
        {"0 and 1, read first", 0, 1, true, true},
        {"3 and 4", 3, 4, false, false},
        {"0 and 4", 0, 4, false, false},
        {"1 and 0", 1, 0, false, false},
    };
    for (const Row& row : rows) {
        NewProgram();
        SCInst* sel = Op(kRootFilterSelect, {nullptr, nullptr, Greater(a, b)});
        Imm(0, sel, row.arm0);
        Imm(1, sel, row.arm1);
        SCInst* add =
            row.selectFirst ? Op(kRootFilterAdd, {sel->GetDst(0), b}) : Op(kRootFilterAdd, {b, sel->GetDst(0)});
        const std::set<std::string> passing = Passing(*add);
        EXPECT_EQ(passing.count("PatternCndmask01AddToAddc"), row.passes ? 1u : 0u) << row.what;
    }
}

} // namespace
