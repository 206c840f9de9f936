// Random straight-line programs of the operations the landed patterns read:
// the pass never fails, leaves a valid graph, and every kept result is the
// same on sample inputs before and after it. Integer and float values stay
// apart (conversions and selects aside): which NaN an operation gives is not
// fixed, so integer operations never read a float result.
#include "PatternRowTest.h"
#include "PeepholeMatcher.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodeInfo.h"
#include "SCOperandUseMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace sc;

namespace {

// The two compares write lane masks, which the select reads as its third source.
constexpr uint32_t kCompare = 604, kCompareUnsigned = 607, kSelect = 609;
// Integer operations, then float ones (the last `kFloatOps`).
constexpr uint32_t kIntegerOps[] = {545, 965, 553, 851, 998, 849, 787, 790, 810, 813, 559};
// These read from the integer pool and put their result in the float pool, the one arithmetic path
// between the two.
constexpr uint32_t kConversions[] = {626, 627};
constexpr uint32_t kFloatOps[] = {540, 832, 840, 758, 766};
// Raw bit patterns drawn for either pool, so an integer operation may read one that another
// program feeds to a float operation.
constexpr uint32_t kImmediates[] = {0,          1,          0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 5,
                                    0x3F800000, 0x40000000, 0x3F000000, 0xBF800000, 31};
// Three inputs a, b and c, each taking these values in turn.
const std::vector<uint32_t> kInputs = {0, 0x3F800000, 0xC0400000, 7, 0x80000000, 0x7F800000};

bool IsOneSource(uint32_t opcode) { return opcode == 849 || opcode == 626 || opcode == 627; }
bool IsConversion(uint32_t opcode) { return opcode == 626 || opcode == 627; }
bool IsThreeSource(uint32_t opcode) { return opcode == 758 || opcode == 766; }

class PeepholeRandomTest : public PatternRowTest {
public:
    // The fixed seed gives the same programs on each run, so a reported round can be reproduced.
    std::mt19937 random{20261219};

    // n must not be zero, since it is the divisor; callers draw from non-empty lists.
    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(random() % n); }

    // The kept results for every combination of the inputs; any NaN alike.
    std::vector<uint64_t> Evaluate(SCOperand* c, const std::vector<SCOperand*>& kept) {
        // Holds one value per kept operand for each of the 6 * 6 * 6 = 216 input combinations, in
        // a fixed order, so two runs compare element by element. An empty vector means that the
        // evaluator could not run an instruction.
        std::vector<uint64_t> out;
        for (uint32_t x : kInputs)
            for (uint32_t y : kInputs)
                for (uint32_t z : kInputs) {
                    SCEvaluator evaluator;
                    evaluator.SetValue(a, x);
                    evaluator.SetValue(b, y);
                    evaluator.SetValue(c, z);
                    // The kInput instructions are stepped over: they stand for the inputs, set
                    // just above, and for the readers of kept results, so there is nothing to
                    // compute.
                    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                        if (inst->opcode != kInput && !evaluator.RunInst(*inst)) return {};
                    for (SCOperand* k : kept) {
                        uint64_t v = evaluator.Value(k) & 0xFFFFFFFFu;
                        // An all-ones exponent with a non-zero fraction is a NaN: 0x7FC00001
                        // becomes 0x7FC00000, while the infinity 0x7F800000 keeps its bits.
                        if ((v & 0x7F800000u) == 0x7F800000u && (v & 0x007FFFFFu) != 0) v = 0x7FC00000u;
                        out.push_back(v);
                    }
                }
        return out;
    }

