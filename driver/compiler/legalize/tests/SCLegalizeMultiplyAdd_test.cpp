/*
 * Checks which form a three-source multiply-add takes once its denormal request, modifiers,
 * literals and chip family are weighed. Each row is built behind a scalar move of 2.0 and
 * evaluated on three input pairs before the legaliser changes the program. Afterwards the new
 * listing, the clamp on the instruction that writes the result and the independent check are
 * tested, and the same inputs must give the same bits. The evaluation therefore has to run once on
 * each side of the legaliser, through a result operand that outlives the rewrite.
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

constexpr uint32_t kMad = 758, kMadLegacy = 766;
constexpr uint32_t kThree = 0x40400000; // 3.0 and 12.0: no inline constants
constexpr uint32_t kTwelve = 0x41400000;
// Negative markers stay apart from the immediates, which are non-negative in the 64-bit fields;
// kV0 and kV1 stand for input registers 0 and 1.
constexpr int64_t kV0 = -1, kV1 = -2, kScalar = -3; // else an immediate

struct MadCase {
    const char* what;
    uint32_t chip;
    uint32_t opcode;
    // Slots 0 and 1 are the factors and slot 2 is the addend.
    int64_t source0, source1, source2; // v0, v1, the scalar value or an immediate
    // Bit n negates slot n, so 5 negates the first factor and the addend, and 3 negates both
    // factors, which cancels out in the product.
    uint8_t neg;
    // Bit n takes the absolute value of slot n: 1 is the first factor and 2 the second.
    uint8_t abs;
    bool clamp;
    // In the table 2, 3 and 4 ask to keep denormals and so fuse or split the operation, while 0, 1
    // and 6 do not.
    uint8_t denorm; // the denormal request; 1 flushes
    // Rules out fusing, because a fused operation rounds once where a multiply and an add round
    // twice.
    bool precise;
    const char* after; // the listing behind the scalar value's move
};

constexpr uint32_t kF1 = IRTestHarness::kChipFamily1, kF4 = IRTestHarness::kChipFamily4,
                   kF7 = IRTestHarness::kChipFamily7;

// A split gives the factors and their modifiers to the multiply; the add reads the addend first,
// with its own modifiers, and the product second. The constant forms have no place for a modifier,
// so a sign must cancel or be folded into the constant: (-v1) * 3.0 becomes v1 * -3.0, turning
// 0x40400000 into 0xc0400000. One negated factor beside a literal addend can do neither, so that
// row keeps opcode 758 and its literal goes to a register.
const MadCase kCases[] = {
    {"a request to keep denormals: fused on the newest generation", kF7, kMad, kV0, kV1, kV0, 0, 0, false, 2, false,
     "  t0 = op701 v0, v1, v0\n"},
    {"the fused form keeps the modifiers and the clamp", kF7, kMad, kV0, kV1, kV0, 5, 2, true, 4, false,
     "  t0 = op701 -v0, |v1|, -v0\n"},
    {"a request to keep denormals: a multiply and an add elsewhere", kF4, kMad, kV0, kV1, kV0, 2, 0, true, 2, false,
     "  t1 = op832 v0, -v1\n  t0 = op540 v0, t1\n"},
    {"the oldest generation splits too", kF1, kMad, kV0, kV1, kV1, 4, 1, false, 3, false,
     "  t1 = op832 |v0|, v1\n  t0 = op540 -v1, t1\n"},
    {"a precise one is never fused", kF7, kMad, kV0, kV1, kV0, 0, 0, false, 2, true,
     "  t1 = op832 v0, v1\n  t0 = op540 v0, t1\n"},
    {"a split one's literal addend is carried by the add", kF4, kMad, kV0, kV1, kThree, 0, 0, false, 4, false,
     "  t1 = op832 v0, v1\n  t0 = op540 #0x40400000, t1\n"},
    {"no change: the request flushes", kF7, kMad, kV0, kV1, kV0, 0, 0, false, 6, false, "  t0 = op758 v0, v1, v0\n"},
    {"no change: no request", kF7, kMad, kV0, kV1, kV0, 0, 0, false, 0, false, "  t0 = op758 v0, v1, v0\n"},
    {"a literal addend: the constant-addend form", kF7, kMad, kV0, kV1, kThree, 0, 0, false, 1, false,
     "  t0 = op754 v0, v1, #0x40400000\n"},
    {"the constant-addend form on the oldest generation, factors negated alike", kF1, kMad, kV0, kV1, kThree, 3, 0,
     false, 0, false, "  t0 = op754 v0, v1, #0x40400000\n"},
    {"an inline factor goes first in the constant-addend form", kF4, kMad, kV0, 0x40000000, kTwelve, 0, 0, false, 1,
     false, "  t0 = op754 #0x40000000, v0, #0x41400000\n"},
    {"a literal factor: the constant-factor form", kF7, kMad, kThree, kV0, kV1, 0, 0, false, 1, false,
     "  t0 = op756 v0, #0x40400000, v1\n"},
    {"a negated factor flips the constant factor's sign", kF1, kMad, kV1, kThree, kV0, 1, 0, false, 1, false,
     "  t0 = op756 v1, #0xc0400000, v0\n"},
    {"no change: one factor negated beside a literal addend", kF7, kMad, kV0, kV1, kThree, 1, 0, false, 1, false,
     "  st1 = op447 #0x40400000\n  t0 = op758 -v0, v1, st1\n"},
    {"no change: a clamped one with a literal addend", kF7, kMad, kV0, kV1, kThree, 0, 0, true, 1, false,
     "  st1 = op447 #0x40400000\n  t0 = op758 v0, v1, st1\n"},
    {"no change: a literal factor beside a negated addend", kF7, kMad, kThree, kV0, kV1, 4, 0, false, 1, false,
     "  st1 = op447 #0x40400000\n  t0 = op758 st1, v0, -v1\n"},
    {"no change: a literal factor beside a scalar addend", kF7, kMad, kV0, kThree, kScalar, 0, 0, false, 1, false,
     "  t1 = op824 #0x40400000\n  t0 = op758 v0, t1, st0\n"},
    {"the zero rule with two literals: a multiply and an add", kF7, kMadLegacy, kV0, kThree, kTwelve, 0, 0, false, 1,
     false, "  t1 = op840 #0x40400000, v0\n  t0 = op540 #0x41400000, t1\n"},
    {"the zero rule with a scalar factor and a literal addend", kF1, kMadLegacy, kScalar, kV0, kTwelve, 0, 0, false, 1,
     false, "  t1 = op840 st0, v0\n  t0 = op540 #0x41400000, t1\n"},
    {"the zero rule keeps its multiply where denormals are kept", kF7, kMadLegacy, kV0, kV1, kV0, 0, 0, false, 2, false,
     "  t1 = op840 v0, v1\n  t0 = op540 v0, t1\n"},
    {"no change: the zero rule with one literal", kF7, kMadLegacy, kV0, kV1, kTwelve, 0, 0, false, 1, false,
     "  st1 = op447 #0x41400000\n  t0 = op766 v0, v1, st1\n"},
    {"no change: the zero rule with two literal factors", kF7, kMadLegacy, kThree, kTwelve, kTwelve, 0, 0, false, 1,
     false,
     "  t1 = op824 #0x41400000\n  t2 = op824 #0x41400000\n  st1 = op447 #0x40400000\n  t0 = op766 st1, t2, t1\n"},
    {"no change: a negated zero-rule factor", kF7, kMadLegacy, kScalar, kV0, kTwelve, 2, 0, false, 1, false,
     "  t1 = op824 #0x41400000\n  t0 = op766 st0, -v0, t1\n"},
};

// Multiply-adds: a request to keep denormals takes the fused form or a
// multiply and an add, the zero-rule form with two literals a multiply and
// an add; every case encodes and computes what it did before on exact
// values.
TEST(MultiplyAddLegaliser, DenormalsTakeTheFusedOrSplitFormAndTheZeroRuleItsLiterals) {
    // Small values whose products and sums are exact in 32 bits, so a fused, a split and an
    // unsplit form must agree to the last bit; inexact ones could differ by rounding alone.
    const float inputs[][2] = {{1.5f, -2.0f}, {0.0f, 4.25f}, {-3.0f, 0.5f}};
    for (const MadCase& c : kCases) {
        IRTestHarness h(c.chip);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* s = h.Add(b, h.Def(447, OPERAND_SCALAR_TEMP, 4));
        s->SetSrcImmed(0, std::bit_cast<uint32_t>(2.0f));
        // The scalar move is listed in each row, even where no source reads it, so the part to cut
        // off is built the same way throughout.
        const std::string prefix = DumpIR(h.cfg());
        SCInst* mad = h.Add(b, h.Def(c.opcode));
        for (uint32_t slot = 0; slot < 3; ++slot) {
            const int64_t what = slot == 0 ? c.source0 : slot == 1 ? c.source1 : c.source2;
            if (what == kV0 || what == kV1)
                mad->SetSrcOperand(slot, InputRegister(h.compiler(), what == kV0 ? 0 : 1, 4));
            else if (what == kScalar)
                mad->SetSrcOperand(slot, s->GetDst(0));
            else
                mad->SetSrcImmed(slot, static_cast<uint32_t>(what));
        }
        SCInstVectorAlu* alu = mad->AsVectorAlu();
        alu->negMask = c.neg;
        alu->absMask = c.abs;
        alu->SetClamp(c.clamp);
        alu->denormMode = c.denorm;
        // Sets one bit and leaves the rest of the field as the harness made it.
        if (c.precise) alu->outputControl |= 2u;
        // After a split this operand is written by the add, not by the instruction built here, so
        // later checks go through its definer and not through the old pointer.
        SCOperand* result = mad->GetDst(0);
        // Captures the harness by reference, so the same lambda evaluates whichever program the
        // graph holds at the time. It returns a value, which rules out the ASSERT macros, so a
        // failed run is recorded and the test goes on.
        auto evaluate = [&](const float* in) {
            SCEvaluator ev;
            ev.SetRegister(0, std::bit_cast<uint32_t>(in[0]));
            ev.SetRegister(1, std::bit_cast<uint32_t>(in[1]));
            EXPECT_TRUE(ev.Run(h.cfg())) << c.what << ": " << ev.Error() << "\n" << DumpIR(h.cfg());
            return static_cast<uint32_t>(ev.Value(result));
        };
        uint32_t before[3];
        // Has to come before the legaliser, which rewrites this graph in place and leaves no copy
        // of the original.
        for (int i = 0; i < 3; ++i) before[i] = evaluate(inputs[i]);
        SCLegalizer(h.compiler()).Run();
        const std::string listing = DumpIR(h.cfg());
        // Stops the test when the leading move has changed or the listing is shorter than it;
        // cutting at the prefix length would then compare the wrong text or throw.
        ASSERT_EQ(listing.compare(0, prefix.size(), prefix), 0) << c.what << "\n" << listing;
        EXPECT_EQ(listing.substr(prefix.size()), c.after) << c.what;
        // The clamp stays on the instruction writing the result (the sum).
        EXPECT_EQ(result->Definer()->AsVectorAlu()->Clamp(), c.clamp) << c.what;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what << "\n" << listing;
        // For the split row with a negated second factor, inputs 1.5 and -2.0 give 1.5 * 2.0 + 1.5
        // = 4.5 on both sides. The evaluator does not apply the clamp, so equal bits say nothing
        // about it, and it is checked separately above.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(evaluate(inputs[i]), before[i]) << c.what << ", inputs " << i;
    }
}

} // namespace
