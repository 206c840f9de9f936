// The direct path's SSA steps on expanded programs: listings after them,
// and the SSA rules (each register defined once, every definition before
// its uses along every path).
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "StageRun.h"

#include "frontend/VRegInfo.h"
#include "ir/CFRegion.h"
#include "ir/SCBlock.h"
#include "ir/SCBlockLayout.h"
#include "ir/SCCFG.h"
#include "core/ssa/SSAValues.h"
#include "ir/IRContext.h"
#include "ir/SCInst.h"
#include "support/Arena.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace sc {
namespace {

bool Dominates(const SCBlock* a, const SCBlock* b) {
    for (const SCBlock* x = b; x != nullptr; x = x->Idom())
        if (x == a) return true;
    return false;
}

// A block no path from the entry reaches has no dominator: any
// definition may feed it.
bool Reached(SCCFG& cfg, const SCBlock* b) { return b == cfg.MainFuncEntry() || b->Idom() != nullptr; }

// Empty when the graph is in SSA form; else what breaks it.
std::string CheckSSA(SCCFG& cfg) {
    std::map<std::pair<uint32_t, int32_t>, const SCInst*> defs;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock())
            for (uint32_t d = 0; d < i->GetDstCount(); ++d) {
                const SCOperand* op = i->GetDst(d);
                if (op == nullptr || !SCOperand::IsTempKind(op->kind)) continue;
                if (!defs.emplace(std::make_pair(op->kind, op->number), i).second)
                    return "defined twice: " + DumpInst(*i);
                if (op->Definer() != i) return "definer not recorded: " + DumpInst(*i);
            }
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock())
            for (uint32_t s = 0; s < i->SrcSlotCount(); ++s) {
                const SCOperand* op = i->GetSrcOperand(s);
                if (op == nullptr) continue;
                if (op->kind == OPERAND_VALUE_REF) return "IL register left: " + DumpInst(*i);
                if (!SCOperand::IsTempKind(op->kind)) continue;
                auto it = defs.find(std::make_pair(op->kind, op->number));
                if (it == defs.end()) return "read of an undefined register: " + DumpInst(*i);
                const SCInst* def = it->second;
                // A phi's source is read at the end of its predecessor.
                const SCBlock* at = i->IsPhi() ? b->Predecessor(s) : b;
                if (def->block == at && !i->IsPhi()) {
                    bool before = false;
                    for (const SCInst* x = b->FirstInst(); x != i; x = x->NextInBlock()) before |= x == def;
                    if (!before) return "read before its definition: " + DumpInst(*i);
                } else if (Reached(cfg, at) && !Dominates(def->block, at)) {
                    return "definition does not dominate the read: " + DumpInst(*i);
                }
            }
    return "";
}

struct SSACase {
    const char* name;
    const char* body;
    const char* listing;
};

std::string AfterSSA(const char* body, bool undefinedIsZero = false) {
    StageRun run(PixelProgram(body));
    std::string listing;
    std::string ssa;
    const int32_t code = run.Run([&](Compiler& c) {
        if (undefinedIsZero) c.SetOption(21);
        c.BuildSSA();
        listing = DumpIR(*c.MachineCFG());
        ssa = CheckSSA(*c.MachineCFG());
    });
    EXPECT_EQ(code, 0) << body;
    EXPECT_EQ(ssa, "") << body << listing;
    return listing;
}

