#include "IRTestHarness.h"
#include "legalize/SCLegalizer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sc;

namespace {

constexpr uint32_t kAdd = 540; // v_add_f32: two sources, a short form
constexpr uint32_t kCompare = 601; // writes a lane mask: long form only
constexpr uint32_t kSelect = 609; // reads a lane mask in its third source
constexpr uint32_t kExport = 277;
constexpr uint32_t k8 = 0x41000000; // 8.0: no inline constant
constexpr uint32_t k2 = 0x40000000; // 2.0: an inline constant

struct LegaliserCase {
    const char* what;
    // Builds the instructions in the entry block from a vector value v and a
    // scalar value s (a 4-byte scalar temporary).
    std::function<void(IRTestHarness&, SCBlock*, SCInst* v, SCInst* s)> build;
    const char* after; // the listing after the vector value and the scalar
};

SCInst* Inst(IRTestHarness& h, SCBlock* b, uint32_t opcode, uint32_t kind = OPERAND_VECTOR_TEMP, int size = 4) {
    return h.Add(b, h.Def(opcode, kind, size));
}

const LegaliserCase kCases[] = {
    {"literal in the second source moves to a register; the first keeps its literal",
     [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst*) {
         SCInst* add = Inst(h, b, kAdd);
         add->SetSrcImmed(0, k8);
         add->SetSrcImmed(1, k8);
     },
     "  t2 = op824 #0x41000000\n  t1 = op540 #0x41000000, t2\n"},
    {"no change: literal first, vector second",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         SCInst* add = Inst(h, b, kAdd);
         add->SetSrcImmed(0, k8);
         add->SetSrcOperand(1, v->GetDst(0));
     },
     "  t1 = op540 #0x41000000, t0\n"},
    {"no change: inline constants anywhere",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         SCInst* add = Inst(h, b, kAdd);
         add->SetSrcOperand(0, v->GetDst(0));
         add->SetSrcImmed(1, k2);
     },
     "  t1 = op540 t0, #0x40000000\n"},
    {"a compare has no short form: its literal moves",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         SCInst* cmp = Inst(h, b, kCompare, OPERAND_LANE_MASK_TEMP, 8);
         cmp->SetSrcImmed(0, k8);
         cmp->SetSrcOperand(1, v->GetDst(0));
     },
     "  t1 = op824 #0x41000000\n  m0 = op601 t1, t0\n"},
    {"two scalar reads: the first moves, the select keeps its lane mask",
     [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst* s) {
         SCInst* mask = Inst(h, b, kCompare, OPERAND_LANE_MASK_TEMP, 8);
         mask->SetSrcImmed(0, 0);
         mask->SetSrcOperand(1, s->GetDst(0));
         SCInst* sel = Inst(h, b, kSelect);
         sel->SetSrcOperand(0, s->GetDst(0));
         sel->SetSrcImmed(1, 0);
         sel->SetSrcOperand(2, mask->GetDst(0));
     },
     "  m0 = op601 #0x0, st0\n  t2 = op824 st0\n  t1 = op609 t2, #0x0, m0\n"},
    {"an export reads vector registers only, inline constants included",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst* s) {
         SCInst* exp = Inst(h, b, kExport, OPERAND_PARAM_EXPORT, 16);
         exp->SetSrcOperand(0, v->GetDst(0));
         exp->SetSrcImmed(1, k8);
         exp->SetSrcOperand(2, s->GetDst(0));
         exp->SetSrcImmed(3, 0);
     },
     "  t1 = op824 #0x41000000\n  t2 = op824 st0\n  t3 = op824 #0x0\n  k18:0 = op277 t0, t1, t2, t3\n"},
};

// Each case: the listing after the legaliser, and no instruction left that
// the independent check refuses.
TEST(SCLegalizer, RepairsOperandsTheEncodingsCannotRead) {
    for (const LegaliserCase& c : kCases) {
        IRTestHarness h;
        std::vector<SCBlock*> fn = h.Graph(1, {});
        SCInst* v = Inst(h, fn[0], 824);
        v->SetSrcImmed(0, 1);
        SCInst* s = Inst(h, fn[0], 447, OPERAND_SCALAR_TEMP);
        s->SetSrcImmed(0, 1);
        const std::string prefix = DumpIR(h.cfg());
        c.build(h, fn[0], v, s);
        SCLegalizer(h.compiler()).Run();
        EXPECT_EQ(DumpIR(h.cfg()), prefix + c.after) << c.what;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what;
    }
}

// What no rule repairs is found by the check: a 64-bit literal in a compare.
TEST(SCLegalizer, CheckFindsWhatNoRuleRepaired) {
    IRTestHarness h;
    std::vector<SCBlock*> fn = h.Graph(1, {});
    SCInst* v = Inst(h, fn[0], 824);
    v->SetSrcImmed(0, 1);
    SCInst* cmp = Inst(h, fn[0], kCompare, OPERAND_LANE_MASK_TEMP, 8);
    cmp->SetSrcImmed64(0, 0x123456789ull);
    cmp->SetSrcOperand(1, v->GetDst(0));
    SCLegalizer(h.compiler()).Run();
    EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), cmp);
}

} // namespace
