/*
 * Checks the patterns that drop unread carry-outs, fuse a multiply and an add into one
 * multiply-add, and simplify or factor float multiplies and multiply-adds. The first fixture
 * drives matcher and replacer itself over one block and compares instruction dumps; the later
 * tests build on PatternRowTest and hand a result operand to ExpectRow. Rows are built and run in
 * order on one compiler, whose options, shader information and target description outlast a row,
 * so the order of rows and the resets between them matter. Where the target lacks the opcode a row
 * expects, the program has to stay unchanged.
 */
#include "HeapArenaHost.h"
#include "PatternRowTest.h"
#include "SCInstVectorAlu.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "core/target/TargetInfos.h"
#include "IRTestHarness.h"
#include "PatternRegistration.h"
#include "SCEvaluator.h"
#include "PeepholeMatcher.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "PeepholeReplacer.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCOperandUseMap.h"
#include "SCTargetInfo.h"
#include "support/Arena.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kInput = 0;
// The same opcode as an input; a reader differs in that it is given sources, which keep the values
// it reads in use.
constexpr uint32_t kReader = 0;

// Values at the edges of the signed and unsigned ranges, so that pairs such as 0xFFFFFFFF and 1
// carry out and 0 and 1 borrow.
const uint64_t kSamples[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};

// The instruction's result for every pair of sample inputs.
std::vector<uint64_t> Results(const SCInst& inst, const SCOperand* a, const SCOperand* b) {
    // Holds 25 results, one for each pair, in a fixed order, so two vectors can be compared
    // directly. It is empty when the evaluator cannot run the instruction; a caller must rule that
    // out, or two failures would compare equal.
    std::vector<uint64_t> results;
    for (uint64_t x : kSamples) {
        for (uint64_t y : kSamples) {
            SCEvaluator evaluator;
            evaluator.SetValue(a, x);
            evaluator.SetValue(b, y);
            if (!evaluator.RunInst(inst)) return {};
            results.push_back(evaluator.Value(inst.GetDst(0)));
        }
    }
    return results;
}

// One program: two inputs, the instruction under test, and a reader of its
// result and, when `readCarry`, of its carry-out.
struct Row {
    const char* what;
    uint32_t opcode;
    // Without it the instruction has no second destination at all, which the patterns must treat
    // like one that nobody reads. readCarry needs carryOut, as the reader takes GetDst(1).
    bool carryOut;
    bool readCarry;
    const char* after; // the listing after the patterns ran; null: unchanged
};

class CarryOutMulAddPatternsTest : public ::testing::Test {
protected:
    // The members are built in the order of their declaration: the arena needs the host, and the
    // index needs both the arena and the harness's compiler. Keep that order when adding members.
    CarryOutMulAddPatternsTest() : arena(&host), index(arena, harness.compiler()) {}
    ~CarryOutMulAddPatternsTest() override { arena.ReleaseAll(); }

    // Tries every filed pattern at every instruction once in each order of
    // its commutative sources, applying the first of the highest gain, as
    // the pass does in its first sweep.
    void RunPatterns() {
        // The uses are collected from the program as it stands now, so a row must have linked its
        // reader before this runs; otherwise a carry-out that is read would look unread.
        SCOperandUseMap uses(harness.compiler());
        uses.Build();
        PeepholeMatcher matcher(harness.compiler(), index, &uses);
        PeepholeReplacer replacer(harness.compiler(), matcher, uses);
        // The instructions are listed before anything changes, because a replacement unlinks some
        // and links others. Instructions that a replacement adds are therefore not visited in this
        // sweep.
        std::vector<SCInst*> insts;
        for (SCInst* i = block->FirstInst(); i != nullptr; i = i->NextInBlock()) insts.push_back(i);
        for (SCInst* inst : insts) {
            // An earlier replacement may have retired this one, as when a later root absorbs its
            // source; a retired instruction has no block.
            if (inst->block == nullptr) continue;
            PeepholePattern* best = nullptr;
            PeepholeContext bestCtx;
            for (PeepholePattern* pattern : index.FindByOpcode(*inst)) {
                // Each bit of c stands for one commutative pair: a pattern with two is tried with
                // c = 0 to 3, one with none just once, as written.
                for (uint32_t c = 0; c < (1u << pattern->CommutativeCount()); ++c) {
                    PeepholeContext ctx;
                    ctx.pattern = pattern;
                    ctx.priority = pattern->Priority();
                    ctx.swapCombination = c;
                    // The priority is read after the match, not before, so a change made by the
                    // match counts, and a negative one rejects it. The strict comparison keeps the
                    // earliest candidate among equals.
                    if (matcher.MatchPattern(ctx, *inst) && ctx.priority >= 0 &&
                        (best == nullptr || ctx.priority > bestCtx.priority)) {
                        best = pattern;
                        bestCtx = ctx;
                    }
                }
            }
            if (best == nullptr) continue;
            // The match starts again from the pattern's own priority and the winning swap
            // combination, since later attempts went through the same matcher. A failed ASSERT
            // leaves this function only; the calling test goes on with its own checks.
            PeepholeContext ctx = bestCtx;
            ctx.priority = best->Priority();
            ASSERT_TRUE(matcher.MatchPattern(ctx, *inst)); // restores the winner's bindings
            replacer.Replace(ctx, *inst);
        }
    }

