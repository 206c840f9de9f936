#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInstVectorAlu.h"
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

// The one-word form reads its second source from a vector register: a
// scalar register there beside a vector first source is exchanged with it,
// a shift through its reversed twin where the generation has that; each
// result the same on sample values.
TEST(SwapSources, AScalarSecondSourceGoesFirst) {
    struct Case {
        const char* what;
        uint32_t chip;
        uint32_t opcode;
        bool scalarSecond;
        const char* after; // behind the scalar value's move
    };
    const Case cases[] = {
        {"a commutative multiply", IRTestHarness::kChipFamily7, 832, true, "  t0 = op832 st0, v0\n"},
        {"a shift takes its reversed twin", IRTestHarness::kChipFamily1, 737, true, "  t0 = op741 st0, v0\n"},
        {"no change: the generation has no twin", IRTestHarness::kChipFamily7, 737, true, ""},
        {"no change: both vector registers", IRTestHarness::kChipFamily7, 832, false, "  t0 = op832 v0, v1\n"},
    };
    for (const Case& c : cases) {
        IRTestHarness h(c.chip);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* s = h.Add(b, h.Def(447, OPERAND_SCALAR_TEMP, 4));
        s->SetSrcImmed(0, 3);
        const std::string prefix = DumpIR(h.cfg());
        SCInst* inst = h.Add(b, h.Def(c.opcode));
        inst->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        inst->SetSrcOperand(1, c.scalarSecond ? s->GetDst(0) : InputRegister(h.compiler(), 1, 4));
        SCOperand* result = inst->GetDst(0);
        auto evaluate = [&] {
            SCEvaluator ev;
            ev.SetRegister(0, 0x40a00000u);
            ev.SetRegister(1, 0x3f800000u);
            EXPECT_TRUE(ev.Run(h.cfg())) << c.what << ": " << ev.Error();
            return ev.Value(result);
        };
        const uint64_t before = evaluate();
        const std::string unchanged = DumpIR(h.cfg()).substr(prefix.size());
        SCLegalizer(h.compiler()).Run();
        const std::string listing = DumpIR(h.cfg());
        EXPECT_EQ(listing.substr(prefix.size()), *c.after != '\0' ? std::string(c.after) : unchanged) << c.what;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what << "\n" << listing;
        EXPECT_EQ(evaluate(), before) << c.what;
    }
}

// An inline constant second goes first beside a vector first source, so the
// one-word form carries it in its constant code; a literal stays second and
// is moved into a vector register, which repeated reads of it share. Each
// listing before and after, each result the same on a sample value.
TEST(SwapSources, AnInlineConstantSecondSourceGoesFirst) {
    struct Case {
        const char* what;
        uint32_t chip;
        uint32_t opcode;
        uint32_t constant;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"a multiply by 0.5", IRTestHarness::kChipFamily7, 832, 0x3f000000u, "B0:\n  t0 = op832 v0, #0x3f000000\n",
         "B0:\n  t0 = op832 #0x3f000000, v0\n"},
        {"an add of -4", IRTestHarness::kChipFamily4, 537, 0xfffffffcu, "B0:\n  t0 = op537 v0, #0xfffffffc\n",
         "B0:\n  t0 = op537 #0xfffffffc, v0\n"},
        {"a shift takes its reversed twin", IRTestHarness::kChipFamily1, 737, 3, "B0:\n  t0 = op737 v0, #0x3\n",
         "B0:\n  t0 = op741 #0x3, v0\n"},
        {"no change: the generation has no twin", IRTestHarness::kChipFamily7, 737, 3, "B0:\n  t0 = op737 v0, #0x3\n",
         "B0:\n  t0 = op737 v0, #0x3\n"},
        {"a literal stays second", IRTestHarness::kChipFamily7, 832, k8, "B0:\n  t0 = op832 v0, #0x41000000\n",
         "B0:\n  t1 = op824 #0x41000000\n  t0 = op832 v0, t1\n"},
    };
    for (const Case& c : cases) {
        IRTestHarness h(c.chip);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* inst = h.Add(b, h.Def(c.opcode));
        inst->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        inst->SetSrcImmed(1, c.constant);
        SCOperand* result = inst->GetDst(0);
        auto evaluate = [&] {
            SCEvaluator ev;
            ev.SetRegister(0, 0x40a00000u);
            EXPECT_TRUE(ev.Run(h.cfg())) << c.what << ": " << ev.Error();
            return ev.Value(result);
        };
        EXPECT_EQ(DumpIR(h.cfg()), c.before) << c.what;
        const uint64_t before = evaluate();
        SCLegalizer(h.compiler()).Run();
        const std::string listing = DumpIR(h.cfg());
        EXPECT_EQ(listing, c.after) << c.what;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what << "\n" << listing;
        EXPECT_EQ(evaluate(), before) << c.what;
    }
}

} // namespace