// t<n>[offset:size] reads part of a register; B0 holds the frame, the
// literals and the undefined default (op325 combined four times).
TEST(SSASteps, ComponentsOfEachDefinitionGetRegisters) {
    const SSACase cases[] = {
        {"a partial write keeps the other components of the previous value",
         "dcl_literal l0, 1, 2, 3, 4\nmov r0, l0\nmov r0._y__, l0.x\niadd r1, r0, r0\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  t11 = op307 #0x1, #0x2, #0x3, #0x4\n  t9 = op325\n"
         "  t10 = op307 t9, t9, t9, t9\nB1:\n  t3 = op824 t11[12:4]\n  t0 = op824 t11[0:4]\n  t1 = op824 t11[4:4]\n"
         "  t2 = op824 t11[8:4]\n  t12 = op307 t0, t1, t2, t3\n  t4 = op824 t11[0:4]\n"
         "  t13 = op307 t12[0:4], t4, t12[8:4], t12[12:4]\n  t8 = op543 t13[12:4], t13[12:4]\n"
         "  t5 = op543 t13[0:4], t13[0:4]\n  t6 = op543 t13[4:4], t13[4:4]\n  t7 = op543 t13[8:4], t13[8:4]\n"
         "  t14 = op307 t5, t6, t7, t8\nB2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        // One load for the four products of the dot product that read it.
        {"a constant-buffer element is one load of four dwords through the buffer's descriptor",
         "dcl_literal l0, 1, 2, 3, 4\ndcl_cb cb0[2]\ndp4 r0._y__, l0, cb0[1]\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  t7 = op307 #0x1, #0x2, #0x3, #0x4\n  t5 = op325\n"
         "  t6 = op307 t5, t5, t5, t5\n  st1 = op280 #0x5, #0x0, #0x0\nB1:\n  st2 = op371 st1, #0x10, #0x0\n"
         "  t0 = op840 t7[0:4], st2[0:4]\n  t8 = op307 t0, t6[4:4], t6[8:4], t6[12:4]\n"
         "  t1 = op766 t7[4:4], st2[4:4], t8[0:4]\n"
         "  t9 = op307 t1, t8[4:4], t8[8:4], t8[12:4]\n"
         "  t2 = op766 t7[8:4], st2[8:4], t9[0:4]\n  t10 = op307 t2, t9[4:4], t9[8:4], t9[12:4]\n"
         "  t3 = op766 t7[12:4], st2[12:4], t10[0:4]\n"
         "  t11 = op307 t3, t10[4:4], t10[8:4], t10[12:4]\n  t4 = op824 t11[0:4]\n"
         "  t12 = op307 t6[0:4], t4, t6[8:4], t6[12:4]\nB2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"an element an index register selects is a typed load at the byte offset in the shift's dword",
         "dcl_literal l0, 1, 2, 3, 4\ndcl_cb cb0[4]\nmov r1, l0\nmov r0, cb0[r1.y+1]\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  t12 = op307 #0x1, #0x2, #0x3, #0x4\n  t10 = op325\n"
         "  t11 = op307 t10, t10, t10, t10\n  st1 = op280 #0x5, #0x0, #0x0\nB1:\n  t3 = op824 t12[12:4]\n"
         "  t0 = op824 t12[0:4]\n  t1 = op824 t12[4:4]\n  t2 = op824 t12[8:4]\n  t13 = op307 t0, t1, t2, t3\n"
         "  t4 = op543 t13[4:4], #0x1\n  t14 = op307 t4, t11[4:4], t11[8:4], t11[12:4]\n"
         "  t5 = op741 t14[0:4], #0x4\n  t15 = op307 t5, t11[4:4], t11[8:4], t11[12:4]\n"
         "  t16 = op519 t15[0:4], #0x0, st1\n  t9 = op824 t16[12:4]\n  t6 = op824 t16[0:4]\n"
         "  t7 = op824 t16[4:4]\n  t8 = op824 t16[8:4]\n  t17 = op307 t6, t7, t8, t9\nB2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
    };
    for (const SSACase& c : cases) EXPECT_EQ(AfterSSA(c.body), c.listing) << c.name;
}

// Phis go where definitions of a value meet and the value is read later:
// one at the join of an if whose arm writes it, one for a value written in
// both arms, one at a loop header, none for a value written again before
// its read.
TEST(SSASteps, PhisAtJoinsWhereTheValueIsLive) {
    const SSACase cases[] = {
        {"written in one arm, read after the join",
         "dcl_literal l0, 1, 2, 3, 4\nmov r0, l0\nif_logicalnz r0.x\nmov r0.x___, l0.y\nendif\niadd r1, r0, r0\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  t11 = op307 #0x1, #0x2, #0x3, #0x4\n  t9 = op325\n"
         "  t10 = op307 t9, t9, t9, t9\nB1:\n  t3 = op824 t11[12:4]\n  t0 = op824 t11[0:4]\n  t1 = op824 t11[4:4]\n"
         "  t2 = op824 t11[8:4]\n  t12 = op307 t0, t1, t2, t3\nB3:\n  m0 = op604 t12[0:4], #0x0\n  op284 m0\nB4:\n"
         "  t4 = op824 t11[4:4]\n  t13 = op307 t4, t12[4:4], t12[8:4], t12[12:4]\nB5:\nB6:\n  t14 = op311 t13, t12\n"
         "B7:\n  t8 = op543 t14[12:4], t14[12:4]\n  t5 = op543 t14[0:4], t14[0:4]\n  t6 = op543 t14[4:4], t14[4:4]\n"
         "  t7 = op543 t14[8:4], t14[8:4]\n  t15 = op307 t5, t6, t7, t8\nB2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"written in both arms",
         "dcl_literal l0, 1, 2, 3, 4\nmov r0, l0\nif_logicalnz r0.x\nmov r2, l0.y\nelse\nmov r2, l0.z\nendif\n"
         "mov r0, r2\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  t18 = op307 #0x1, #0x2, #0x3, #0x4\n  t16 = op325\n"
         "  t17 = op307 t16, t16, t16, t16\nB1:\n  t3 = op824 t18[12:4]\n  t0 = op824 t18[0:4]\n  t1 = op824 t18[4:4]\n"
         "  t2 = op824 t18[8:4]\n  t19 = op307 t0, t1, t2, t3\nB3:\n  m0 = op604 t19[0:4], #0x0\n  op284 m0\nB4:\n"
         "  t7 = op824 t18[4:4]\n  t4 = op824 t18[4:4]\n  t5 = op824 t18[4:4]\n  t6 = op824 t18[4:4]\n"
         "  t20 = op307 t4, t5, t6, t7\nB5:\n  t11 = op824 t18[8:4]\n  t8 = op824 t18[8:4]\n  t9 = op824 t18[8:4]\n"
         "  t10 = op824 t18[8:4]\n  t23 = op307 t8, t9, t10, t11\nB6:\n  t21 = op311 t20, t23\nB7:\n"
         "  t15 = op824 t21[12:4]\n  t12 = op824 t21[0:4]\n  t13 = op824 t21[4:4]\n  t14 = op824 t21[8:4]\n"
         "  t22 = op307 t12, t13, t14, t15\nB2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"written in a loop: a phi at the loop header takes the value around the back edge",
         "dcl_literal l0, 1, 2, 3, 4\nmov r0, l0\nwhileloop\nbreak_logicalnz r0.x\niadd r0.x___, r0, l0\nendloop\n"
         "iadd r1, r0, r0\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  t11 = op307 #0x1, #0x2, #0x3, #0x4\n  t9 = op325\n"
         "  t10 = op307 t9, t9, t9, t9\nB1:\n  t3 = op824 t11[12:4]\n  t0 = op824 t11[0:4]\n  t1 = op824 t11[4:4]\n"
         "  t2 = op824 t11[8:4]\n  t12 = op307 t0, t1, t2, t3\nB3:\n  t13 = op311 t12, t15\nB4:\nB7:\n"
         "  m0 = op604 t13[0:4], #0x0\n  op284 m0\nB8:\nB10:\nB11:\n  t4 = op543 t13[0:4], t11[0:4]\n"
         "  t15 = op307 t4, t13[4:4], t13[8:4], t13[12:4]\nB5:\nB6:\nB12:\n  t8 = op543 t13[12:4], t13[12:4]\n"
         "  t5 = op543 t13[0:4], t13[0:4]\n  t6 = op543 t13[4:4], t13[4:4]\n  t7 = op543 t13[8:4], t13[8:4]\n"
         "  t14 = op307 t5, t6, t7, t8\nB2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"written again before the read: no phi",
         "dcl_literal l0, 1, 2, 3, 4\nif_logicalnz l0.x\nmov r2, l0.y\nendif\nmov r2, l0.z\niadd r3, r2, r2\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  t14 = op307 #0x1, #0x2, #0x3, #0x4\n  t12 = op325\n"
         "  t13 = op307 t12, t12, t12, t12\nB1:\nB3:\n  m0 = op604 t14[0:4], #0x0\n  op284 m0\nB4:\n"
         "  t3 = op824 t14[4:4]\n  t0 = op824 t14[4:4]\n  t1 = op824 t14[4:4]\n  t2 = op824 t14[4:4]\n"
         "  t15 = op307 t0, t1, t2, t3\nB5:\nB6:\nB7:\n  t7 = op824 t14[8:4]\n  t4 = op824 t14[8:4]\n"
         "  t5 = op824 t14[8:4]\n  t6 = op824 t14[8:4]\n  t16 = op307 t4, t5, t6, t7\n"
         "  t11 = op543 t16[12:4], t16[12:4]\n  t8 = op543 t16[0:4], t16[0:4]\n  t9 = op543 t16[4:4], t16[4:4]\n"
         "  t10 = op543 t16[8:4], t16[8:4]\n  t17 = op307 t8, t9, t10, t11\nB2:\n"
         "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
    };
    for (const SSACase& c : cases) EXPECT_EQ(AfterSSA(c.body), c.listing) << c.name;
}

// The walk that ends the steps keeps what it met for the back end: the
// blocks as the graph's layout, current, and those holding phis (the
// joins and loop headers some value is live into), in the list's order,
// as the list for the first pass that looks for phis.
TEST(SSASteps, TheLastWalkKeepsTheLayoutAndTheBlocksHoldingPhis) {
    StageRun run(PixelProgram("dcl_literal l0, 1, 2, 3, 4\nmov r0, l0\nif_logicalnz r0.x\nmov r0.x___, l0.y\n"
                              "else\nmov r1, l0\nendif\nwhileloop\nbreak_logicalnz r0.x\niadd r0.x___, r0, l0\n"
                              "endloop\niadd r1, r0, r1\n"));
    const int32_t code = run.Run([&](Compiler& c) {
        c.BuildSSA();
        SCCFG& cfg = *c.MachineCFG();
        std::vector<SCBlock*> list, holding;
        for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
            list.push_back(b);
            if (b->FirstInst() != nullptr && b->FirstInst()->IsPhi()) holding.push_back(b);
        }
        EXPECT_EQ(holding.size(), 2u) << "the if's join and the loop's header";
        ASSERT_NE(cfg.PhiBlocks(), nullptr);
        EXPECT_EQ(std::vector<SCBlock*>(cfg.PhiBlocks()->begin(), cfg.PhiBlocks()->end()), holding);
        ASSERT_NE(cfg.layout, nullptr);
        EXPECT_EQ(cfg.layoutAtEdit, cfg.listEdits);
        std::vector<SCBlock*> laidOut;
        cfg.layout->Forward([&](SCBlock* b) { laidOut.push_back(b); });
        EXPECT_EQ(laidOut, list);
        // The phis of four vector dwords and two sources, each with its
        // block's last phi.
        std::vector<std::pair<SCInst*, SCInst*>> wide, listed;
        for (SCBlock* b : holding) {
            const size_t first = wide.size();
            SCInst* last = nullptr;
            for (SCInst* phi = b->FirstInst(); phi != nullptr && phi->IsPhi(); last = phi, phi = phi->NextInBlock())
                if (phi->GetDst(0)->size == 16 && phi->SrcSlotCount() == 2) wide.emplace_back(phi, nullptr);
            for (size_t k = first; k < wide.size(); ++k) wide[k].second = last;
        }
        EXPECT_FALSE(wide.empty()) << "the value live into the join is four dwords";
        ASSERT_NE(cfg.WidePhis(), nullptr);
        for (const SCCFG::ListedWidePhi& w : *cfg.WidePhis()) listed.emplace_back(w.phi, w.lastPhi);
        EXPECT_EQ(listed, wide);
    });
    EXPECT_EQ(code, 0);
}

// A read no definition reaches: the region's undefined default, or zero
// with the undefined-is-zero option.
TEST(SSASteps, UndefinedReadsTakeTheDefault) {
    EXPECT_EQ(AfterSSA("iadd r1, r0, r0\n"),
              "B0:\n  st0 = op307\n  s0 = op320\n  t4 = op325\n  t5 = op307 t4, t4, t4, t4\nB1:\n"
              "  t3 = op543 t5[0:4], t5[0:4]\n  t0 = op543 t5[0:4], t5[0:4]\n  t1 = op543 t5[0:4], t5[0:4]\n"
              "  t2 = op543 t5[0:4], t5[0:4]\n  t6 = op307 t0, t1, t2, t3\nB2:\n"
              "  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n");
    EXPECT_EQ(AfterSSA("iadd r1, r0.x, r0.y\n", true),
              "B0:\n  st0 = op307\n  s0 = op320\n  t4 = op325\n  t5 = op307 t4, t4, t4, t4\nB1:\n"
              "  t3 = op543 #0x0, #0x0\n  t0 = op543 #0x0, #0x0\n  t1 = op543 #0x0, #0x0\n  t2 = op543 #0x0, #0x0\n"
              "  t6 = op307 t0, t1, t2, t3\nB2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n");
}

// The colour the program exports, computed under the test evaluator after
// the SSA steps (copies folded), with `buffer` as constant buffer 0.
// `before` runs on the expanded program ahead of the steps.
std::array<float, 4> ColourAfterSSA(const std::string& body, const std::vector<uint32_t>& buffer = {},
                                    const std::function<void(SCCFG&)>& before = nullptr) {
    StageRun run(PixelProgram(std::string("dcl_output_generic o0\n") + body));
    std::array<float, 4> colour{};
    const int32_t code = run.Run([&](Compiler& cc) {
        SCInst* exp = cc.MachineCFG()->MainFuncExit()->FirstInst();
        if (before) before(*cc.MachineCFG());
        cc.BuildSSA();
        cc.MachineCFG()->PropagateCopies();
        ir::PassArena(cc).ReleaseAll();
        // The evaluator runs everything up to the export, which it
        // does not run itself; the frame's input pseudo-operation
        // carries nothing the colour reads.
        SCBlock* entry = cc.MachineCFG()->MainFuncEntry();
        for (SCInst* i = entry->FirstInst(); i != nullptr;) {
            SCInst* next = i->NextInBlock();
            if (i->opcode == 320) entry->Unlink(i);
            i = next;
        }
        SCEvaluator evaluator;
        evaluator.SetConstantBuffer(0, buffer);
        EXPECT_TRUE(evaluator.Run(*cc.MachineCFG())) << evaluator.Error();
        // Read as the export reads: a source may lie in bytes 8 to 15 of
        // a four-dword load.
        for (uint32_t i = 0; i < 4; ++i) {
            uint64_t value = 0;
            EXPECT_TRUE(evaluator.ReadSource(*exp, i, value)) << evaluator.Error();
            const auto bits = static_cast<uint32_t>(value);
            std::memcpy(&colour[i], &bits, 4);
        }
    });
    EXPECT_EQ(code, 0) << body;
    return colour;
}

// The colour a straight-line program exports: partial writes keep the
// other components, swizzles pick the right definitions.
TEST(SSASteps, ExportedColourIsWhatTheProgramComputes) {
    struct Case {
        const char* body;
        std::array<float, 4> colour;
    };
    const Case cases[] = {
        // r0 = (1, 2, 0, 1); r0 += r0; r0.x *= 2.
        {"dcl_literal l0, 0x3F800000, 0x40000000, 0, 0x3F800000\nmov r0, l0\nadd r0, r0, r0\n"
         "mul r0.x___, r0, l0.y\nmov o0, r0\n",
         {4, 4, 0, 2}},
        // r0 = (4, 1, 2, 1); r1 = r0 + l0 = (5, 3, 5, 5); r1.z *= 2; o0 = r1.yxwz.
        {"dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\nmov r0, l0.wzyx\nmov r0._y_w, l0.x\n"
         "add r1, r0, l0\nmul r1.__z_, r1, l0.y\nmov o0, r1.yxwz\n",
         {3, 5, 5, 10}},
        // Constant-buffer elements an index register selects (element e holds
        // 10e + 1 .. 10e + 4): r1.y + 1 = 3, and r1.x = 1 with no offset.
        {"dcl_cb cb0[4]\ndcl_literal l0, 1, 2, 0, 0\nmov r1, l0\nmov o0, cb0[r1.y+1]\n", {31, 32, 33, 34}},
        {"dcl_cb cb0[4]\ndcl_literal l0, 1, 2, 0, 0\nmov r1, l0\nmov r0, cb0[r1.x]\nmov o0, r0.wzyx\n",
         {14, 13, 12, 11}},
    };
    std::vector<uint32_t> buffer;
    for (int e = 0; e < 4; ++e)
        for (int c = 1; c <= 4; ++c) {
            const float f = static_cast<float>(10 * e + c);
            uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            buffer.push_back(bits);
        }
    for (const Case& c : cases) EXPECT_EQ(ColourAfterSSA(c.body, buffer), c.colour) << c.body;
}

// A program over l0 = (1, 2, 0.5, 3) and the colour it exports.
struct FlowCase {
    const char* body;
    std::array<float, 4> colour;
};

void ExpectFlowColours(const FlowCase* cases, size_t count) {
    const std::string literal = "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n";
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(ColourAfterSSA(literal + cases[i].body), cases[i].colour) << cases[i].body;
}

// A write of some components after a join keeps the others as the arms or
// the loop left them: it reads the value before it, so that value is live
// into the join and gets its phi there (it was taken for written first and
// the write kept the components from before the if or the loop).
TEST(SSASteps, APartialWriteAfterAJoinKeepsWhatTheWaysIntoItWrote) {
    const FlowCase cases[] = {
        // r0.x = (1 < 2) takes the then arm, r0.y = (2 < 1) the else arm.
        {"lt r0, l0, l0.yxzw\nmov r3, l0.xxxx\nif_logicalnz r0.x\nmov r3.xy__, l0.yyyy\nelse\n"
         "mov r3.xy__, l0.zzzz\nendif\nmov r3.__zw, l0.wwww\nmov o0, r3\n",
         {2, 2, 3, 3}},
        {"lt r0, l0, l0.yxzw\nmov r3, l0.xxxx\nif_logicalnz r0.y\nmov r3.xy__, l0.yyyy\nelse\n"
         "mov r3.xy__, l0.zzzz\nendif\nmov r3.__zw, l0.wwww\nmov o0, r3\n",
         {0.5f, 0.5f, 3, 3}},
        // Three rounds of r1 += l0 from 1 (r1.x 1, 2, 3); the last write of
        // r4.y is the second round's r1.x.
        {"mov r1, l0.xxxx\nmov r4, l0.zzzz\nwhileloop\nlt r3, r1, l0.wwww\nif_logicalz r3.x\nbreak\nendif\n"
         "mov r4._y__, r1.x\nadd r1, r1, l0\nendloop\nmov r4.x___, l0.w\nmov o0, r4\n",
         {3, 2, 0.5f, 0.5f}},
        // Nothing writes r4 before the loop: the header's phi still keeps
        // the y the second round wrote through the third round's write of x.
        {"mov r1, l0.xxxx\nwhileloop\nmov r4.x___, r1.x\nlt r3, r1, l0.wwww\nif_logicalz r3.x\nbreak\nendif\n"
         "mov r4._y__, r1.z\nadd r1, r1, l0\nendloop\nmov r4.__zw, l0.wwww\nmov o0, r4\n",
         {3, 1.5f, 3, 3}},
    };
    ExpectFlowColours(cases, std::size(cases));
}

// The IL temporary `number`'s value in the expanded program.
VRegInfo* TemporaryValue(SCCFG& cfg, int32_t number) {
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock())
            if (VRegInfo* v = i->GetDstCount() > 0 ? ssa::DstValue(i, 0) : nullptr)
                if (v->RegType() == 0 && v->RegNum() == number) return v;
    return nullptr;
}

// Marks the IL temporary `number`'s value as the translator marks the values
// its joins merge, in a compile on the front-end path.
void MarkMerged(SCCFG& cfg, int32_t number) {
    VRegInfo* value = TemporaryValue(cfg, number);
    ASSERT_NE(value, nullptr);
    value->MarkUnwrittenHoldNothing();
    cfg.compiler->Control()->modeFlags |= kModeFrontEnd;
}

// A value whose components no write writes hold nothing (what the
// translator's joins merge) keeps, at a write of fewer, only the ones some
// write writes from the value before: the others are undefined on every
// path and read the one value nothing writes, so nothing carries them
// round a loop. A component another write writes still flows round the
// loop through a write of the rest.
TEST(SSASteps, AWriteKeepsOnlyTheComponentsSomeWriteWrites) {
    // r4.y is written in front of the loop and in its second round, r4.x in
    // every round: three rounds leave r4.xy = (3, 2).
    const std::string body = "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
                             "mov r1, l0.xxxx\nmov r4._y__, l0.z\nwhileloop\nmov r4.x___, r1.x\n"
                             "lt r3, r1, l0.wwww\nif_logicalz r3.x\nbreak\nendif\nmov r4._y__, r1.x\n"
                             "add r1, r1, l0\nendloop\nmov o0, r4.xyxy\n";
    const std::array<float, 4> expected = {3, 2, 3, 2};
    EXPECT_EQ(ColourAfterSSA(body), expected);
    bool marked = false;
    EXPECT_EQ(ColourAfterSSA(body, {},
                             [&](SCCFG& cfg) {
                                 MarkMerged(cfg, 4);
                                 marked = true;
                             }),
              expected);
    EXPECT_TRUE(marked);
    // The listing after the split with r4 marked; `undefinedIsZero` sets
    // the option under which reads of what nothing wrote take zero.
    const auto split = [&](bool undefinedIsZero) {
        StageRun run(PixelProgram("dcl_output_generic o0\n" + body));
        std::string listing;
        EXPECT_EQ(run.Run([&](Compiler& c) {
            if (undefinedIsZero) c.SetOption(21);
            MarkMerged(*c.MachineCFG(), 4);
            c.SplitVectorDefs();
            listing = DumpIR(*c.MachineCFG());
        }),
                  0);
        return listing;
    };
    // The combines after r4's writes: with x and y written, z and w read the
    // one undefined dword at the entry (op325), never r4's own.
    const std::string listing = split(false);
    for (const char* combine : {"  t4 = op824 %13:0.zzzz\n  %0:4.xyzw = op307 %0:4.xxxx, t4, t5, t5\n",
                                "  t6 = op824 %0:1.xxxx\n  %0:4.xyzw = op307 t6, %0:4.yyyy, t5, t5\n",
                                "  t11 = op824 %0:1.xxxx\n  %0:4.xyzw = op307 %0:4.xxxx, t11, t5, t5\n"})
        EXPECT_NE(listing.find(combine), std::string::npos) << combine << listing;
    EXPECT_NE(listing.find("  t5 = op325\nB1:"), std::string::npos) << listing;
    // Where reads of what nothing wrote take zero, those components are
    // zero, as the renaming gives r4's own unwritten ones.
    const std::string zero = split(true);
    EXPECT_NE(zero.find("  %0:4.xyzw = op307 %0:4.xxxx, t4, #0x0, #0x0\n"), std::string::npos) << zero;
    EXPECT_EQ(zero.find("op325"), std::string::npos) << zero;
}

// The four-dword and one-dword vector phis after the SSA steps, with r4
// marked or not.
std::pair<uint32_t, uint32_t> VectorPhisAfterSSA(const std::string& body, bool marked, bool undefinedIsZero) {
    StageRun run(PixelProgram("dcl_output_generic o0\n" + body));
    std::pair<uint32_t, uint32_t> phis{};
    EXPECT_EQ(run.Run([&](Compiler& c) {
        if (undefinedIsZero) c.SetOption(21);
        if (marked) MarkMerged(*c.MachineCFG(), 4);
        c.BuildSSA();
        for (SCBlock* b = c.MachineCFG()->FirstBlock(); b != nullptr; b = b->NextBlock())
            for (SCInst* i = b->FirstInst(); i != nullptr && i->IsPhi(); i = i->NextInBlock())
                if (i->GetDst(0)->kind == OPERAND_VECTOR_TEMP) {
                    if (i->GetDst(0)->size == 16) ++phis.first;
                    if (i->GetDst(0)->size == 4) ++phis.second;
                }
    }),
              0);
    return phis;
}

// A merged value's phis, which read one another round the loop, carry
// only the components some way into them defines: one dword phi each,
// where four-dword phis carried the undefined ones too. A component
// written only ahead of the loop still flows through it; a value all of
// whose components some write writes keeps its four-dword phis. Where
// reads of what nothing wrote take zero, the unwritten components are that
// zero at every way in, and are read as zero, not carried.
TEST(SSASteps, MergedValuePhisCarryOnlyTheComponentsSomeWayDefines) {
    struct Case {
        const char* what;
        const char* body;
        std::array<float, 4> colour;
        // r4's four-dword phis the split leaves, and its one-dword phis
        // per four-dword phi it split.
        bool split;
        uint32_t partsPerPhi;
        bool undefinedIsZero;
    };
    const std::string loop = "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
                             "mov r1, l0.xxxx\n";
    const std::string rounds = "lt r3, r1, l0.wwww\nif_logicalz r3.x\nbreak\nendif\n";
    const std::string x = loop + "mov r4._y__, l0.z\nwhileloop\nmov r4.x___, r1.x\n" + rounds +
                          "mov r4._y__, r1.x\nadd r1, r1, l0\nendloop\nmov o0, r4.xyxy\n";
    const std::string z = loop + "mov r4.__z_, l0.w\nwhileloop\nmov r4.x___, r1.x\n" + rounds +
                          "add r1, r1, l0\nendloop\nmov o0, r4.xzxz\n";
    const std::string whole = loop + "mov r4, l0.z\nwhileloop\nmov r4.x___, r1.x\n" + rounds +
                              "mov r4.__zw, r1.xxxx\nadd r1, r1, l0\nendloop\nmov o0, r4.xzyw\n";
    const std::string zero = loop + "mov r4._y__, l0.z\nwhileloop\nmov r4.x___, r1.x\n" + rounds +
                             "mov r4._y__, r1.x\nadd r1, r1, l0\nendloop\nmov o0, r4\n";
    const Case cases[] = {
        {"x and y written round the loop", x.c_str(), {3, 2, 3, 2}, true, 2, false},
        {"z written ahead of the loop only", z.c_str(), {3, 3, 3, 3}, true, 2, false},
        {"every component written", whole.c_str(), {3, 2, 0.5f, 2}, false, 0, false},
        {"unwritten read as zero", zero.c_str(), {3, 2, 0, 0}, true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ColourAfterSSA(c.body, {},
                                 [&](SCCFG& cfg) {
                                     if (c.undefinedIsZero) static_cast<Compiler*>(cfg.compiler)->SetOption(21);
                                     MarkMerged(cfg, 4);
                                 }),
                  c.colour);
        const auto [wide, dwords] = VectorPhisAfterSSA(c.body, false, c.undefinedIsZero);
        const auto [wideLeft, dwordsAfter] = VectorPhisAfterSSA(c.body, true, c.undefinedIsZero);
        if (!c.split) {
            EXPECT_EQ(wideLeft, wide);
            EXPECT_EQ(dwordsAfter, dwords);
            continue;
        }
        ASSERT_LT(wideLeft, wide);
        EXPECT_EQ(dwordsAfter - dwords, c.partsPerPhi * (wide - wideLeft));
    }
}

// An output written only in a taken arm of an if, or round a loop, is
// exported with the value written there: its register gets its phi at the
// join as a temporary does (the export read the value nothing wrote).
TEST(SSASteps, AnOutputWrittenInAnArmOrALoopIsExportedWithWhatWasWritten) {
    const FlowCase cases[] = {
        // r0.x = (1 < 2) takes the then arm.
        {"lt r0, l0, l0.yxzw\nif_logicalnz r0.x\nmov o0, l0.wzyx\nendif\n", {3, 0.5f, 2, 1}},
        {"lt r0, l0, l0.yxzw\nif_logicalnz r0.y\nmov o0, l0\nelse\nmov o0, l0.yyyy\nendif\n", {2, 2, 2, 2}},
        // Two rounds: the last writes r1 = 3.
        {"mov r1, l0.xxxx\nwhileloop\nlt r3, r1, l0.wwww\nif_logicalz r3.x\nbreak\nendif\nadd r1, r1, l0.xxxx\n"
         "mov o0, r1\nendloop\n",
         {3, 3, 3, 3}},
    };
    ExpectFlowColours(cases, std::size(cases));
}

// A write shape the splitting has no rule for ends the compile with 126
// naming it, never a half-split instruction.
// A loop nothing leaves: the blocks after it are reached by no path, so
// the dominator tree holds none of them; they are renamed all the same,
// their reads of values from elsewhere taking the default.
TEST(SSASteps, BlocksNoPathReachesAreRenamed) {
    EXPECT_EQ(AfterSSA("dcl_literal l0, 1, 2, 0, 0\nmov r0, l0.z\nwhileloop\niadd r0, r0, l0.x\nendloop\n"
                       "iadd r1, r0, r0\niadd r2, r1, r0\n"),
              "B0:\n  st0 = op307\n  s0 = op320\n  t18 = op307 #0x1, #0x2, #0x0, #0x0\n  t16 = op325\n"
              "  t17 = op307 t16, t16, t16, t16\nB1:\n  t3 = op824 t18[8:4]\n  t0 = op824 t18[8:4]\n"
              "  t1 = op824 t18[8:4]\n  t2 = op824 t18[8:4]\n  t19 = op307 t0, t1, t2, t3\nB3:\n"
              "  t20 = op311 t19, t21\nB4:\n  t7 = op543 t20[12:4], t18[0:4]\n  t4 = op543 t20[0:4], t18[0:4]\n"
              "  t5 = op543 t20[4:4], t18[0:4]\n  t6 = op543 t20[8:4], t18[0:4]\n  t21 = op307 t4, t5, t6, t7\n"
              "B5:\nB6:\n"
              // No path reaches from here on: r0 reads the default, r1 the
              // definition just before it in the same block.
              "B7:\n  t11 = op543 t17[0:4], t17[0:4]\n  t8 = op543 t17[0:4], t17[0:4]\n"
              "  t9 = op543 t17[0:4], t17[0:4]\n  t10 = op543 t17[0:4], t17[0:4]\n  t22 = op307 t8, t9, t10, t11\n"
              "  t15 = op543 t22[12:4], t17[0:4]\n  t12 = op543 t22[0:4], t17[0:4]\n"
              "  t13 = op543 t22[4:4], t17[0:4]\n  t14 = op543 t22[8:4], t17[0:4]\n  t23 = op307 t12, t13, t14, t15\n"
              "B2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n");
}

TEST(SSASteps, ShapesWithoutARuleAreRefused) {
    constexpr uint32_t kPackedAdd = 858;
    StageRun run(PixelProgram("mov r0, r1\n"));
    const int32_t code = run.Run([&](Compiler& c) {
        SCInst* move = c.MachineCFG()->MainFuncEntry()->NextBlock()->FirstInst();
        ASSERT_NE(move, nullptr);
        SCInst* packed = SCInst::Create(c, kPackedAdd);
        packed->SetDstValue(0, move->GetDstValue(0));
        *packed->GetDstRegNumRef(0) = 0x44447777; // x and y
        for (uint32_t i = 0; i < 4; ++i) packed->SetSrcImmed(i, 0x3c00);
        SCBlock::InsertAfter(move->block, move, packed);
        c.BuildSSA();
    });
    EXPECT_EQ(code, CompileSession::kErrorNotSupported);
    ASSERT_NE(run.compiler().LastRefusal(), nullptr);
    EXPECT_STREQ(run.compiler().LastRefusal(), "per-component split of a packed operation");
}

// A phi the renaming cannot fill leaves a value reference behind: the
// compile ends with an error, never reaching the back end with it. The
// leading phi has a slot no predecessor fills; the one after the block's
// first instruction is no phi any predecessor fills.
TEST(SSASteps, AnILRegisterLeftAfterRenamingEndsTheCompile) {
    constexpr uint32_t kPhi = 311;
    for (const bool leading : {true, false}) {
        StageRun run(PixelProgram("mov r0, r1\nmov r2, r0\n"));
        const int32_t code = run.Run([&](Compiler& c) {
            SCBlock* body = c.MachineCFG()->MainFuncEntry()->NextBlock();
            SCInst* move = body->FirstInst();
            ASSERT_NE(move, nullptr);
            ASSERT_EQ(body->PredecessorCount(), 1u);
            SCInst* phi = SCInst::Create(c, kPhi);
            phi->SetDstValue(0, move->GetDstValue(0));
            for (uint32_t p = 0; p < 2; ++p) phi->SetSrcValue(p, move->GetDstValue(0));
            if (leading)
                body->Prepend(phi);
            else
                SCBlock::InsertAfter(body, move, phi);
            c.BuildSSA();
        });
        EXPECT_EQ(code, CompileSession::kErrorGeneric) << (leading ? "leading phi" : "phi after an instruction");
    }
}

// Calls kept as calls (internal option 63): function 1 reads and writes r0,
// function 2 touches nothing.
const char* const kKeptCallsProgram =
    "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\nmov r0, l0\ncall 1\n"
    "call 2\nmov o0, r0\nendmain\nfunc 1\nadd r0, r0, r0\nret\nendfunc\nfunc 2\nret\nendfunc\nend\n";
constexpr uint32_t kKeepCalls = 63, kCallStack = 0;

const FuncRegion* KeptFunction(SCCFG& cfg, int32_t number) {
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
        if (!f->mainMarker && f->functionId == number) return f;
    return nullptr;
}

std::string Opcodes(const SCBlock* b) {
    std::string out;
    for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) out += " " + std::to_string(i->opcode);
    return out;
}