    IRTestHarness harness;
    HeapArenaHost host;
    Arena arena;
    PeepholePatternIndex index;
    SCBlock* block = nullptr;
};

TEST_F(CarryOutMulAddPatternsTest, UnreadCarryOutsAreDroppedAndReadOnesKept) {
    // Each of the three opcodes appears without a carry-out and with an unread one, and both must
    // give the same plain form. The rows with a read carry-out guard the opposite case: dropping
    // it would leave the reader without a definition.
    const Row rows[] = {
        {"add without carry-out destination", 537, false, false, "op545"},
        {"subtract without borrow-out destination", 959, false, false, "op965"},
        {"reverse subtract without borrow-out destination", 953, false, false, "op956"},
        {"add with unread carry-out", 537, true, false, "op545"},
        {"subtract with unread borrow-out", 959, true, false, "op965"},
        {"reverse subtract with unread borrow-out", 953, true, false, "op956"},
        {"add whose carry-out is read", 537, true, true, nullptr},
        {"reverse subtract whose borrow-out is read", 953, true, true, nullptr},
        {"an add without carry-out is left alone", 545, false, false, nullptr},
    };
    // Filed once per test, before the loop, since all rows share the index.
    ASSERT_EQ(RegisterPeepholePatterns(index), "");
    for (const Row& row : rows) {
        // RunPatterns walks this member, so it must name the new row's block before the pass runs.
        block = harness.Graph(1, {})[0];
        SCInst* a = harness.Add(block, harness.Def(kInput));
        SCInst* b = harness.Add(block, harness.Def(kInput));
        SCInst* op = harness.Add(block, harness.Def(row.opcode));
        op->SetSrcOperand(0, a->GetDst(0));
        op->SetSrcOperand(1, b->GetDst(0));
        if (row.carryOut) op->SetDst(1, OPERAND_LANE_MASK_TEMP, 900, 8);
        SCInst* reader = harness.Add(block, harness.Def(kReader));
        reader->SetSrcOperand(0, op->GetDst(0));
        if (row.readCarry) reader->SetSrcOperand(1, op->GetDst(1));
        // The result operand survives a rewrite while its instruction does not, so it is the
        // handle by which the new definer is found. The old text and the old values must be taken
        // now, before the pass retires op.
        SCOperand* result = op->GetDst(0);
        const std::string before = DumpInst(*op);
        const std::vector<uint64_t> meant = Results(*op, a->GetDst(0), b->GetDst(0));
        RunPatterns();
        const SCInst* now = result->Definer();
        ASSERT_NE(now, nullptr) << row.what;
        // A generation without the target form keeps the instruction.
        const bool supported =
            row.after == nullptr || harness.compiler().TargetInfo()->IsOpcodeSupported(std::stoul(row.after + 2));
        if (row.after == nullptr || !supported) {
            // The same instruction object must remain, not merely an equal one put in its place.
            EXPECT_EQ(now, op) << row.what;
            EXPECT_EQ(DumpInst(*now), before) << row.what;
            continue;
        }
        // The new instruction takes the old one's place, register and sources.
        std::string expected = before;
        // The 5 is the length of " = op": for opcode 537 eight characters, " = op537", give way to
        // " = op545", and destination and sources keep their text.
        expected.replace(expected.find(" = op"), 5 + std::to_string(row.opcode).size(), std::string(" = ") + row.after);
        // The first comma separates the two destinations, so the text from there up to " = " is
        // the carry-out. Without a second destination the first comma lies among the sources,
        // behind " = ", and the unsigned length would wrap; hence the condition.
        if (row.carryOut) expected.erase(expected.find(", "), expected.find(" = ") - expected.find(", "));
        EXPECT_EQ(DumpInst(*now), expected) << row.what;
        EXPECT_EQ(now->block, block) << row.what;
        EXPECT_EQ(op->block, nullptr) << row.what << ": the old instruction is retired";
        // The replacement has to sit where the old instruction stood, directly before the reader,
        // so that its definition still precedes its use.
        EXPECT_EQ(now->NextInBlock(), reader) << row.what;
        // Guards the next check, which would pass for two empty vectors.
        ASSERT_FALSE(meant.empty()) << row.what << ": the evaluator runs the old form";
        EXPECT_EQ(Results(*now, a->GetDst(0), b->GetDst(0)), meant) << row.what;
    }
}

} // namespace

