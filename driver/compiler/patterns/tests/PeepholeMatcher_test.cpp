/*
 * Runs PeepholeMatcher over small programs in which a multiply feeds an add. A test files a
 * pattern, builds instructions in the one block, and calls the fixture's Match with the add as
 * root; this counts the operand uses afresh, makes a new matcher and tries the pattern in a given
 * operand order. The test then reads from the matcher which instructions and operands were bound,
 * and from the context the priority and the chosen opcode alternative. Bindings live in the
 * matcher, so they have to be read, or saved, before the next attempt.
 */
#include "HeapArenaHost.h"
#include "IRTestHarness.h"
#include "PeepholeMatcher.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCOperandUseMap.h"
#include "SCOpndPatternDescData.h"
#include "SCTargetInfo.h"
#include "support/Arena.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kMul = 846;
constexpr uint32_t kMulAlt = 839;
constexpr uint32_t kAdd = 545; // commutative
// No pattern here has this opcode, so a value it makes can never pass for the product.
constexpr uint32_t kInputOpcode = 0;

struct Shape {
    // Lets the root match an instruction flagged as required; without it such an add is refused.
    bool exactRoot = false;
    uint32_t targetOpcode = kAdd;
    bool mulList = false; // S0 takes (or 839, 846)
    // Not 0: the add's second source is the product's second, one pattern
    // operand of this kind bound by its id and read twice.
    uint32_t sharedKind = 0;
};

// Match: S0 = mul (a, b); S1 = add (S0, c), root. Replace: T0 = target (a, b, c).
class MulAddPattern : public PeepholePattern {
public:
    MulAddPattern(PeepholePatternIndex& index, const Shape& shape) : PeepholePattern(index, 4) {
        InitSourceInsts(2);
        SCInst* mul = CreateSourceInst(0, kMul);
        if (shape.mulList) {
            SCInstPatternDescData* desc = SCInstPatternDescData::Of(*mul);
            desc->InitOpcodeList(index.PatternArena());
            // The order counts: the alternative reported after a match is a place in this list, so
            // 839 is 0 and 846 is 1.
            desc->opcodeList->PushBack(static_cast<int32_t>(kMulAlt));
            desc->opcodeList->PushBack(static_cast<int32_t>(kMul));
        }
        SCOperand* product = index.AddDstOperand(*mul, 0, OPERAND_VECTOR_TEMP, 4, 1);
        SCOpndPatternDescData::Of(*product)->flags |= SCOpndPatternDescData::kSourceResult;
        index.AddSrcOperand(*mul, 0, 0);
        SCOperand* second = index.AddSrcOperand(*mul, 1, shape.sharedKind);
        if (shape.sharedKind != 0) SCOpndPatternDescData::Of(*second)->flags |= SCOpndPatternDescData::kBoundById;
        SCInst* add = CreateSourceInst(1, kAdd);
        SCInstPatternDescData::Of(*add)->exact = shape.exactRoot;
        SCOpndPatternDescData::Of(*index.AddDstOperand(*add, 0, OPERAND_VECTOR_TEMP, 4, 1))->flags |=
            SCOpndPatternDescData::kResultTakenOver;
        // The add reads the very operand the multiply defines, which ties the two: a match needs
        // an add that reads the result of the matched multiply.
        add->SetSrcOperand(0, product);
        if (shape.sharedKind == OPERAND_IMMEDIATE) {
            // An immediate slot owns its operand: the second reading is
            // linked to the first.
            SCOpndPatternDescData* again = SCOpndPatternDescData::Of(*index.AddSrcOperand(*add, 1, OPERAND_IMMEDIATE));
            again->flags |= SCOpndPatternDescData::kBoundById;
            again->link = second;
        } else if (shape.sharedKind != 0) {
            // Here one operand object sits in both instructions, so no link is needed.
            add->SetSrcOperand(1, second);
        } else {
            index.AddSrcOperand(*add, 1, 0);
        }
        InitTargetInsts(1);
        // The target gets three sources, for a, b and c. Its opcode comes from the shape so that a
        // test can ask for one the target does not support.
        CreateTargetInst(0, shape.targetOpcode, 3);
    }
    const char* ClassName() const override { return "MulAddPattern"; }
};

