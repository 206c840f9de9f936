#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInstExportBase.h"
#include "legalize/SCLegalizer.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

enum class Pair { kTwoValues, kHighThenLow, kInOrder, kSwapped, kImmediates };

struct PairCase {
    const char* what;
    uint32_t chip;
    uint32_t format;
    Pair pair;
    const char* after; // the listing after the two values t0 and t1
};

// Channels 0 and 1 of a 16-bit colour export read one register's halves,
// the first low: a byte permute where the generation has one, a bit-field
// insert on the oldest (no permute there); halves of one register in order
// stay, swapped ones are rotated, two immediates are one move. A float
// format takes the pack of halves on the newest family.
const PairCase kCases[] = {
    {"two halves, float format, newest family: the pack of halves", IRTestHarness::kChipFamily7, 4, Pair::kTwoValues,
     "  t2 = op854 t0[0:2], t1[0:2]\n"},
    {"two halves, integer format, newest family: a permute", IRTestHarness::kChipFamily7, 7, Pair::kTwoValues,
     "  st0 = op447 #0x5040100\n  t2 = op855 t1, t0, st0\n"},
    {"two halves, float format, middle family: a permute", IRTestHarness::kChipFamily4, 4, Pair::kTwoValues,
     "  st0 = op447 #0x5040100\n  t2 = op855 t1, t0, st0\n"},
    {"the low channel at byte 2: its bytes 2 and 3", IRTestHarness::kChipFamily4, 5, Pair::kHighThenLow,
     "  st0 = op447 #0x5040302\n  t2 = op855 t1, t0, st0\n"},
    {"two halves, oldest family: a bit-field insert", IRTestHarness::kChipFamily1, 4, Pair::kTwoValues,
     "  t2 = op741 t1, #0x10\n  st0 = op447 #0xffff\n  t3 = op573 st0, t0, t2\n"},
    {"no change: one register's halves in order", IRTestHarness::kChipFamily4, 4, Pair::kInOrder, ""},
    {"one register's halves swapped: rotated by two bytes", IRTestHarness::kChipFamily4, 4, Pair::kSwapped,
     "  t2 = op548 t0, t0, #0x2\n"},
    {"two immediates: one move", IRTestHarness::kChipFamily4, 7, Pair::kImmediates, "  t2 = op824 #0x20001\n"},
};

TEST(ExportPairs, SixteenBitChannelsShareARegister) {
    for (const PairCase& c : kCases) {
        IRTestHarness h(c.chip);
        std::vector<SCBlock*> fn = h.Graph(1, {});
        SCInst* x = h.Add(fn[0], h.Def(824));
        x->SetSrcImmed(0, 0x3c00);
        SCInst* y = h.Add(fn[0], h.Def(824));
        y->SetSrcImmed(0, 0x4000);
        const std::string prefix = DumpIR(h.cfg());
        auto* exp = static_cast<SCInstExport*>(h.Add(fn[0], h.Def(277, OPERAND_COLOR_EXPORT, 16)));
        exp->exportFormat = c.format;
        exp->halfSources = 1;
        exp->channelEnable[0] = exp->channelEnable[1] = 1;
        const auto read = [&](uint32_t channel, SCInst* value, int at) {
            exp->SetSrcOperandSub(channel, value->GetDst(0), at, 2, h.compiler(), 0);
        };
        switch (c.pair) {
        case Pair::kTwoValues: read(0, x, 0), read(1, y, 0); break;
        case Pair::kHighThenLow: read(0, x, 2), read(1, y, 0); break;
        case Pair::kInOrder: read(0, x, 0), read(1, x, 2); break;
        case Pair::kSwapped: read(0, x, 2), read(1, x, 0); break;
        case Pair::kImmediates:
            exp->SetSrcImmed(0, 1);
            exp->SetSrcImmed(1, 2);
            break;
        }
        for (uint32_t channel = 2; channel < 4; ++channel) exp->SetSrcImmed(channel, 0);
        h.cfg().FindOrAddInstById(exp);
        SCLegalizer(h.compiler()).Run();
        const std::string after = DumpIR(h.cfg());
        ASSERT_EQ(after.substr(0, prefix.size()), prefix) << c.what;
        // The pair's instructions come first, then the copies of the zeros
        // in channels 2 and 3 and the export.
        const std::string made = after.substr(prefix.size());
        EXPECT_EQ(made.substr(0, made.find("op824 #0x0\n") == std::string::npos
                                     ? 0
                                     : made.rfind("  ", made.find("op824 #0x0\n"))),
                  c.after)
            << c.what << "\n"
            << after;
        const SCOperand* low = exp->GetSrcOperand(0);
        EXPECT_EQ(exp->GetSrcOperand(1), low) << c.what;
        EXPECT_EQ(exp->SrcSubLoc(0), 0u) << c.what;
        EXPECT_EQ(exp->SrcSubLoc(1), 2u) << c.what;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what;
        // What the channels read, where the evaluator runs the packing.
        if (c.pair == Pair::kTwoValues && c.chip != IRTestHarness::kChipFamily1) {
            SCEvaluator e;
            ASSERT_TRUE(e.Run(h.cfg())) << c.what << ": " << e.Error();
            uint64_t first = 0;
            uint64_t second = 0;
            ASSERT_TRUE(e.ReadSource(*exp, 0, first)) << c.what;
            ASSERT_TRUE(e.ReadSource(*exp, 1, second)) << c.what;
            EXPECT_EQ(first, 0x3c00u) << c.what;
            EXPECT_EQ(second, 0x4000u) << c.what;
        }
    }
}

} // namespace