namespace {

TEST_F(CarryOutMulAddPatternsTest, NarrowMultipliesFeedingAnAddBecomeOneMultiplyAdd) {
    struct MadRow {
        const char* what;
        uint32_t mul;
        bool productFirst; // the add reads the product in slot 0
        const char* after; // null: unchanged
    };
    // The 24- and 16-bit rows pair each multiply with the multiply-add of its own width and
    // signedness. The float multiply shows that the integer add alone is not enough to match.
    const MadRow rows[] = {
        {"unsigned 24-bit", 846, true, "op773"},      {"signed 24-bit", 839, true, "op761"},
        {"unsigned 16-bit", 845, true, "op772"},      {"signed 16-bit", 838, true, "op760"},
        {"product read second", 846, false, "op773"}, {"a float multiply", 832, true, nullptr},
    };
    ASSERT_EQ(RegisterPeepholePatterns(index), "");
    // Counts the rows that were fused. A target without any of the forms would skip every row, and
    // the final check turns that into a failure instead of an empty pass.
    int applied = 0;
    for (const MadRow& row : rows) {
        block = harness.Graph(1, {})[0];
        SCInst* a = harness.Add(block, harness.Def(kInput));
        SCInst* b = harness.Add(block, harness.Def(kInput));
        SCInst* c = harness.Add(block, harness.Def(kInput));
        SCInst* mul = harness.Add(block, harness.Def(row.mul));
        mul->SetSrcOperand(0, a->GetDst(0));
        mul->SetSrcOperand(1, b->GetDst(0));
        SCInst* add = harness.Add(block, harness.Def(545));
        // The add is commutative, so the product may be in either slot and c takes the other. Both
        // ways the fused form lists a, b and then c.
        add->SetSrcOperand(row.productFirst ? 0 : 1, mul->GetDst(0));
        add->SetSrcOperand(row.productFirst ? 1 : 0, c->GetDst(0));
        SCOperand* result = add->GetDst(0);
        // The whole graph is dumped here, not one instruction, because the rewrite concerns two
        // and neither may change in a row that is left alone.
        const std::string before = DumpIR(harness.cfg());
        RunPatterns();
        // The listing starts with "op", so the number is read from its third character: "op773"
        // asks for opcode 773.
        const bool supported =
            row.after != nullptr && harness.compiler().TargetInfo()->IsOpcodeSupported(std::stoul(row.after + 2));
        if (!supported) {
            EXPECT_EQ(DumpIR(harness.cfg()), before) << row.what;
            continue;
        }
        const SCInst* mad = result->Definer();
        ASSERT_NE(mad, nullptr) << row.what;
        EXPECT_EQ(mad->GetDst(0), result) << row.what;
        // The destination is cut off up to and including " = ", and the rest must be the new
        // opcode with the three inputs. An input's name is the text of its own dump before the
        // first space.
        EXPECT_EQ(std::string(DumpInst(*mad)).substr(DumpInst(*mad).find(" = ") + 3),
                  std::string(row.after) + " " + DumpInst(*a).substr(0, DumpInst(*a).find(' ')) + ", " +
                      DumpInst(*b).substr(0, DumpInst(*b).find(' ')) + ", " +
                      DumpInst(*c).substr(0, DumpInst(*c).find(' ')))
            << row.what;
        // The add was the only reader of the product, so the multiply has to go together with it.
        EXPECT_EQ(mul->block, nullptr) << row.what << ": the multiply is retired";
        EXPECT_EQ(add->block, nullptr) << row.what << ": the add is retired";
        ++applied;
    }
    EXPECT_GT(applied, 0) << "no generation form to fuse into";
}

} // namespace