class PeepholeMatcherTest : public ::testing::Test {
protected:
    PeepholeMatcherTest() : arena(&host), index(arena, harness.compiler()) { block = harness.Graph(1, {})[0]; }
    ~PeepholeMatcherTest() override { arena.ReleaseAll(); }

    PeepholePattern* Pattern(const Shape& shape = {}) {
        PeepholePattern* pattern = arena.New<MulAddPattern>(index, shape);
        index.Add(pattern);
        return pattern;
    }
    // Appends to the block. The sources are arguments and so are built first, which puts the
    // inputs ahead of their reader. The list may be shorter than the instruction's slots; some
    // tests fill the rest afterwards.
    SCInst* Inst(uint32_t opcode, std::vector<SCOperand*> sources) {
        SCInst* inst = harness.Add(block, harness.Def(opcode));
        for (uint32_t i = 0; i < sources.size(); ++i) inst->SetSrcOperand(i, sources[i]);
        return inst;
    }
    // A value made by an instruction no pattern here mentions.
    SCOperand* Input() { return Inst(kInputOpcode, {})->GetDst(0); }
    // Swap combination 0 tries the sources as they stand, and 1 crosses those of the add.
    bool Match(PeepholePattern* pattern, SCInst& root, PeepholeContext& ctx, uint32_t swaps = 0) {
        // Rebuilt for each attempt, so readers added since the last one are counted. The matcher
        // is new as well, and bindings from an earlier call are gone.
        uses = std::make_unique<SCOperandUseMap>(harness.compiler());
        uses->Build();
        matcher = std::make_unique<PeepholeMatcher>(harness.compiler(), index, uses.get());
        ctx.pattern = pattern;
        // Starts at the pattern's own priority; the match lowers it for results that have to stay.
        ctx.priority = pattern->Priority();
        ctx.swapCombination = swaps;
        return matcher->MatchPattern(ctx, root);
    }

    IRTestHarness harness;
    HeapArenaHost host;
    Arena arena;
    PeepholePatternIndex index;
    SCBlock* block = nullptr;
    std::unique_ptr<SCOperandUseMap> uses;
    std::unique_ptr<PeepholeMatcher> matcher;
};

TEST_F(PeepholeMatcherTest, BindsTheGraphAndTakesCommutativeSwapsByCombination) {
    PeepholePattern* pattern = Pattern();
    SCOperand* a = Input();
    SCOperand* b = Input();
    SCOperand* c = Input();
    SCInst* mul = Inst(kMul, {a, b});
    SCInst* add = Inst(kAdd, {mul->GetDst(0), c});
    // Computes the same product as the first multiply but is another instruction, so the last
    // check can tell which of the two was bound.
    SCInst* otherMul = Inst(kMul, {a, b});
    SCInst* swapped = Inst(kAdd, {c, otherMul->GetDst(0)});
    PeepholeContext ctx;
    ASSERT_TRUE(Match(pattern, *add, ctx));
    EXPECT_EQ(matcher->BoundInst(*pattern->SourceInst(0)), mul);
    EXPECT_EQ(matcher->BoundInst(*pattern->Root()), add);
    // Operands are looked up by the id in the pattern operand's descriptor; the multiply's second
    // source has to be b.
    EXPECT_EQ(matcher->BoundOperand(SCOpndPatternDescData::Of(*pattern->SourceInst(0)->GetSrcOperand(1))->id).operand,
              b);
    EXPECT_EQ(ctx.priority, pattern->Priority());
    // The add is the product's one reader, so the multiply is not needed after the rewrite and the
    // priority is not reduced.
    EXPECT_FALSE(matcher->Stays(*pattern->SourceInst(0)));
    // Stays -1 when the pattern has no opcode list.
    EXPECT_EQ(ctx.alternativeIndex, -1);
    // The add's operands in the other order: only swap combination 1 finds them.
    PeepholeContext straight;
    // In the given order the add's slot 0 holds c, which is made by opcode 0 and not by a
    // multiply.
    EXPECT_FALSE(Match(pattern, *swapped, straight, 0));
    PeepholeContext crossed;
    ASSERT_TRUE(Match(pattern, *swapped, crossed, 1));
    EXPECT_TRUE(matcher->SwappedSources(*pattern->Root()));
    EXPECT_EQ(matcher->BoundInst(*pattern->SourceInst(0)), otherMul);
}