// What a subroutine reads on entry is defined there (295) and passed by
// its calls after the entry and a reserved slot; what it writes is read at
// its exit (317) and defined by its calls after the return address. The
// return address gets a pair of its own (298), the construct one argument
// and one result record. A function that touches nothing gains nothing.
TEST(SSASteps, KeptSubroutinesGetTheirInterfaceOnTheirCalls) {
    StageRun run(kKeptCallsProgram, 14, {kKeepCalls});
    const int32_t code = run.Run([&](Compiler& c) {
        SCCFG& cfg = *c.MachineCFG();
        const FuncRegion* one = KeptFunction(cfg, 1);
        const FuncRegion* two = KeptFunction(cfg, 2);
        ASSERT_NE(one, nullptr);
        ASSERT_NE(two, nullptr);
        ASSERT_EQ(one->callSites.Size(), 1u);
        ASSERT_EQ(two->callSites.Size(), 1u);
        EXPECT_TRUE(c.BuildSubroutineInterfaces());
        // Behind the interface, each entry's own literal (307).
        EXPECT_EQ(Opcodes(one->header), " 295 298 307");
        EXPECT_EQ(Opcodes(one->closing), " 317");
        EXPECT_EQ(Opcodes(two->header), " 307");
        EXPECT_EQ(Opcodes(two->closing), "");
        SCInst* inputs = one->header->FirstInst();
        SCInst* ret = inputs->NextInBlock();
        SCInst* results = one->closing->FirstInst();
        SCInst* call = one->callSites.At(0)->FirstInst();
        // r0 in and out, the same value on both sides of the call.
        ASSERT_EQ(inputs->GetDstCount(), 1u);
        EXPECT_EQ(inputs->SrcSlotCount(), 0u);
        VRegInfo* r0 = static_cast<VRegInfo*>(inputs->GetDstValue(0));
        ASSERT_NE(r0, nullptr);
        EXPECT_EQ(r0->RegType(), 0);
        EXPECT_EQ(r0->RegNum(), 0);
        ASSERT_EQ(results->SrcSlotCount(), 1u);
        EXPECT_EQ(results->GetSrcValue(0), r0);
        ASSERT_EQ(results->GetDstCount(), 1u);
        EXPECT_EQ(results->GetDst(0)->kind, OPERAND_NONE);
        ASSERT_EQ(call->SrcSlotCount(), 3u);
        EXPECT_EQ(call->GetSrcOperand(0)->kind, OPERAND_BLOCK_LABEL);
        EXPECT_EQ(call->GetSrcOperand(1), nullptr);
        EXPECT_EQ(call->GetSrcValue(2), r0);
        ASSERT_EQ(call->GetDstCount(), 2u);
        EXPECT_EQ(call->GetDst(0)->kind, OPERAND_SCALAR_TEMP);
        EXPECT_EQ(call->GetDstValue(1), r0);
        EXPECT_EQ(ret->GetDst(0)->kind, OPERAND_SCALAR_TEMP);
        EXPECT_EQ(ret->GetDst(0)->size, 8u);
        EXPECT_NE(ret->GetDst(0)->number, call->GetDst(0)->number);
        for (const SCInst* made : {inputs, ret, results}) EXPECT_TRUE(cfg.ContainsInst(made));
        ASSERT_NE(one->construct, nullptr);
        ASSERT_EQ(one->construct->FirstListSize(), 1u);
        ASSERT_EQ(one->construct->SecondListSize(), 1u);
        EXPECT_EQ(one->construct->FirstListAt(0).bytes, 16u);
        EXPECT_EQ(one->construct->SecondListAt(0).bytes, 16u);
        EXPECT_EQ(one->construct->FirstListAt(0).word0, 1u);
        EXPECT_EQ(one->construct->FirstListAt(0).word1, 1u);
        EXPECT_TRUE(one->construct->hasReturnAddress);
        EXPECT_EQ(one->construct->returnAddress.bytes, 8u);
        EXPECT_EQ(two->construct, nullptr);
        SCInst* bare = two->callSites.At(0)->FirstInst();
        EXPECT_EQ(bare->SrcSlotCount(), 1u);
        EXPECT_EQ(bare->GetDstCount(), 1u);
        // The main program's liveness, computed last, sees the call's read
        // of r0: the value is live into the call block.
        const auto* data = static_cast<const ssa::SCBlockSSAPhaseData*>(one->callSites.At(0)->passData);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->liveIn.Test(static_cast<uint32_t>(r0->Id())));
    });
    EXPECT_EQ(code, 0);
}