namespace {

constexpr uint32_t kMulLegacy = 840, kMulF32 = 832, kMadLegacy = 766, kMadF32 = 758, kFmaF32 = 701;
constexpr uint32_t kOne = 0x3F800000, kTwo = 0x40000000, kMinusZero = 0x80000000;

// As IEEE single floats: both zeros, both ones, both infinities, a NaN, the smallest denormal and
// a value near one third that rounds. They expose a lost sign, a multiply by one that is not exact
// and a mishandled special value.
const std::vector<uint32_t> kFloatSamples = {0,          0x80000000, 0x3F800000, 0xBF800000, 0x7F800000,
                                             0xFF800000, 0x7FC00000, 0x00000001, 0x3EAAAAAB};

// The float multiply and multiply-add rows: each program over the inputs a
// and b ends in the instruction the pattern roots at.
class FloatMultiplyAddPatternsTest : public PatternRowTest {
public:
    // The newest generation's own description, with its 16- and 64-bit forms.
    FloatMultiplyAddPatternsTest() {
        harness.compiler().SetTargetInfo(
            CreateTargetInfo(ir::InstArena(harness.compiler()), harness.compiler().Family()));
    }
    // The descriptor is a member of this class and is destroyed before the base class, so the
    // shader information made from it is detached from the compiler first.
    ~FloatMultiplyAddPatternsTest() override { harness.compiler().SetShaderInfo(nullptr); }

    SCInst* Float(uint32_t opcode, const std::vector<SCOperand*>& sources) { return Op(opcode, sources); }
    // Lets float operations be inexact, as the non-IEEE option does.
    void Relaxed() {
        // Nothing here is undone at the end of a row. In a loop that does not clear the option,
        // all later rows are relaxed as well.
        harness.compiler().SetCurrentStage(1);
        harness.compiler().SetShaderInfo(CreateShaderInfo(harness.compiler(), descriptor));
        harness.compiler().SetOption(23);
    }