TEST_F(PeepholeMatcherTest, AResultUsedOutsideThePatternStaysAndLowersTheGain) {
    PeepholePattern* pattern = Pattern();
    SCInst* mul = Inst(kMul, {Input(), Input()});
    SCInst* add = Inst(kAdd, {mul->GetDst(0), Input()});
    PeepholeContext once;
    ASSERT_TRUE(Match(pattern, *add, once));
    // Built after the first match; the next call to Match rebuilds the use map and finds it.
    Inst(kAdd, {Input(), mul->GetDst(0)}); // a second reader of the product
    PeepholeContext twice;
    ASSERT_TRUE(Match(pattern, *add, twice));
    EXPECT_TRUE(matcher->Stays(*pattern->SourceInst(0)));
    // The multiply has to be kept for its other reader, so its cost is no longer saved and comes
    // off the priority.
    EXPECT_EQ(twice.priority, once.priority - mul->GetCost(harness.compiler()));
}

TEST_F(PeepholeMatcherTest, NearMissesFail) {
    struct Row {
        const char* what;
        Shape shape;
        bool requiredRoot;
        bool producerIsAdd;
        bool producerMissing;
    };
    const Row rows[] = {
        {"the first source is made by an add", {}, false, true, false},
        {"the first source has no defining instruction", {}, false, false, true},
        {"a required root against a pattern root that is not exact", {}, true, false, false},
    };
    for (const Row& row : rows) {
        PeepholePattern* pattern = Pattern(row.shape);
        SCOperand* first = nullptr;
        if (row.producerMissing) {
            // Allocated on its own, so no instruction defines it. Kind and size are set by hand to
            // those of an ordinary result, which leaves the missing definer as the reason to fail.
            first = SCOperand::Allocate(ir::InstArena(harness.compiler()));
            first->kind = OPERAND_VECTOR_TEMP;
            first->size = 4;
        } else {
            first = Inst(row.producerIsAdd ? kAdd : kMul, {Input(), Input()})->GetDst(0);
        }
        SCInst* add = Inst(kAdd, {first, Input()});
        if (row.requiredRoot) add->flags |= SCInst::FlagRequired;
        PeepholeContext ctx;
        EXPECT_FALSE(Match(pattern, *add, ctx)) << row.what;
        // The crossed order must fail too; there the add's other source is an input, which is no
        // multiply either.
        EXPECT_FALSE(Match(pattern, *add, ctx, 1)) << row.what;
    }
}

