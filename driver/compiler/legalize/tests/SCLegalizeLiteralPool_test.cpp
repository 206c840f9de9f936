#include "IRTestHarness.h"
#include "legalize/SCLegalizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kAddF64 = 541; // v_add_f64: two 8-byte sources, the long form only
constexpr uint64_t kPi = 0x400921fb54442d18ull; // no inline constant, low dword not zero
constexpr uint64_t kTwo = 0x4000000000000000ull; // 2.0: an inline constant

// Adds of an 8-byte vector value and an 8-byte immediate (or of a scalar
// value, to take the constant bus), one a literal.
struct LiteralProgram {
    LiteralProgram() {
        fn = h.Graph(1, {});
        v = h.Add(fn[0], h.Def(825, OPERAND_VECTOR_TEMP, 8));
        v->SetSrcImmed64(0, 1);
        s = h.Add(fn[0], h.Def(447, OPERAND_SCALAR_TEMP, 8));
        s->SetSrcImmed64(0, 2);
        prefix = DumpIR(h.cfg());
    }
    SCInst* Add(uint64_t literal, bool scalarFirst = false) {
        SCInst* add = h.Add(fn[0], h.Def(kAddF64, OPERAND_VECTOR_TEMP, 8));
        add->SetSrcOperand(0, (scalarFirst ? s : v)->GetDst(0));
        add->SetSrcImmed64(1, literal);
        return add;
    }
    std::string Run() {
        SCLegalizer(h.compiler()).Run();
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr);
        return DumpIR(h.cfg()).substr(prefix.size());
    }

    IRTestHarness h;
    std::vector<SCBlock*> fn;
    SCInst* v = nullptr;
    SCInst* s = nullptr;
    std::string prefix;
};

TEST(LiteralPool, A64BitLiteralIsMadeOnceAndReadByEveryUserOfTheBlock) {
    {
        LiteralProgram p;
        p.Add(kPi);
        p.Add(kPi, true); // the bus is taken: only a vector pair serves it
        EXPECT_EQ(p.Run(), "  t3 = op824 #0x54442d18\n  t4 = op824 #0x400921fb\n  t5 = op307 t3, t4\n"
                           "  t1 = op541 t0, t5\n  t2 = op541 st0, t5\n");
    }
    {
        // No change: an inline constant stays in its slot.
        LiteralProgram p;
        p.Add(kTwo);
        EXPECT_EQ(p.Run(), "  t1 = op541 t0, #0x4000000000000000\n");
    }
}

// Ten values at a time: an eleventh leaves the pool the front-most value
// read once, so a later reader of it gets a value of its own.
TEST(LiteralPool, AnEleventhValueMakesRoomByTheFirstValueReadOnce) {
    LiteralProgram p;
    std::vector<SCInst*> adds;
    for (uint64_t n = 0; n < 11; ++n) adds.push_back(p.Add(kPi + n));
    SCInst* newestAgain = p.Add(kPi + 10); // still in the pool
    SCInst* firstAgain = p.Add(kPi); // the value that left for the eleventh
    SCInst* secondAgain = p.Add(kPi + 1); // left for the first's return
    p.Run();
    EXPECT_EQ(newestAgain->GetSrcOperand(1), adds[10]->GetSrcOperand(1));
    EXPECT_NE(firstAgain->GetSrcOperand(1), adds[0]->GetSrcOperand(1));
    EXPECT_NE(secondAgain->GetSrcOperand(1), adds[1]->GetSrcOperand(1));
    for (uint64_t n = 2; n < 10; ++n) EXPECT_NE(adds[n]->GetSrcOperand(1)->kind, OPERAND_IMMEDIATE) << n;
}

} // namespace