    SCStageDescriptor descriptor{};
};

struct FloatRow {
    const char* what;
    // A std::function, since the rows' lambdas capture the builders declared in the test body,
    // which a plain function pointer could not.
    std::function<SCOperand*(FloatMultiplyAddPatternsTest&, SCOperand* a, SCOperand* b)> build;
    const char* after; // null: unchanged
    bool relaxed = false;
};

TEST_F(FloatMultiplyAddPatternsTest, NegatedFactorsMultipliesByOneAndZeroAddends) {
    using T = FloatMultiplyAddPatternsTest;
    // a * K with a negated.
    const auto negMul = [](T& t, SCOperand* a, uint32_t opcode, uint32_t k, bool kFirst) {
        // Bit i of negMask negates source i, so the mask follows the slot of a: 1 when a is first,
        // 2 when the constant is. The rewrite moves the sign into the constant, 0x40000000
        // becoming 0xc0000000, and puts the constant in slot 0.
        SCInst* mul = t.Float(opcode, {});
        mul->SetSrcOperand(kFirst ? 1 : 0, a);
        t.Imm(kFirst ? 0 : 1, mul, k);
        mul->AsVectorAlu()->negMask = kFirst ? 2 : 1;
        return mul->GetDst(0);
    };
    // mad(a, b, x * 1.0) or mad(a, x * 1.0, b).
    const auto byOne = [](T& t, SCOperand* a, SCOperand* b, uint32_t mul, uint32_t mad, uint32_t slot, uint32_t one) {
        // The slot for the product is 1 or 2, so 3 - slot is the one left over, which takes b. As
        // x is b too, a rewrite in either slot lists as a, b, b.
        SCInst* m = t.Float(mul, {b});
        t.Imm(1, m, one);
        SCInst* root = t.Float(mad, {a, nullptr, nullptr});
        root->SetSrcOperand(slot, m->GetDst(0));
        root->SetSrcOperand(3 - slot, b);
        return root->GetDst(0);
    };
    // mad(-a, K, b).
    const auto negMad = [](T& t, SCOperand* a, SCOperand* b, uint32_t opcode, bool negated) {
        // The multiply-add keeps its constant in slot 1, unlike the plain multiply; just its sign
        // changes, and the negation of a goes away.
        SCInst* mad = t.Float(opcode, {a, nullptr, b});
        t.Imm(1, mad, kTwo);
        if (negated) mad->AsVectorAlu()->negMask = 1;
        return mad->GetDst(0);
    };
    const auto zeroAddend = [](T& t, SCOperand* a, SCOperand* b, uint32_t opcode, uint32_t k) {
        // The addend's bits are given as a number because the sign of the zero and the width
        // decide: -0.0 counts as zero in the 32-bit rows but not in the 16-bit one.
        SCInst* mad = t.Float(opcode, {a, b});
        t.Imm(2, mad, k);
        return mad->GetDst(0);
    };
    // Rows that need IEEE rules stand before the first relaxed one, because Relaxed() stays in
    // force for the rest of the loop. A new strict row belongs above them.
    const FloatRow rows[] = {
        {"-a * 2.0", [&](T& t, SCOperand* a, SCOperand*) { return negMul(t, a, kMulF32, kTwo, false); },
         "op832 #0xc0000000, a"},
        {"2.0 * -a, legacy", [&](T& t, SCOperand* a, SCOperand*) { return negMul(t, a, kMulLegacy, kTwo, true); },
         "op840 #0xc0000000, a"},
        {"-a * -0.0", [&](T& t, SCOperand* a, SCOperand*) { return negMul(t, a, kMulF32, kMinusZero, false); },
         "op832 #0x0, a"},
        {"a * 2.0: nothing negated",
         [&](T& t, SCOperand* a, SCOperand*) {
             SCInst* mul = t.Float(kMulF32, {a});
             t.Imm(1, mul, kTwo);
             return mul->GetDst(0);
         },
         nullptr},
        {"mad(-a, 2.0, b)", [&](T& t, SCOperand* a, SCOperand* b) { return negMad(t, a, b, kMadF32, true); },
         "op758 a, #0xc0000000, b"},
        {"fma(-a, 2.0, b)", [&](T& t, SCOperand* a, SCOperand* b) { return negMad(t, a, b, kFmaF32, true); },
         "op701 a, #0xc0000000, b"},
        {"mad(a, 2.0, b): nothing negated",
         [&](T& t, SCOperand* a, SCOperand* b) { return negMad(t, a, b, kMadF32, false); }, nullptr},
        {"mad(a, b, x * 1.0), legacy",
         [&](T& t, SCOperand* a, SCOperand* b) { return byOne(t, a, b, kMulLegacy, kMadLegacy, 2, kOne); },
         "op766 a, b, b"},
        {"mad(a, x * 1.0, c)",
         [&](T& t, SCOperand* a, SCOperand* b) { return byOne(t, a, b, kMulF32, kMadF32, 1, kOne); }, "op758 a, b, b"},
        {"legacy mad of a plain multiply by 1.0: not a pair",
         [&](T& t, SCOperand* a, SCOperand* b) { return byOne(t, a, b, kMulF32, kMadLegacy, 2, kOne); }, nullptr},
        {"mad(a, b, x * 2.0): not 1.0",
         [&](T& t, SCOperand* a, SCOperand* b) { return byOne(t, a, b, kMulF32, kMadF32, 2, kTwo); }, nullptr},
        {"mad(a, b, x * -1.0): not 1.0",
         [&](T& t, SCOperand* a, SCOperand* b) { return byOne(t, a, b, kMulF32, kMadF32, 2, 0xBF800000); }, nullptr},
        {"mad(a, b, 0.0) under IEEE rules",
         [&](T& t, SCOperand* a, SCOperand* b) { return zeroAddend(t, a, b, kMadF32, 0); }, nullptr},
        {"mad(a, b, 0.0), relaxed", [&](T& t, SCOperand* a, SCOperand* b) { return zeroAddend(t, a, b, kMadF32, 0); },
         "op832 a, b", true},
        {"legacy mad(a, b, -0.0), relaxed",
         [&](T& t, SCOperand* a, SCOperand* b) { return zeroAddend(t, a, b, kMadLegacy, kMinusZero); }, "op840 a, b",
         true},
        {"mad(a, b, NaN), relaxed",
         [&](T& t, SCOperand* a, SCOperand* b) { return zeroAddend(t, a, b, kMadF32, 0x7FC00000); }, nullptr, true},
        {"16-bit mad(a, b, +0.0), relaxed",
         [&](T& t, SCOperand* a, SCOperand* b) { return zeroAddend(t, a, b, 757, 0); }, "op831 a, b", true},
        {"16-bit mad(a, b, -0.0), relaxed: only +0.0",
         [&](T& t, SCOperand* a, SCOperand* b) { return zeroAddend(t, a, b, 757, 0x8000); }, nullptr, true},
        {"64-bit fma(a, b, 0.0), relaxed",
         [&](T& t, SCOperand* a, SCOperand* b) { return zeroAddend(t, a, b, 702, 0); }, "op833 a, b", true},
        // The low dword 0x80000000 of a 64-bit addend is a denormal, not -0.0.
        {"64-bit fma(a, b, 2^-1043), relaxed",
         [&](T& t, SCOperand* a, SCOperand* b) { return zeroAddend(t, a, b, 702, 0x80000000); }, nullptr, true},
    };
    for (const FloatRow& row : rows) {
        if (row.relaxed) Relaxed();
        NewProgram();
        // A relaxed rewrite may differ in the sign of a zero: its rows state
        // their shape only.
        // The 16- and 64-bit forms where the generation has their targets.
        const bool supported =
            row.after == nullptr || harness.compiler().TargetInfo()->IsOpcodeSupported(std::stoul(row.after + 2));
        ExpectRow(row.build(*this, a, b),
                  {row.what, supported ? row.after : nullptr, {}, kFloatSamples, kFloatSamples, !row.relaxed, true});
    }
}

} // namespace