// An instruction that clamps, scales its result or reads a source negated,
// absolute or extended computes another value than the pattern's plain one:
// it matches only where the pattern lets that attribute or slot differ.
TEST_F(PeepholeMatcherTest, AttributesAndSourceModifiersMustMatchUnlessTolerated) {
    struct Row {
        const char* what;
        // Receives both instructions, so a row can alter either one. The lambdas capture nothing
        // and therefore convert to plain function pointers.
        void (*change)(SCInst* mul, SCInst* add);
        uint64_t rootAttributes; // tolerance words of the root
        // Holds seven bits for each source slot: the shift 7 * 1 + 1 = 8 picks the negation bit of
        // slot 1. With that bit alone set, a negated slot 0 still fails the match.
        uint64_t rootSources;
        bool matches;
    };
    // The negation and absolute masks have one bit per source, so negMask 2 is the second source
    // and 1 the first.
    const Row rows[] = {
        {"plain", [](SCInst*, SCInst*) {}, 0, 0, true},
        {"a clamped add", [](SCInst*, SCInst* add) { add->AsVectorAlu()->SetClamp(true); }, 0, 0, false},
        {"a clamped add, clamp tolerated", [](SCInst*, SCInst* add) { add->AsVectorAlu()->SetClamp(true); },
         uint64_t{1} << 7, 0, true},
        {"a doubled product", [](SCInst* mul, SCInst*) { mul->AsVectorAlu()->omod = 1; }, 0, 0, false},
        {"the add's second source negated", [](SCInst*, SCInst* add) { add->AsVectorAlu()->negMask = 2; }, 0, 0, false},
        {"the add's second source negated, tolerated", [](SCInst*, SCInst* add) { add->AsVectorAlu()->negMask = 2; }, 0,
         uint64_t{1} << (7 * 1 + 1), true},
        {"the add's first source negated, the second tolerated",
         [](SCInst*, SCInst* add) { add->AsVectorAlu()->negMask = 1; }, 0, uint64_t{1} << (7 * 1 + 1), false},
        {"the product's first source absolute", [](SCInst* mul, SCInst*) { mul->AsVectorAlu()->absMask = 1; }, 0, 0,
         false},
        {"the add's second source sign-extended", [](SCInst*, SCInst* add) { add->SetSrcExtend(1, 2); }, 0, 0, false},
    };
    for (const Row& row : rows) {
        // A new pattern for each row, because the tolerance words are written into its root and
        // would carry over.
        PeepholePattern* pattern = Pattern();
        SCInstPatternDescData* root = SCInstPatternDescData::Of(*pattern->Root());
        root->attributeTolerance = row.rootAttributes;
        root->sourceTolerance = row.rootSources;
        SCInst* mul = Inst(kMul, {Input(), Input()});
        SCInst* add = Inst(kAdd, {mul->GetDst(0), Input()});
        row.change(mul, add);
        PeepholeContext ctx;
        EXPECT_EQ(Match(pattern, *add, ctx), row.matches) << row.what;
    }
}

TEST_F(PeepholeMatcherTest, ExactRootsAcceptRequiredInstructionsAndListsSetTheAlternative) {
    Shape shape;
    shape.exactRoot = true;
    shape.mulList = true;
    PeepholePattern* pattern = Pattern(shape);
    SCInst* mul = Inst(kMul, {Input(), Input()});
    SCInst* add = Inst(kAdd, {mul->GetDst(0), Input()});
    // The near-miss test shows the same flag refusing a root that is not exact.
    add->flags |= SCInst::FlagRequired;
    PeepholeContext ctx;
    ASSERT_TRUE(Match(pattern, *add, ctx));
    // The pattern lists 839 and then 846; the program's multiply is 846, so the index is 1.
    EXPECT_EQ(ctx.alternativeIndex, 1);
}

// One pattern operand read in two places binds one value: the same operand
// at the same sub-location, or immediates of one value in different objects.
TEST_F(PeepholeMatcherTest, AnOperandReadTwiceMatchesOnlyOneValue) {
    enum Second { kSame, kOther, kSameImmediate, kOtherImmediate, kOtherHalf };
    const struct {
        const char* what;
        Second second;
        bool matches;
    } rows[] = {
        {"the same value", kSame, true},
        {"another value", kOther, false},
        {"two immediates of one value", kSameImmediate, true},
        {"immediates of two values", kOtherImmediate, false},
        {"the other dword of the same value", kOtherHalf, false},
    };
    for (const auto& row : rows) {
        Shape shape;
        const bool immediate = row.second == kSameImmediate || row.second == kOtherImmediate;
        shape.sharedKind = immediate ? OPERAND_IMMEDIATE : OPERAND_VECTOR_TEMP;
        PeepholePattern* pattern = Pattern(shape);
        // Eight bytes wide, so it has a second dword for the kOtherHalf row to read.
        SCOperand* wide = harness.Add(block, harness.Def(kInputOpcode, OPERAND_VECTOR_TEMP, 8))->GetDst(0);
        SCOperand* b = row.second == kOtherHalf ? wide : Input();
        // Slot 1 is left open here and set in the switch, as is slot 1 of the add.
        SCInst* mul = Inst(kMul, {Input()});
        SCInst* add = Inst(kAdd, {});
        add->SetSrcOperand(0, mul->GetDst(0));
        switch (row.second) {
        case kSame:
        case kOtherHalf:
            // Reads four bytes at offset 0. The add reads the same operand at offset 0 for kSame
            // and at offset 4 for kOtherHalf, so in the second case only the sub-location differs.
            mul->SetSrcOperandSub(1, b, 0, 4, harness.compiler(), 0);
            add->SetSrcOperandSub(1, b, row.second == kSame ? 0 : 4, 4, harness.compiler(), 0);
            break;
        case kOther:
            mul->SetSrcOperand(1, b);
            add->SetSrcOperand(1, Input());
            break;
        case kSameImmediate:
        case kOtherImmediate:
            mul->SetSrcImmed(1, 5);
            add->SetSrcImmed(1, row.second == kSameImmediate ? 5 : 6);
            break;
        }
        // Makes sure the two immediates are different objects; otherwise comparing pointers would
        // be enough to pass and the comparison by value would go untested.
        if (immediate) ASSERT_NE(mul->GetSrcOperand(1), add->GetSrcOperand(1)) << row.what;
        PeepholeContext ctx;
        EXPECT_EQ(Match(pattern, *add, ctx), row.matches) << row.what;
    }
}

