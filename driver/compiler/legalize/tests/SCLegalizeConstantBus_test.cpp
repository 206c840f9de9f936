/*
 * Checks how the legalizer limits what one vector instruction reads over the constant bus, by
 * comparing IR listings. Each test case builds a single block, dumps it, appends the instructions
 * under test, runs the legalizer and expects the first dump to reappear unchanged, followed by a
 * fixed text. Those texts spell out register numbers, so the order in which values, instructions
 * and legalizer copies are created is part of what they pin down.
 */
#include "IRTestHarness.h"
#include "legalize/SCLegalizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace sc;

namespace {

constexpr uint32_t kAdd = 540; // v_add_f32: a short form
constexpr uint32_t kFma = 701; // v_fma_f32: three sources, the long form only
constexpr uint32_t kMad24 = 773; // v_mad_u32_u24: its literal never goes to a scalar register
constexpr uint32_t kEntryInput = 297;
constexpr uint32_t k8 = 0x41000000; // 8.0: no inline constant
constexpr uint32_t k9 = 0x41100000;

// The values an instruction is built from: a vector value, two scalar
// values, one the wave received at entry, and a value bound for M0.
struct Values {
    // The listings show these five values as t0, st0, st1, st2 and k12:0, in the order of the
    // fields.
    SCInst* v;
    SCInst* s;
    SCInst* t;
    SCInst* entry;
    SCInst* m0;
};

struct BusCase {
    const char* what;
    std::function<void(IRTestHarness&, SCBlock*, const Values&)> build;
    const char* after; // the listing after the values
};

SCInst* Inst(IRTestHarness& h, SCBlock* b, uint32_t opcode, uint32_t kind = OPERAND_VECTOR_TEMP, int size = 4) {
    return h.Add(b, h.Def(opcode, kind, size));
}

// Fills the source slots from 0 upwards with the first result of each listed instruction. A list
// shorter than the instruction's sources leaves the rest to the caller, which sets literals
// afterwards: {x.v, x.v} on kFma leaves slot 2 for k8.
SCInst* Op(IRTestHarness& h, SCBlock* b, uint32_t opcode, std::initializer_list<SCInst*> sources) {
    SCInst* inst = Inst(h, b, opcode);
    uint32_t i = 0;
    for (SCInst* s : sources) inst->SetSrcOperand(i++, s->GetDst(0));
    return inst;
}

// The tested instruction is built before the legalizer runs and so owns t1; registers the
// legalizer adds start at t2 and st3. In the first case st0 and st1 compete for the bus: st1 in
// slot 2 is copied to t2, while slot 1 still reads st0 directly.
const BusCase kCases[] = {
    {"two scalar values: the higher slot is read from a vector register",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         Op(h, b, kFma, {x.v, x.s, x.t});
     },
     "  t2 = op824 st1\n  t1 = op701 t0, st0, t2\n"},
    {"a value received at entry goes first, even from a lower slot",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         Op(h, b, kFma, {x.v, x.entry, x.s});
     },
     "  t2 = op824 st2\n  t1 = op701 t0, t2, st0\n"},
    {"no change: one scalar register in two slots",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         Op(h, b, kFma, {x.s, x.s, x.v});
     },
     "  t1 = op701 st0, st0, t0\n"},
    {"a long form's literal goes to a scalar register when the bus is free",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         Op(h, b, kFma, {x.v, x.v})->SetSrcImmed(2, k8);
     },
     "  st3 = op447 #0x41000000\n  t1 = op701 t0, t0, st3\n"},
    {"beside a scalar value it goes to a vector register",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         Op(h, b, kFma, {x.s, x.v})->SetSrcImmed(2, k8);
     },
     "  t2 = op824 #0x41000000\n  t1 = op701 st0, t0, t2\n"},
    {"so does a 24-bit multiply-add's, the bus being free",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         Op(h, b, kMad24, {x.v, x.v})->SetSrcImmed(2, k8);
     },
     "  t2 = op824 #0x41000000\n  t1 = op773 t0, t0, t2\n"},
    {"two literals of a long form: the higher to a vector register, the lower to a scalar one",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* fma = Op(h, b, kFma, {x.v});
         fma->SetSrcImmed(1, k8);
         fma->SetSrcImmed(2, k9);
     },
     "  t2 = op824 #0x41100000\n  st3 = op447 #0x41000000\n  t1 = op701 t0, st3, t2\n"},
    {"a short form with a scalar value in its second source is a long form: the literal moves",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* add = Op(h, b, kAdd, {x.v, x.s});
         add->SetSrcImmed(0, k8);
     },
     "  t2 = op824 #0x41000000\n  t1 = op540 t2, st0\n"},
    {"no change: a value bound for M0 read alone",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         Op(h, b, kAdd, {x.m0, x.v});
     },
     "  t1 = op540 k12:0, t0\n"},
    {"a value bound for M0 beside a scalar value travels as a scalar value",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         Op(h, b, kFma, {x.m0, x.v, x.s});
     },
     "  st3 = op447 k12:0\n  t2 = op824 st0\n  t1 = op701 st3, t0, t2\n"},
};