// Callees are done before their callers: function 1 only calls function
// 2, which doubles r0, and so passes r0 in and out itself; the whole graph
// is in SSA form after renaming.
TEST(SSASteps, ACallersInterfaceHoldsWhatItsCalleesPass) {
    const std::string program =
        "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\nmov r0, l0\ncall 1\n"
        "mov o0, r0\nendmain\nfunc 1\ncall 2\nret\nendfunc\nfunc 2\nadd r0, r0, r0\nret\nendfunc\nend\n";
    StageRun run(program, 14, {kKeepCalls});
    const int32_t code = run.Run([&](Compiler& c) {
        SCCFG& cfg = *c.MachineCFG();
        const FuncRegion* one = KeptFunction(cfg, 1);
        const FuncRegion* two = KeptFunction(cfg, 2);
        ASSERT_NE(one, nullptr);
        ASSERT_NE(two, nullptr);
        EXPECT_TRUE(c.BuildSubroutineInterfaces());
        for (const FuncRegion* f : {one, two}) {
            EXPECT_EQ(Opcodes(f->header), " 295 298 307") << f->functionId;
            EXPECT_EQ(Opcodes(f->closing), " 317") << f->functionId;
            ASSERT_EQ(f->callSites.Size(), 1u);
            SCInst* call = f->callSites.At(0)->FirstInst();
            EXPECT_EQ(call->SrcSlotCount(), 3u) << f->functionId;
            EXPECT_EQ(call->GetDstCount(), 2u) << f->functionId;
        }
        c.PlacePhis();
        c.MergePairedPartialDefs();
        c.SplitVectorDefs();
    });
    EXPECT_EQ(code, 0);
    StageRun whole(program, 14, {kKeepCalls});
    EXPECT_EQ(whole.Run([&](Compiler& c) {
        c.BuildSSA();
        EXPECT_EQ(CheckSSA(*c.MachineCFG()), "") << DumpIR(*c.MachineCFG());
    }),
              0);
}

