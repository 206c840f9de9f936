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

constexpr uint32_t kAdd = 540, kSub = 962;

struct NegationCase {
    const char* what;
    uint32_t opcode;
    uint8_t neg, abs;
    bool clamp;
    const char* after;
};

const NegationCase kCases[] = {
    {"an add of a negated second source is a subtract", kAdd, 2, 0, false, "  t0 = op962 v0, v1\n"},
    {"no change: a negated first source (no generation lists the reversed subtract)", kAdd, 1, 0, false,
     "  t0 = op540 -v0, v1\n"},
    {"a subtract of a negated second source is an add", kSub, 2, 0, false, "  t0 = op540 v0, v1\n"},
    {"no change: both negated", kAdd, 3, 0, false, "  t0 = op540 -v0, -v1\n"},
    {"no change: an absolute value beside", kAdd, 2, 1, false, "  t0 = op540 |v0|, -v1\n"},
    {"no change: clamped", kAdd, 2, 0, true, "  t0 = op540 v0, -v1\n"},
};

// A float add or subtract with one negated source becomes the other
// operation without the negation, which the one-word form encodes; on
// every family, each result the same on sample values where the evaluator
// runs both.
TEST(NegationLegaliser, AnAddOfANegatedSourceIsASubtract) {
    const uint32_t chips[] = {IRTestHarness::kChipFamily1, IRTestHarness::kChipFamily4, IRTestHarness::kChipFamily7};
    for (uint32_t chip : chips)
        for (const NegationCase& c : kCases) {
            IRTestHarness h(chip);
            SCBlock* b = h.Graph(1, {})[0];
            SCInst* inst = h.Add(b, h.Def(c.opcode));
            inst->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
            inst->SetSrcOperand(1, InputRegister(h.compiler(), 1, 4));
            SCInstVectorAlu* alu = inst->AsVectorAlu();
            alu->negMask = c.neg;
            alu->absMask = c.abs;
            alu->SetClamp(c.clamp);
            SCOperand* result = inst->GetDst(0);
            auto evaluate = [&] {
                SCEvaluator ev;
                ev.SetRegister(0, std::bit_cast<uint32_t>(1.25f));
                ev.SetRegister(1, std::bit_cast<uint32_t>(-3.5f));
                EXPECT_TRUE(ev.Run(h.cfg())) << c.what << ": " << ev.Error();
                return static_cast<uint32_t>(ev.Value(result));
            };
            const bool runs = SCEvaluator::Knows(c.opcode);
            const uint32_t before = runs ? evaluate() : 0;
            SCLegalizer(h.compiler()).Run();
            const std::string listing = DumpIR(h.cfg());
            EXPECT_EQ(listing, std::string("B0:\n") + c.after) << c.what << ", chip " << chip;
            EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what << "\n" << listing;
            if (runs && SCEvaluator::Knows(inst->opcode)) EXPECT_EQ(evaluate(), before) << c.what;
        }
}

} // namespace

namespace {

// An operation writing a second, lane-mask result (a division scale) is
// encoded without absolute-value bits: a source with one is read through a
// copy carrying it, the other modifiers staying where they are encoded.
TEST(SourceModifierLegaliser, AnAbsoluteSourceBesideAMaskResultIsReadThroughACopy) {
    constexpr uint32_t kDivideScale = 676;
    IRTestHarness h;
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* scale = h.Add(b, h.Def(kDivideScale));
    scale->SetDst(1, OPERAND_LANE_MASK_TEMP, 0, 8);
    for (uint32_t slot = 0; slot < 3; ++slot)
        scale->SetSrcOperand(slot, InputRegister(h.compiler(), static_cast<int32_t>(slot), 4));
    scale->AsVectorAlu()->absMask = 2;
    scale->AsVectorAlu()->negMask = 4;
    EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), scale);
    SCLegalizer(h.compiler()).Run();
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n  t1 = op824 |v1|\n  t0, m0 = op676 v0, t1, -v2\n");
    EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr);
}

} // namespace