// Has to run on the empty block, before the case adds its instruction. Reordering these
// definitions or adding one would renumber the registers that the expected texts in kCases name.
void Build(IRTestHarness& h, SCBlock* b, Values& x) {
    x.v = Inst(h, b, 824);
    x.v->SetSrcImmed(0, 1);
    x.s = Inst(h, b, 447, OPERAND_SCALAR_TEMP);
    x.s->SetSrcImmed(0, 1);
    x.t = Inst(h, b, 447, OPERAND_SCALAR_TEMP);
    x.t->SetSrcImmed(0, 2);
    x.entry = Inst(h, b, kEntryInput, OPERAND_SCALAR_TEMP);
    x.m0 = Inst(h, b, 447, OPERAND_KIND_12);
    x.m0->SetSrcImmed(0, 3);
}

TEST(ConstantBusLimit, AVectorInstructionReadsOneValueOverTheBus) {
    for (const BusCase& c : kCases) {
        IRTestHarness h;
        std::vector<SCBlock*> fn = h.Graph(1, {});
        Values x{};
        Build(h, fn[0], x);
        // Taken before the case adds its instruction, so the comparison below also shows that the
        // legalizer left the five values alone and put its copies after them.
        const std::string prefix = DumpIR(h.cfg());
        c.build(h, fn[0], x);
        SCLegalizer(h.compiler()).Run();
        EXPECT_EQ(DumpIR(h.cfg()), prefix + c.after) << c.what;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what;
    }
}

// The same literal in four instructions in a row is read by all of them
// from one vector register (a copy serving several readers, which the copy
// clean-up keeps); an instruction with another literal ends the run, and
// three in a row are not enough.
TEST(ConstantBusLimit, ALiteralOfFourInstructionsInARowIsReadFromOneRegister) {
    struct Case {
        const char* what;
        std::vector<uint32_t> literals; // one add each, the literal first
        const char* after;
    };
    // The vector value holds t0 and the adds take t1 upwards, so the shared copy gets the next
    // free number: t5 after four adds, t7 after six. In the second case the last add repeats k8
    // but keeps its own literal, although t7 already holds that value, because k9 came between.
    const Case cases[] = {
        {"four alike",
         {k8, k8, k8, k8},
         "  t5 = op824 #0x41000000\n  t1 = op540 t5, t0\n  t2 = op540 t5, t0\n  t3 = op540 t5, t0\n"
         "  t4 = op540 t5, t0\n"},
        {"another literal ends the run",
         {k8, k8, k8, k8, k9, k8},
         "  t7 = op824 #0x41000000\n  t1 = op540 t7, t0\n  t2 = op540 t7, t0\n  t3 = op540 t7, t0\n"
         "  t4 = op540 t7, t0\n  t5 = op540 #0x41100000, t0\n  t6 = op540 #0x41000000, t0\n"},
        {"no change: three alike",
         {k8, k8, k8},
         "  t1 = op540 #0x41000000, t0\n  t2 = op540 #0x41000000, t0\n  t3 = op540 #0x41000000, t0\n"},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        std::vector<SCBlock*> fn = h.Graph(1, {});
        SCInst* v = Inst(h, fn[0], 824);
        v->SetSrcImmed(0, 1);
        const std::string prefix = DumpIR(h.cfg());
        for (uint32_t literal : c.literals) {
            SCInst* add = Inst(h, fn[0], kAdd);
            add->SetSrcImmed(0, literal);
            add->SetSrcOperand(1, v->GetDst(0));
        }
        SCLegalizer(h.compiler()).Run();
        EXPECT_EQ(DumpIR(h.cfg()), prefix + c.after) << c.what;
        // The vector value is the block's first instruction; what follows it is the shared copy,
        // or the first add where nothing changed. The opcode check tells the two apart, so the
        // flag is tested only on a copy.
        const SCInst* copy = h.cfg().FirstBlock()->FirstInst()->NextInBlock();
        if (copy->opcode == 824) EXPECT_EQ(copy->flags & SCInst::FlagSingleUseCopy, 0u) << c.what;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what;
    }
}

} // namespace