// A loop nothing leaves in one function, with kept calls: the blocks after
// it are renamed however the other functions' blocks came out, whether
// the unreached code is in a subroutine or in the main program that calls
// one reached whole.
TEST(SSASteps, BlocksNoPathReachesAreRenamedInEachFunction) {
    const struct {
        const char* where;
        const char* main;
        const char* function;
    } cases[] = {
        {"subroutine", "mov r0, l0\ncall 1\nmov o0, r0\n",
         "mov r1, l0\nwhileloop\nadd r1, r1, r1\nendloop\nadd r0, r1, r0\nret\n"},
        {"main", "mov r0, l0\ncall 1\nwhileloop\nadd r0, r0, r0\nendloop\nadd r1, r0, r0\nmov o0, r1\n",
         "add r0, r0, r0\nret\n"},
    };
    for (const auto& k : cases) {
        const std::string program =
            std::string("il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\n") + k.main +
            "endmain\nfunc 1\n" + k.function + "endfunc\nend\n";
        StageRun run(program, 14, {kKeepCalls});
        uint32_t unreached = 0;
        const int32_t code = run.Run([&](Compiler& c) {
            SCCFG& cfg = *c.MachineCFG();
            const FuncRegion* one = KeptFunction(cfg, 1);
            ASSERT_NE(one, nullptr) << k.where;
            c.BuildSSA();
            EXPECT_EQ(CheckSSA(cfg), "") << k.where << DumpIR(cfg);
            for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
                if (!Reached(cfg, b) && b != one->header && b->FirstInst() != nullptr &&
                    one->HoldsBlock(b) == (std::strcmp(k.where, "subroutine") == 0))
                    ++unreached;
        });
        EXPECT_EQ(code, 0) << k.where << " " << (run.compiler().LastRefusal() ? run.compiler().LastRefusal() : "");
        EXPECT_GT(unreached, 0u) << k.where;
    }
}