namespace {

constexpr uint32_t kAddF32 = 540, kMulF16 = 831, kAddF16 = 539, kMulF64 = 833, kAddF64 = 541;

// A multiply feeding an add, each with the modifiers and attributes a row
// gives them: one separately rounded multiply-add where nothing is lost.
struct MulAddRow {
    const char* what;
    uint32_t mul, add;
    bool productSecond = false; // the add reads the product in slot 1
    // Runs after both instructions have their sources and before the pass; the masks it sets count
    // slots, so they depend on productSecond.
    void (*change)(SCInstVectorAlu* mul, SCInstVectorAlu* add) = nullptr;
    const char* after = nullptr; // null: unchanged
    bool relaxed = false;
    // Off for the 16- and 64-bit rows, whose opcode and sources are checked but not their values.
    bool evaluate = true;
};

TEST_F(FloatMultiplyAddPatternsTest, AMultiplyFeedingAnAddIsOneMultiplyAdd) {
    using V = SCInstVectorAlu;
    // Rows with negated or absolute sources expect the same text as the plain one, so a modifier
    // lost on the way shows in the compared values and not in the listing. The 64-bit relaxed row
    // comes last, as its option stays set.
    const MulAddRow rows[] = {
        {"a * b + b", kMulF32, kAddF32, false, nullptr, "op758 a, b, b"},
        {"legacy a * b + b", kMulLegacy, kAddF32, false, nullptr, "op766 a, b, b"},
        {"b + a * b", kMulF32, kAddF32, true, nullptr, "op758 a, b, b"},
        {"-(a * b) + b", kMulF32, kAddF32, false, [](V*, V* add) { add->negMask = 1; }, "op758 a, b, b"},
        {"|a * b| + b", kMulF32, kAddF32, false, [](V*, V* add) { add->absMask = 1; }, "op758 a, b, b"},
        {"-|a * b| + b", kMulF32, kAddF32, false,
         [](V*, V* add) {
             // The absolute value applies before the negation. With a = b = 1.0 the sum is -|1| +
             // 1 = 0; the other order would give 1 + 1 = 2.
             add->absMask = 1;
             add->negMask = 1;
         },
         "op758 a, b, b"},
        {"|(-a) * b| + b", kMulF32, kAddF32, false,
         [](V* mul, V* add) {
             // The absolute value covers the whole product and so cancels the factor's sign: a = b
             // = 1.0 gives |-1| + 1 = 2. Carrying the negation over to the multiply-add would give
             // 0.
             mul->negMask = 1;
             add->absMask = 1;
         },
         "op758 a, b, b"},
        {"a * -b + |b|", kMulF32, kAddF32, false,
         [](V* mul, V* add) {
             // The same b is a negated factor and an absolute addend, so modifiers have to follow
             // the slot and not the operand. With a = 1.0 and b = -1.0 the result is 1 + 1 = 2.
             mul->negMask = 2;
             add->absMask = 2;
         },
         "op758 a, b, b"},
        {"a clamped sum keeps its clamp", kMulF32, kAddF32, false, [](V*, V* add) { add->SetClamp(true); },
         "op758 a, b, b"},
        {"a precise multiply", kMulF32, kAddF32, false, [](V* mul, V*) { mul->outputControl |= 2u; }, nullptr},
        {"another rounding", kMulF32, kAddF32, false, [](V*, V* add) { add->fpRoundMode = 4; }, nullptr},
        {"the add extends the product", kMulF32, kAddF32, false, [](V*, V* add) { add->SetSrcExtend(0, 2); }, nullptr},
        {"a result kept denormal by the multiply", kMulF32, kAddF32, false, [](V* mul, V*) { mul->denormMode = 2; },
         nullptr},
        {"16-bit", kMulF16, kAddF16, false, nullptr, "op757 a, b, b", false, false},
        {"64-bit under IEEE rules", kMulF64, kAddF64, false, nullptr, nullptr, false, false},
        {"64-bit, relaxed", kMulF64, kAddF64, false, nullptr, "op702 a, b, b", true, false},
    };
    for (const MulAddRow& row : rows) {
        if (row.relaxed) Relaxed();
        NewProgram();
        // Sizes are in bytes: the 64-bit product and sum need 8, and the 16-bit ones use a 4-byte
        // register like the 32-bit ones.
        const int size = row.mul == kMulF64 ? 8 : 4;
        SCInst* mul = Op(row.mul, {a, b}, OPERAND_VECTOR_TEMP, size);
        SCInst* add = Op(row.add, {}, OPERAND_VECTOR_TEMP, size);
        add->SetSrcOperand(row.productSecond ? 1 : 0, mul->GetDst(0));
        add->SetSrcOperand(row.productSecond ? 0 : 1, b);
        if (row.change != nullptr) row.change(mul->AsVectorAlu(), add->AsVectorAlu());
        // Where the generation has no such multiply-add, nothing changes.
        const bool supported =
            row.after != nullptr && harness.compiler().TargetInfo()->IsOpcodeSupported(std::stoul(row.after + 2));
        ExpectRow(add->GetDst(0),
                  {row.what, supported ? row.after : nullptr, {}, kFloatSamples, kFloatSamples, row.evaluate, true});
    }
}

} // namespace