    // The pass settles some attempts without matching: an attempt that failed
    // after reading its first k swap bits decides every combination agreeing
    // in them, and the root test rejects only roots that cannot match. Both
    // are checked against full attempts of every combination.
    void ExpectShortcutsAgreeWithFullAttempts() {
        // Built once from the graph as it stands, so this check has to come before the pass
        // rewrites anything.
        SCOperandUseMap uses(harness.compiler());
        uses.Build();
        PeepholeMatcher matcher(harness.compiler(), index, &uses);
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            // Bit 0 of a combination is the root's own swap only when the root is commutative;
            // otherwise it belongs to another instruction and must not reach the root test.
            const bool rootSwaps = SCOpcodeInfo::Row(inst->opcode).commutative != 0;
            for (PeepholePattern* pattern : index.FindByOpcode(*inst)) {
                // One bit per commutative source instruction: two of them give combinations 0 to
                // 3, none gives a single attempt.
                const uint32_t combinations = 1u << pattern->CommutativeCount();
                std::vector<int> matched(combinations);
                std::vector<uint32_t> bitsRead(combinations);
                for (uint32_t c = 0; c < combinations; ++c) {
                    // A fresh context per attempt keeps the bindings and the count of bits read
                    // from carrying over.
                    PeepholeContext ctx;
                    ctx.pattern = pattern;
                    ctx.priority = pattern->Priority();
                    ctx.swapCombination = c;
                    matched[c] = matcher.MatchPattern(ctx, *inst) ? 1 : 0;
                    bitsRead[c] = ctx.swapBitsRead;
                    // Checked in one direction: the root test may let through a root whose full
                    // match then fails.
                    if (matched[c] != 0) {
                        EXPECT_TRUE(pattern->RootFilter().MayMatch(*inst, rootSwaps && (c & 1) != 0))
                            << pattern->ClassName() << " matched at " << inst->opcode << ", combination " << c;
                    }
                }
                for (uint32_t c = 0; c < combinations; ++c) {
                    // A match settles nothing about other combinations, and shifting a 32-bit
                    // value by 32 or more is undefined.
                    if (matched[c] != 0 || bitsRead[c] >= 32) continue;
                    // With one bit read at c = 1, low is 1, so 1, 3, 5 and 7 of eight combinations
                    // must all fail. With no bits read low is 0, and all of them must.
                    const uint32_t low = (1u << bitsRead[c]) - 1;
                    for (uint32_t d = 0; d < combinations; ++d) {
                        if ((d & low) != (c & low)) continue;
                        EXPECT_EQ(matched[d], 0) << pattern->ClassName() << " at " << inst->opcode << ": " << c
                                                 << " failed after " << bitsRead[c] << " bits, " << d << " matched";
                    }
                }
            }
        }
    }
};

