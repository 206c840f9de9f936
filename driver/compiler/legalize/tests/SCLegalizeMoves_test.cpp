/*
 * Checks that a vector move asking for a clamp or an output scale becomes a float maximum or
 * multiply with the same result, and that other moves stay as they are. The first test runs its
 * table on three chip families and expects the same listing on each. It follows the move's result
 * operand to whatever instruction defines it afterwards, inspects the modifiers there, and
 * evaluates the unscaled 32-bit rows on sample inputs. The second test skips the legaliser and
 * shows that the independent check reports such a move by itself.
 */
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInstVectorAlu.h"
#include "legalize/SCLegalizer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

using namespace sc;

namespace {

constexpr uint32_t kMove32 = 824, kMove64 = 825;
// Negative, so it cannot equal a row's immediate: 0x3f800000 is a positive number in the 64-bit
// field.
constexpr int64_t kInput = -1; // else an immediate

struct MoveCase {
    const char* what;
    uint32_t opcode;
    int64_t source;
    bool clamp;
    // The scale as a power of two: 1 doubles, 2 quadruples, -1 halves and 0 leaves the value
    // alone. The expected factor is that power as a float, so -1 gives 0x3f000000, which is 0.5.
    int8_t omod;
    // Bit 0 negates the move's one source. The maximum reads that source twice, so both of its
    // slots must carry the negation. The quadrupling row sets bit 1, which names no source of a
    // move, and its product is expected without a sign.
    uint8_t neg;
    const char* after;
};

const MoveCase kCases[] = {
    {"a clamped move is the clamped maximum of its source with itself", kMove32, kInput, true, 0, 0,
     "  t0 = op784 v0, v0\n"},
    {"the source's negation goes with it", kMove32, kInput, true, 0, 1, "  t0 = op784 -v0, -v0\n"},
    {"an inline constant is read twice", kMove32, 0x3f800000, true, 0, 0, "  t0 = op784 #0x3f800000, #0x3f800000\n"},
    {"a literal is moved into a register first", kMove32, 0x40400000, true, 0, 0,
     "  t1 = op824 #0x40400000\n  t0 = op784 t1, t1\n"},
    {"a doubling move multiplies by 2", kMove32, kInput, false, 1, 0, "  t0 = op832 #0x40000000, v0\n"},
    {"a halving move multiplies by 0.5, keeping its clamp", kMove32, kInput, true, -1, 0,
     "  t0 = op832 #0x3f000000, v0\n"},
    {"a quadrupling move multiplies by 4", kMove32, kInput, false, 2, 2, "  t0 = op832 #0x40800000, v0\n"},
    {"a clamped 64-bit move takes the 64-bit maximum", kMove64, kInput, true, 0, 0, "  t0 = op785 v0, v0\n"},
    {"a doubling 64-bit move multiplies by the double 2", kMove64, kInput, false, 1, 0,
     "  t0 = op833 #0x4000000000000000, v0\n"},
    {"no change: a plain move", kMove32, kInput, false, 0, 0, "  t0 = op824 v0\n"},
    {"no change: a negated move", kMove32, kInput, false, 0, 1, "  t0 = op824 -v0\n"},
};

// A vector move's encoding applies neither a clamp nor an output scale: a
// move asking for one becomes the float operation that gives it, on every
// family, computing what the move asked for.
TEST(MoveLegaliser, AClampOrAScaleBecomesTheFloatOperationThatGivesIt) {
    const uint32_t chips[] = {IRTestHarness::kChipFamily1, IRTestHarness::kChipFamily4, IRTestHarness::kChipFamily7};
    const float inputs[] = {1.5f, -0.25f, 0.375f};
    for (uint32_t chip : chips)
        for (const MoveCase& c : kCases) {
            IRTestHarness h(chip);
            SCBlock* b = h.Graph(1, {})[0];
            // Source and result share this width; the 64-bit rows all read the input register, so
            // the 32-bit cast of an immediate below loses nothing.
            const int size = c.opcode == kMove64 ? 8 : 4;
            SCInst* move = h.Add(b, h.Def(c.opcode, OPERAND_VECTOR_TEMP, size));
            if (c.source == kInput)
                move->SetSrcOperand(0, InputRegister(h.compiler(), 0, static_cast<uint16_t>(size)));
            else
                move->SetSrcImmed(0, static_cast<uint32_t>(c.source));
            SCInstVectorAlu* alu = move->AsVectorAlu();
            alu->SetClamp(c.clamp);
            alu->omod = c.omod;
            alu->negMask = c.neg;
            // Kept from before the run because the move may be replaced by another instruction.
            // The operand stays the program's result, and its definer leads to the instruction
            // that now writes it.
            SCOperand* result = move->GetDst(0);
            SCLegalizer(h.compiler()).Run();
            const std::string listing = DumpIR(h.cfg());
            EXPECT_EQ(listing, std::string("B0:\n") + c.after) << c.what << ", chip " << chip;
            // The clamp has to move along to the new instruction, while the scale has to be gone:
            // left beside the factor it would apply twice, and a doubling would give four times
            // the source.
            EXPECT_EQ(result->Definer()->AsVectorAlu()->Clamp(), c.clamp) << c.what;
            EXPECT_EQ(result->Definer()->AsVectorAlu()->omod, 0) << c.what << ": the scale is the factor";
            if (result->Definer()->opcode != c.opcode)
                EXPECT_EQ(result->Definer()->AsVectorAlu()->denormMode, 5) << c.what << ": no denormal request";
            EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what << "\n" << listing;
            // Only 32-bit rows without a scale are evaluated; the others are covered by their
            // listing.
            if (c.opcode != kMove32 || c.omod != 0) continue;
            // The value on sample inputs (the evaluator leaves the clamp,
            // checked on the instruction above, to the hardware).
            for (float in : inputs) {
                SCEvaluator ev;
                ev.SetRegister(0, std::bit_cast<uint32_t>(in));
                ASSERT_TRUE(ev.Run(h.cfg())) << c.what << ": " << ev.Error();
                // The expected value ignores the clamp, as the evaluator does: the clamped row
                // with input 1.5 expects 1.5 here, not 1.0. A row with an immediate gives the same
                // value for all three inputs.
                float x = c.source == kInput ? in : std::bit_cast<float>(static_cast<uint32_t>(c.source));
                if (c.neg & 1u) x = -x;
                // Compares bits, not floats, so a lost sign on a zero or a rounding difference
                // would show.
                EXPECT_EQ(static_cast<uint32_t>(ev.Value(result)), std::bit_cast<uint32_t>(x)) << c.what << ", " << in;
            }
        }
}

// The independent check names a clamped or scaled move no rule rewrote.
TEST(MoveLegaliser, TheCheckRefusesAClampedMoveLeftAsItIs) {
    IRTestHarness h;
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* move = h.Add(b, h.Def(kMove32));
    move->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
    // The plain move passes first, so the refusals that follow come from the modifier alone.
    EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr);
    move->AsVectorAlu()->SetClamp(true);
    EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), move);
    // The clamp is taken off again so that the scale is tested as a reason of its own.
    move->AsVectorAlu()->SetClamp(false);
    move->AsVectorAlu()->omod = -1;
    EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), move);
}

} // namespace