namespace {

constexpr uint32_t kFmaF16 = 700, kMadF16 = 757;
// The first is the same number that Relaxed() sets, and clearing it is what takes a row back to
// IEEE rules; the two must stay equal.
constexpr unsigned kOptionNonIeee = 23, kOptionReassociate = 191;

// No generation's table names the 16-bit multiply and add yet: a target that
// has them.
class HalfTarget : public SCTargetInfo {
public:
    using SCTargetInfo::SCTargetInfo;
    // Adds the two opcodes the factored 16-bit form consists of and leaves all others to the
    // generation's own table, so the 32-bit answers do not change.
    bool IsOpcodeSupported(uint32_t opcode) const override {
        return opcode == kMulF16 || opcode == kAddF16 || SCTargetInfo::IsOpcodeSupported(opcode);
    }
};

// a*c + a*b as a*(c + b): relaxed (the roundings differ), the 32-bit form
// only under the aggressive option; both new instructions are marked.
TEST_F(FloatMultiplyAddPatternsTest, AMultiplyAddOfAProductWithACommonFactorIsFactored) {
    struct Row {
        const char* what;
        uint32_t mul, fma;
        bool relaxed, aggressive;
        // With a negated in one product only there is no common factor: for a = 1, b = 3, c = 2
        // the value is 2 - 3 = -1, while a * (c + b) would be 5.
        bool negatedMultiply; // -a in the multiply only
        const char* after; // null: unchanged
    };
    const Row rows[] = {
        {"mad(a, c, a * b), relaxed and aggressive", kMulF32, kMadF32, true, true, false, "op832 a, op540"},
        {"fma(a, c, a * b), relaxed and aggressive", kMulF32, kFmaF32, true, true, false, "op832 a, op540"},
        {"32-bit without the aggressive option", kMulF32, kMadF32, true, false, false, nullptr},
        {"32-bit under IEEE rules", kMulF32, kMadF32, false, true, false, nullptr},
        {"16-bit fma, relaxed", kMulF16, kFmaF16, true, false, false, "op831 a, op539"},
        {"16-bit mad, relaxed", kMulF16, kMadF16, true, false, false, "op831 a, op539"},
        {"16-bit, a negated in the multiply only", kMulF16, kFmaF16, true, false, true, nullptr},
    };
    for (const Row& row : rows) {
        // Options outlast a row, so both are cleared first and then set as the row asks. Otherwise
        // the third row would still reassociate and the fourth would still be relaxed.
        harness.compiler().ClearOption(kOptionNonIeee);
        harness.compiler().ClearOption(kOptionReassociate);
        if (row.relaxed) Relaxed();
        if (row.aggressive) harness.compiler().SetOption(kOptionReassociate);
        if (row.mul == kMulF16) {
            // Placed in the compiler's arena, so the test does not delete it. It stays installed
            // from here on, which suits the rows after it, all of them 16-bit.
            harness.compiler().SetTargetInfo(
                ir::InstArena(harness.compiler()).New<HalfTarget>(static_cast<int>(harness.compiler().Family())));
        }
        NewProgram();
        SCOperand* c = Op(kInput, {})->GetDst(0);
        SCInst* mul = Op(row.mul, {a, b});
        if (row.negatedMultiply) mul->AsVectorAlu()->negMask = 1;
        SCInst* fma = Op(row.fma, {a, c, mul->GetDst(0)});
        SCOperand* result = fma->GetDst(0);
        // The factored form rounds once less: its values are not compared.
        Check check{row.what, row.after, {{c, "c"}}, {}, {}};
        check.evaluate = false;
        ExpectRow(result, check);
        // An unchanged row has no new multiply and add to look into.
        if (row.after == nullptr) continue;
        const SCInst* times = result->Definer();
        // The listing names the add by its opcode alone, so its sources are checked by identity
        // here: first c, from the multiply-add, then b, from the multiply. Both instructions must
        // carry the mark, not just the root.
        const SCInst* sum = times->GetSrcOperand(1)->Definer();
        EXPECT_TRUE(times->AsVectorAlu()->reassociated && sum->AsVectorAlu()->reassociated) << row.what;
        EXPECT_EQ(sum->GetSrcOperand(0), c) << row.what;
        EXPECT_EQ(sum->GetSrcOperand(1), b) << row.what;
    }
}

// A target that has the 16-bit multiply and multiply-add, which no
// generation's table names yet: the half forms of the fusing and of the
// zero-addend patterns then apply.
class HalfMadTarget : public SCTargetInfo {
public:
    using SCTargetInfo::SCTargetInfo;
    // Names the multiply-add where HalfTarget names the add. Fusing needs opcode 757 as its target
    // and dropping a zero addend needs 831, so this one class serves both kinds of row.
    bool IsOpcodeSupported(uint32_t opcode) const override {
        return opcode == kMulF16 || opcode == kMadF16 || SCTargetInfo::IsOpcodeSupported(opcode);
    }
};

TEST_F(FloatMultiplyAddPatternsTest, HalfFormsApplyWhereTheTargetHasThem) {
    struct Row {
        const char* what;
        bool zeroAddend; // mad(a, b, k) in place of a * b + b
        // Read for zeroAddend rows alone; the others leave it 0.
        uint32_t k;
        bool relaxed;
        const char* after; // null: unchanged
    };
    const Row rows[] = {
        {"16-bit a * b + b", false, 0, false, "op757 a, b, b"},
        {"16-bit a * b + b, relaxed", false, 0, true, "op757 a, b, b"},
        {"16-bit mad(a, b, +0.0), relaxed", true, 0, true, "op831 a, b"},
        {"16-bit mad(a, b, -0.0), relaxed: only +0.0", true, 0x8000, true, nullptr},
        // Last: every row's pass runs over the earlier rows' programs too.
        {"16-bit mad(a, b, +0.0) under IEEE rules", true, 0, false, nullptr},
    };
    for (const Row& row : rows) {
        // Each row starts under IEEE rules: no shader information, no option.
        harness.compiler().ClearOption(kOptionNonIeee);
        // This has to come before Relaxed(), which installs new shader information for the rows
        // that want it; the other way round would remove it again.
        harness.compiler().SetShaderInfo(nullptr);
        if (row.relaxed) Relaxed();
        harness.compiler().SetTargetInfo(
            ir::InstArena(harness.compiler()).New<HalfMadTarget>(static_cast<int>(harness.compiler().Family())));
        NewProgram();
        SCOperand* result = nullptr;
        // Both shapes end in the instruction the pattern roots at: the multiply-add with k in slot
        // 2, or the add that reads the product in slot 0 and b in slot 1.
        if (row.zeroAddend) {
            SCInst* mad = Op(kMadF16, {a, b});
            Imm(2, mad, row.k);
            result = mad->GetDst(0);
        } else {
            SCInst* add = Op(kAddF16, {Op(kMulF16, {a, b})->GetDst(0), b});
            result = add->GetDst(0);
        }
        // The evaluator does not model the 16-bit float forms.
        Check check{row.what, row.after, {}, {}, {}};
        check.evaluate = false;
        ExpectRow(result, check);
    }
}

} // namespace