// Each round builds a program, records its results, checks the shortcuts on the untouched graph,
// then runs the pass and compares. The order matters, since the pass changes the graph in place.
TEST_F(PeepholeRandomTest, ProgramsKeepTheirResults) {
    uint32_t rewrites = 0;
    for (int round = 0; round < 200; ++round) {
        NewProgram();
        SCOperand* c = Op(kInput, {})->GetDst(0);
        // Pool 0 integers, pool 1 floats; the inputs serve both.
        std::vector<SCOperand*> pools[2] = {{a, b, c}, {a, b, c}};
        // Masks stay out of both pools, so they are read only as a select's third source.
        std::vector<SCOperand*> masks;
        std::vector<SCOperand*> results;
        // Starts as an input so that something is kept even if all steps turn out to be compares.
        SCOperand* last = c;
        const auto source = [&](SCInst* inst, uint32_t slot, int pool) {
            // Recent results half the time, so operations chain as patterns read them.
            const std::vector<SCOperand*>& values = pools[pool];
            // At least 3, because a pool starts with the inputs and only grows; the recent choice
            // below is thus one of the last two values, index 4 or 3 when n is 5.
            const auto n = static_cast<uint32_t>(values.size());
            if (Pick(3) == 0)
                Imm(slot, inst, kImmediates[Pick(std::size(kImmediates))]);
            else if (Pick(2) == 0)
                inst->SetSrcOperand(slot, values[n - 1 - Pick(std::min<uint32_t>(n, 2))]);
            else
                inst->SetSrcOperand(slot, values[Pick(n)]);
        };
        for (int i = 0; i < 14; ++i) {
            // Out of ten: 0 is a compare, 1 a select, the rest arithmetic. A select drawn before
            // any mask exists becomes a compare.
            const uint32_t kind = Pick(10);
            if (kind == 0 || (kind == 1 && masks.empty())) {
                SCInst* cmp = Op(Pick(2) == 0 ? kCompare : kCompareUnsigned, {}, OPERAND_LANE_MASK_TEMP, 8);
                source(cmp, 0, 0);
                source(cmp, 1, 0);
                static_cast<SCInstVectorOpc*>(cmp)->compareCondition = 3 + Pick(4);
                masks.push_back(cmp->GetDst(0));
                // Skips the bookkeeping below, so a mask is never a kept result or the last value.
                continue;
            }
            SCInst* inst = nullptr;
            int pool = 0;
            if (kind == 1) {
                // Both arms come from one pool and the result returns to it, which keeps integers
                // and floats apart through selects.
                pool = static_cast<int>(Pick(2));
                inst = Op(kSelect, {});
                source(inst, 0, pool);
                source(inst, 1, pool);
                inst->SetSrcOperand(2, masks[Pick(static_cast<uint32_t>(masks.size()))]);
            } else {
                // Two in five are float operations, two in five integer ones, one in five a
                // conversion.
                const uint32_t family = Pick(5);
                const uint32_t opcode = family < 2   ? kFloatOps[Pick(std::size(kFloatOps))]
                                        : family < 4 ? kIntegerOps[Pick(std::size(kIntegerOps))]
                                                     : kConversions[Pick(std::size(kConversions))];
                pool = family < 2 || IsConversion(opcode) ? 1 : 0;
                inst = Op(opcode, {});
                const uint32_t count = IsOneSource(opcode) ? 1 : IsThreeSource(opcode) ? 3 : 2;
                for (uint32_t s = 0; s < count; ++s) source(inst, s, IsConversion(opcode) ? 0 : pool);
                if (family < 2) {
                    SCInstVectorAlu* alu = inst->AsVectorAlu();
                    // The shift stays below the source count, so no bit is set for a source the
                    // operation lacks.
                    if (Pick(4) == 0) alu->negMask = static_cast<uint8_t>(1u << Pick(count));
                    if (Pick(6) == 0) alu->absMask = static_cast<uint8_t>(1u << Pick(count));
                    if (Pick(8) == 0) alu->SetClamp(true);
                    // The evaluator keeps denormals: so do these.
                    alu->denormMode = 4;
                }
            }
            pools[pool].push_back(inst->GetDst(0));
            last = inst->GetDst(0);
            if (Pick(3) == 0) results.push_back(inst->GetDst(0));
        }
        // May repeat an operand already kept, which merely compares it twice.
        results.push_back(last);
        // Gives each kept result a reader, so it is still in use when the pass runs.
        for (SCOperand* r : results) harness.cfg().FindOrAddInstById(Op(kInput, {r}));
        // Names the unknown opcode here, where Evaluate would only return an empty vector.
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            ASSERT_TRUE(inst->opcode == kInput || SCEvaluator::Knows(inst->opcode)) << inst->opcode;
        const std::vector<uint64_t> before = Evaluate(c, results);
        ASSERT_FALSE(before.empty()) << "round " << round << ": the evaluator runs the program";
        // Taken now, as the text of the original program is gone once the pass has run.
        const std::string program = DumpIR(harness.cfg());
        ExpectShortcutsAgreeWithFullAttempts();
        SCPeephole pass(harness.compiler(), index);
        pass.Run();
        rewrites += pass.RewriteCount();
        // Stops before evaluating a graph that is not valid; an empty string means no complaint.
        ASSERT_EQ(harness.cfg().Verify(), "") << program;
        // Reads the same operands as before, so a rewrite must leave each kept value in its
        // original operand.
        EXPECT_EQ(Evaluate(c, results), before) << "round " << round << "\n"
                                                << program << "\nbecame\n"
                                                << DumpIR(harness.cfg());
    }
    // Summed over all rounds, since a single program may hold no match; without it the test could
    // pass with the pass doing nothing.
    EXPECT_GT(rewrites, 0u) << "the programs hold matches";
}

} // namespace