TEST_F(PeepholeMatcherTest, AnUnsupportedTargetOpcodeFailsTheMatch) {
    // The opcode count is no valid opcode, so it serves as the mark for nothing found.
    uint32_t unsupported = SCOpcodeInfo::kOpcodeCount;
    for (uint32_t op = 0; op < SCOpcodeInfo::kOpcodeCount && unsupported == SCOpcodeInfo::kOpcodeCount; ++op) {
        // The opcode must be one the target refuses but SCInst::Create can still build, because
        // the pattern's constructor has to create its target instruction.
        if (!harness.compiler().TargetInfo()->IsOpcodeSupported(op) && SCInst::Create(harness.compiler(), op)) {
            unsupported = op;
        }
    }
    ASSERT_NE(unsupported, SCOpcodeInfo::kOpcodeCount);
    Shape shape;
    shape.targetOpcode = unsupported;
    PeepholePattern* pattern = Pattern(shape);
    SCInst* mul = Inst(kMul, {Input(), Input()});
    SCInst* add = Inst(kAdd, {mul->GetDst(0), Input()});
    PeepholeContext ctx;
    // The source side is the one that matches in the other tests, so the unsupported target alone
    // makes this fail.
    EXPECT_FALSE(Match(pattern, *add, ctx));
}

} // namespace

namespace {

TEST_F(PeepholeMatcherTest, AWinnersBindingsSurviveALaterFailedAttemptOfTheSamePattern) {
    PeepholePattern* pattern = Pattern();
    SCInst* mul = Inst(kMul, {Input(), Input()});
    SCInst* add = Inst(kAdd, {mul->GetDst(0), Input()});
    SCInst* otherMul = Inst(kMul, {Input(), Input()});
    SCInst* otherAdd = Inst(kAdd, {Input(), otherMul->GetDst(0)});
    PeepholeContext won;
    // The product sits in slot 1 of this add, so the winning match needs the crossed order.
    ASSERT_TRUE(Match(pattern, *otherAdd, won, 1));
    // Taken before the next attempt, which reuses the same pattern's bindings in this matcher.
    const PeepholeBindingSnapshot kept = matcher->SaveBindings(*pattern);
    PeepholeContext later;
    later.pattern = pattern;
    later.priority = pattern->Priority();
    later.swapCombination = 1; // binds the root to `add`, then finds no product in its slot 1
    // Calls the matcher directly: the fixture's Match would make a new one, and there would be no
    // old bindings to overwrite.
    EXPECT_FALSE(matcher->MatchPattern(later, *add));
    // A failed attempt does not undo what it bound, so the root now points at the wrong add until
    // the snapshot is restored.
    EXPECT_EQ(matcher->BoundInst(*pattern->Root()), add);
    matcher->RestoreBindings(*pattern, kept);
    EXPECT_EQ(matcher->BoundInst(*pattern->Root()), otherAdd);
    EXPECT_EQ(matcher->BoundInst(*pattern->SourceInst(0)), otherMul);
    // The snapshot has to bring back the operand order as well as the instructions, since the
    // sources are read according to it.
    EXPECT_TRUE(matcher->SwappedSources(*pattern->Root()));
}

} // namespace