// Through renaming the call is a plain definition and use: the graph is in
// SSA form, the value after the call the call's own result. Each function
// is called from one place, which the back end's calling convention takes.
TEST(SSASteps, KeptCallsAreInSSAFormAndPassToTheBackEnd) {
    StageRun run(kKeptCallsProgram, 14, {kKeepCalls});
    std::string listing;
    const int32_t code = run.Run([&](Compiler& c) {
        c.BuildSSA();
        listing = DumpIR(*c.MachineCFG());
        EXPECT_EQ(CheckSSA(*c.MachineCFG()), "") << listing;
        c.RefuseKeptCalls();
    });
    // Main: the call reads r0 (t15, whole) and defines it again (t17),
    // which the colour reads; function 2's call is unchanged.
    EXPECT_EQ(listing, "B0:\n  st0 = op307\n  s0 = op320\n  t14 = op307 #0x3f800000, #0x0, #0x0, #0x3f800000\n"
                       "  t12 = op325\n  t13 = op307 t12, t12, t12, t12\nB1:\n  t3 = op824 t14[12:4]\n"
                       "  t0 = op824 t14[0:4]\n  t1 = op824 t14[4:4]\n  t2 = op824 t14[8:4]\n"
                       "  t15 = op307 t0, t1, t2, t3\nB3:\n  t16 = op307 t15[0:4], t15[4:4], t15[8:4], t15[12:4]\n"
                       "  st1, t17 = op271 B5, _, t16\nB4:\nB8:\n  st2 = op271 B10\nB9:\n  t7 = op824 t17[12:4]\n"
                       "  t4 = op824 t17[0:4]\n  t5 = op824 t17[4:4]\n  t6 = op824 t17[8:4]\n"
                       "  t18 = op307 t4, t5, t6, t7\nB2:\n  k17:0 = op277 t18[0:4], t18[4:4], t18[8:4], t18[12:4]\n"
                       // Function 1: its entry defines r0 (t21), the return
                       // address and its own literal (t22), its exit reads
                       // the sum (t24, whole).
                       "B5:\n  t21 = op295\n  st3 = op298\n  t22 = op307 #0x3f800000, #0x0, #0x0, #0x3f800000\n"
                       "  t19 = op325\n  t20 = op307 t19, t19, t19, t19\nB6:\n"
                       "  t11 = op540 t21[12:4], t21[12:4]\n  t8 = op540 t21[0:4], t21[0:4]\n"
                       "  t9 = op540 t21[4:4], t21[4:4]\n  t10 = op540 t21[8:4], t21[8:4]\n"
                       "  t23 = op307 t8, t9, t10, t11\nB7:\n  t24 = op307 t23[0:4], t23[4:4], t23[8:4], t23[12:4]\n"
                       "  k0:0 = op317 t24\nB10:\n  t27 = op307 #0x3f800000, #0x0, #0x0, #0x3f800000\n"
                       "  t25 = op325\n  t26 = op307 t25, t25, t25, t25\nB11:\nB12:\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(run.compiler().LastRefusal(), nullptr);
}

// Every call after a body's first calls a copy of its own: function 1,
// called twice, gets a copy (the second call's target), whose call of
// function 2 makes function 2 a copy too; every function then has one
// call site and the graph stays in SSA form. A body calling itself is
// refused without a call stack; with one, a call of it from outside gets a
// copy whose call of itself calls the copy, and a cycle of two bodies
// entered at both gets a copy of the pair.
TEST(SSASteps, SharedBodiesAreCopiedPerCall) {
    const std::string program =
        "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\nmov r0, l0\ncall 1\n"
        "call 1\nmov o0, r0\nendmain\nfunc 1\nadd r0, r0, r0\ncall 2\nret\nendfunc\nfunc 2\n"
        "add r0, r0, l0\nret\nendfunc\nend\n";
    StageRun run(program, 14, {kKeepCalls});
    const int32_t code = run.Run([&](Compiler& c) {
        c.BuildSSA();
        c.CopySharedSubroutines();
        SCCFG& cfg = *c.MachineCFG();
        std::string ids;
        for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f)) {
            if (f->mainMarker) continue;
            ids += std::to_string(f->functionId) + " ";
            ASSERT_EQ(f->callSites.Size(), 1u) << f->functionId;
            SCInst* call = f->callSites.At(0)->LastInst();
            ASSERT_NE(call, nullptr);
            EXPECT_EQ(call->opcode, 271u);
            EXPECT_EQ(call->GetSrcOperand(0)->Block(), f->header) << f->functionId;
            ASSERT_NE(f->construct, nullptr);
        }
        EXPECT_EQ(ids, "1 2 1 2 ");
        EXPECT_EQ(CheckSSA(cfg), "") << DumpIR(cfg);
        c.RefuseKeptCalls();
    });
    EXPECT_EQ(code, 0);
    StageRun recursive("il_ps_2_0\ndcl_output_generic o0\nmov r0, r1\ncall 1\nmov o0, r0\nendmain\nfunc 1\n"
                       "call 1\nret\nendfunc\nend\n",
                       14, {kKeepCalls});
    EXPECT_EQ(recursive.Run([&](Compiler& c) {
        c.BuildSSA();
        c.CopySharedSubroutines();
    }),
              CompileSession::kErrorNotSupported);
    ASSERT_NE(recursive.compiler().LastRefusal(), nullptr);
    EXPECT_STREQ(recursive.compiler().LastRefusal(), "recursive subroutine calls need a call stack");
    StageRun stacked("il_ps_2_0\ndcl_output_generic o0\nmov r0, r1\ncall 1\ncall 1\nmov o0, r0\nendmain\nfunc 1\n"
                     "call 1\nret\nendfunc\nend\n",
                     14, {kKeepCalls, kCallStack});
    EXPECT_EQ(stacked.Run([&](Compiler& c) {
        c.BuildSSA();
        c.CopySharedSubroutines();
        SCCFG& cfg = *c.MachineCFG();
        uint32_t bodies = 0;
        for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f)) {
            if (f->mainMarker) continue;
            ++bodies;
            // One call from the main program, one from the body itself.
            ASSERT_EQ(f->callSites.Size(), 2u);
            for (uint32_t s = 0; s < 2; ++s)
                EXPECT_EQ(f->callSites.At(s)->LastInst()->GetSrcOperand(0)->Block(), f->header);
            EXPECT_TRUE(f->HoldsBlock(f->callSites.At(0)) || f->HoldsBlock(f->callSites.At(1)));
        }
        EXPECT_EQ(bodies, 2u);
        EXPECT_EQ(CheckSSA(cfg), "") << DumpIR(cfg);
        c.RefuseKeptCalls();
    }),
              0)
        << (stacked.compiler().LastRefusal() ? stacked.compiler().LastRefusal() : "");
    // Two bodies calling each other, entered at each from the main
    // program: the second call enters a copy of both, so each body has one
    // call from the main program or none, and one from the other body of
    // its own pair.
    StageRun entered("il_ps_2_0\ndcl_output_generic o0\nmov r0, r1\ncall 1\ncall 2\nmov o0, r0\nendmain\n"
                     "func 1\ncall 2\nret\nendfunc\nfunc 2\ncall 1\nret\nendfunc\nend\n",
                     14, {kKeepCalls, kCallStack});
    EXPECT_EQ(entered.Run([&](Compiler& c) {
        c.BuildSSA();
        c.CopySharedSubroutines();
        SCCFG& cfg = *c.MachineCFG();
        std::string shape;
        for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f)) {
            if (f->mainMarker) continue;
            uint32_t fromMain = 0;
            for (uint32_t s = 0; s < f->callSites.Size(); ++s) {
                SCBlock* site = f->callSites.At(s);
                EXPECT_EQ(site->LastInst()->GetSrcOperand(0)->Block(), f->header) << f->functionId;
                bool inBody = false;
                for (FuncRegion* g = cfg.FirstFunction(); g != nullptr; g = cfg.NextFunction(g))
                    if (!g->mainMarker && g != f && g->HoldsBlock(site)) {
                        inBody = true;
                        // The caller of a body is the other body of its pair,
                        // which the body calls back.
                        bool back = false;
                        for (uint32_t t = 0; t < g->callSites.Size(); ++t) back |= f->HoldsBlock(g->callSites.At(t));
                        EXPECT_TRUE(back) << f->functionId;
                    }
                fromMain += inBody ? 0 : 1;
            }
            shape += std::to_string(f->functionId) + ":" + std::to_string(fromMain) + "+" +
                     std::to_string(f->callSites.Size() - fromMain) + " ";
        }
        EXPECT_EQ(shape, "1:1+1 2:0+1 1:0+1 2:1+1 ");
        EXPECT_EQ(CheckSSA(cfg), "") << DumpIR(cfg);
        c.RefuseKeptCalls();
    }),
              0)
        << (entered.compiler().LastRefusal() ? entered.compiler().LastRefusal() : "");
}

// A body the convention cannot take is refused right after SSA form: one
// called from two places (its registers would need saving at one of them),
// and two bodies that only call each other (a stack).
TEST(SSASteps, KeptCallsTheConventionCannotTakeAreRefused) {
    const std::string head = "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\n"
                             "mov r0, l0\n";
    const struct {
        const char* what;
        std::string program;
        const char* refusal;
    } cases[] = {
        {"two calls of one body",
         head + "call 1\ncall 1\nmov o0, r0\nendmain\nfunc 1\nadd r0, r0, r0\nret\nendfunc\nend\n",
         "subroutine calls from several places"},
        {"a body calling itself", head + "call 1\nmov o0, r0\nendmain\nfunc 1\ncall 1\nret\nendfunc\nend\n",
         "recursive subroutine calls need a call stack"},
        {"two bodies calling each other only",
         head + "call 3\nmov o0, r0\nendmain\nfunc 1\ncall 2\nret\nendfunc\nfunc 2\ncall 1\nret\nendfunc\n"
                "func 3\nadd r0, r0, r0\nret\nendfunc\nend\n",
         "recursive subroutine calls need a call stack"},
    };
    for (const auto& c : cases) {
        StageRun run(c.program, 14, {kKeepCalls});
        const int32_t code = run.Run([&](Compiler& compiler) {
            compiler.BuildSSA();
            compiler.RefuseKeptCalls();
        });
        EXPECT_EQ(code, CompileSession::kErrorNotSupported) << c.what;
        ASSERT_NE(run.compiler().LastRefusal(), nullptr) << c.what;
        EXPECT_STREQ(run.compiler().LastRefusal(), c.refusal) << c.what;
    }
}

} // namespace
} // namespace sc
