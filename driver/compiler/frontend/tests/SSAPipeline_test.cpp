#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

constexpr int32_t kTypeR = 0;

// The phis of the graph as "block kind:register number" in list order,
// each with its source count, e.g. "IF_FOOTER:r0/2".
std::string DescribePhis(CFG* cfg) {
    std::string out;
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            if (inst->Opcode() != IrPhi) continue;
            const VRegInfo* reg = inst->GetDstValue();
            if (!out.empty()) out += ' ';
            out += std::string(block->KindName()) + ":" + (reg->RegType() == kTypeR ? "r" : "t") +
                   std::to_string(reg->RegNum()) + "/" + std::to_string(inst->OperandCount());
        }
    return out;
}

// Every phi is a definition of its register and each of its sources a use;
// it stands before the block's other instructions, with one source per
// predecessor.
void ExpectPhisWellFormed(CFG* cfg) {
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block)) {
        bool pastPhis = false;
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            if (inst->Opcode() != IrPhi) {
                pastPhis = true;
                continue;
            }
            EXPECT_FALSE(pastPhis) << block->KindName();
            EXPECT_EQ(static_cast<uint32_t>(inst->OperandCount()), block->PredecessorCount()) << block->KindName();
            VRegInfo* reg = inst->GetDstValue();
            ASSERT_NE(reg, nullptr);
            EXPECT_TRUE(reg->HasUse(inst));
            ArenaVector<IRInst*> defs(cfg->GetCompiler()->EnsureArena(CompileSession::kArenaScratch));
            reg->CopyDefinitions(&defs);
            bool found = false;
            for (IRInst* def : defs) found |= def == inst;
            EXPECT_TRUE(found);
            EXPECT_NE(block->Flags() & Block::kFlagPhisInserted, 0u);
        }
    }
}

// The value form holds: every linked source reads a live definition that
// dominates it.
void ExpectValueForm(CFG* cfg, const char* what) {
    const char* fault = "";
    EXPECT_TRUE(cfg->ValuesLinked()) << what;
    EXPECT_TRUE(cfg->VerifyValueForm(&fault)) << what << ": " << fault;
}

// Phis go exactly where definitions of one register meet: the join of an
// if whose arm redefines it, a loop header for a register its body
// redefines; none for a register defined once, or (with liveness) for a
// temporary nothing reads after the join.
TEST(SSAPipeline, PhisAtTheJoinsOfEachRegistersDefinitions) {
    struct Case {
        const char* what;
        bool liveness;
        const char* body;
        const char* phis;
    };
    const Case cases[] = {
        {"straight line", false, "mov r0, v0\nadd r0, r0, l0\nmov o0, r0\n", ""},
        {"redefined in the then arm", false,
         "mov r0, v0\nmov r1, l0\nif_logicalnz r0.x\nadd r0, r0, l0\nendif\nmov o0, r0\n", "IF_FOOTER:r0/2"},
        {"both arms", false, "mov r0, v0\nif_logicalnz r0.x\nadd r1, r0, l0\nelse\nmax r1, r0, l0\nendif\nmov o0, r1\n",
         "IF_FOOTER:r1/2"},
        {"dead after the join, without liveness", false,
         "mov r0, v0\nmov r2, v0\nif_logicalnz r0.x\nadd r2, r0, l0\nmov o0, r2\nendif\nmov o0, r0\n",
         "IF_FOOTER:r2/2"},
        {"dead after the join, with liveness", true,
         "mov r0, v0\nmov r2, v0\nif_logicalnz r0.x\nadd r2, r0, l0\nmov o0, r2\nendif\nmov o0, r0\n", ""},
        // r1 is written before it is read in every iteration: only r0, which
        // the body carries round, needs a phi at the loop's head.
        {"loop, with liveness", true,
         "mov r0, v0\nwhileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\nadd r0, r0, l0\nendloop\nmov o0, r0\n",
         "LOOP_HEADER:r0/2"},
        {"live after the join, with liveness", true,
         "mov r0, v0\nif_logicalnz r0.x\nadd r0, r0, l0\nendif\nmov o0, r0\n", "IF_FOOTER:r0/2"},
        // r1.x is written each iteration, its other components kept from
        // the one before: the write meets itself at the loop's head, though
        // nothing in front of the loop writes r1.
        {"partial write round a loop, with liveness", true,
         "mov r0, v0\nwhileloop\nbreakc_relop(ge) r0.x, v0.y\nmov r1.x___, v0.y\nadd r0, r0, r1\nendloop\n"
         "mov o0, r0\n",
         "LOOP_HEADER:r1/2 LOOP_HEADER:r0/2"},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(LinearPixelProgram(c.body)), 0) << c.what;
        if (c.liveness)
            h.compiler()->SetOption(76);
        else
            h.compiler()->ClearOption(76);
        const int32_t code = h.compiler()->RunGuarded([&] {
            if (c.liveness) h.cfg()->ComputeLiveness();
            h.cfg()->RunSSAPipeline();
        });
        ASSERT_EQ(code, 0) << c.what;
        // The output register o0 is written in several places too, through
        // the compiler's temporary that stands for it; only the program's
        // temporaries are compared here.
        std::string phis = DescribePhis(h.cfg());
        std::string temps;
        for (size_t at = 0; at < phis.size();) {
            size_t end = phis.find(' ', at);
            if (end == std::string::npos) end = phis.size();
            const std::string entry = phis.substr(at, end - at);
            if (entry.find(":r") != std::string::npos && entry.find(":r-") == std::string::npos)
                temps += (temps.empty() ? "" : " ") + entry;
            at = end + 1;
        }
        EXPECT_EQ(temps, c.phis) << c.what << " (all phis: " << phis << ")";
        ExpectPhisWellFormed(h.cfg());
        const char* fault = "";
        EXPECT_TRUE(h.cfg()->Verify(true, &fault)) << c.what << ": " << fault;
        // The exit and every block that dominates it run on every path.
        for (Block* b = h.cfg()->ExitBlock(); b; b = b->ImmediateDominator()) {
            EXPECT_NE(b->Flags() & Block::kFlagAlwaysExecuted, 0u) << c.what;
            if (b == h.cfg()->EntryBlock()) break;
        }
    }
}

// The flag a dynamic return lowers to is cleared in front of the if that
// holds the return and set in its arm: the two writes meet at the if's
// join, so the test that guards the rest of the function reads what the
// join merges. With the clear alone reaching it, the test was a known
// branch and the rest of the function ran on every lane.
TEST(SSAPipeline, AReturnsFlagMeetsAtTheJoinOfItsIf) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage("il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                           "dcl_literal l0, 0x3F000000, 0x3F800000, 0x00000000, 0x40000000\n"
                           "mov r1, l0\ncall 4\nmov o0, r1\nendmain\n"
                           "func 4\nif_logicalnz v0.x\nret_dyn\nendif\nadd r1, r1, v0\nret\nendfunc\nend\n"),
              0);
    auto ifHeaders = [&] {
        int count = 0;
        for (Block* block = h.cfg()->FirstBlock(); block; block = h.cfg()->NextBlock(block))
            count += block->IsIfHeader() ? 1 : 0;
        return count;
    };
    // The return's if and the guard around the rest of the function.
    EXPECT_EQ(ifHeaders(), 2);
    h.compiler()->ClearOption(76);
    bool linked = false;
    ASSERT_EQ(h.compiler()->RunGuarded([&] { linked = h.cfg()->RunSSAPipeline(); }), 0);
    EXPECT_TRUE(linked);
    EXPECT_EQ(ifHeaders(), 2);
    int guardsOnMerges = 0;
    for (Block* block = h.cfg()->FirstBlock(); block; block = h.cfg()->NextBlock(block)) {
        const IRInst* test = block->IsIfHeader() ? block->Condition() : nullptr;
        const IRInst* def = test ? test->GetOperandDef(1) : nullptr;
        guardsOnMerges += def && def->Opcode() == IrPhi ? 1 : 0;
    }
    EXPECT_EQ(guardsOnMerges, 1);
    ExpectValueForm(h.cfg(), "a return's flag");
}

std::string ClassOf(const IRInst* inst) { return inst && inst->Info() ? inst->Info()->ClassName() + 2 : "-"; }

// The temporaries' value links: every instruction that reads or writes a
// temporary, as its class with, in brackets, the classes of the
// definitions its temporary sources read ("-" for none) and, after a bar,
// its extra last source's.
std::string DescribeLinks(CFG* cfg) {
    std::string out;
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            std::string sources;
            bool temps = inst->GetDstValue() && inst->GetDstValue()->RegType() == kTypeR;
            const bool extra = (inst->Flags() & IRInst::kFlagExtraLastSource) != 0;
            const int32_t plain = inst->OperandCount() - (extra ? 1 : 0);
            for (int32_t i = 1; i <= plain; ++i) {
                const Operand* source = inst->GetOperand(i);
                if (!source || !source->vreg || source->vreg->RegType() != kTypeR) continue;
                temps = true;
                sources += (sources.empty() ? "" : ",") + ClassOf(source->def);
            }
            if (extra) sources += "|" + ClassOf(inst->GetOperandDef(inst->OperandCount()));
            if (!temps) continue;
            if (!out.empty()) out += ' ';
            out += ClassOf(inst) + "(" + sources + ")";
        }
    return out;
}

// Each read of a temporary is linked to the definition that reaches it: the
// one before it in its block, a phi where definitions meet, the one a
// dominating block leaves; each phi source to the definition its
// predecessor leaves, and a partial write to the definition it completes.
TEST(SSAPipeline, SourcesReadTheDefinitionsThatReachThem) {
    struct Case {
        const char* what;
        const char* body;
        const char* links;
    };
    const Case cases[] = {
        {"straight line", "mov r0, v0\nadd r0, r0, l0\nmov o0, r0\n",
         "MovFloat() AddFloat(MovFloat) MovFloat(AddFloat) ExportFloat(MovFloat)"},
        {"then arm redefines", "mov r0, v0\nif_logicalnz r0.x\nadd r0, r0, l0\nendif\nmov o0, r0\n",
         "MovFloat() Cmp1D(MovFloat) AddFloat(MovFloat) Phi(MovFloat,AddFloat) MovFloat(Phi) ExportFloat(MovFloat)"},
        {"partial write", "mov r0, v0\nmov r0._y__, l0.x\nmov o0, r0\n",
         "MovFloat() MovFloat(|MovFloat) MovFloat(MovFloat) ExportFloat(MovFloat)"},
        {"loop body redefines",
         "mov r0, v0\nwhileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\nadd r0, r0, l0\nendloop\nmov o0, r0\n",
         // Without liveness r1 gets a phi at the header too; on the way in
         // it reads the default value made in the entry block (a move that
         // completes an undefined value).
         "Undefined() MovFloat(|Undefined) MovFloat() Phi(MovFloat,SetGTDx10) Phi(MovFloat,AddFloat) SetGTDx10(Phi) "
         "Cmp1D(SetGTDx10) AddFloat(Phi) MovFloat(Phi) ExportFloat(MovFloat)"},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(LinearPixelProgram(c.body)), 0) << c.what;
        h.compiler()->ClearOption(76);
        bool linked = false;
        ASSERT_EQ(h.compiler()->RunGuarded([&] { linked = h.cfg()->RunSSAPipeline(); }), 0) << c.what;
        EXPECT_TRUE(linked) << c.what;
        EXPECT_EQ(DescribeLinks(h.cfg()), c.links) << c.what;
        ExpectValueForm(h.cfg(), c.what);
    }
}

// The dead-instruction sweep follows the value links: after the value form
// it keeps every definition a kept output reads, through phis and partial
// writes, and drops only what nothing reads (the product in r3).
TEST(SSAPipeline, DeadSweepKeepsWhatTheKeptOutputsRead) {
    const char* body = "mov r0, v0\nmul r3, v0, l0\nmov r0._y__, l0.x\nif_logicalnz r0.x\nadd r0, r0, l0\nendif\n"
                       "mov o0, r0\n";
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(LinearPixelProgram(body)), 0);
    h.compiler()->ClearOption(76);
    ASSERT_EQ(h.compiler()->RunGuarded([&] {
        ASSERT_TRUE(h.cfg()->RunSSAPipeline());
        // The colour's export is the root the sweep keeps: it is marked as
        // it is made.
        IRInst* colour = h.cfg()->Export(CFG::kColourExport);
        ASSERT_NE(colour, nullptr);
        EXPECT_TRUE(h.cfg()->IsMarked(colour));
        h.cfg()->RemoveDeadInstructions();
    }),
              0);
    EXPECT_EQ(DescribeLinks(h.cfg()), "MovFloat() MovFloat(|MovFloat) Cmp1D(MovFloat) AddFloat(MovFloat) "
                                      "Phi(MovFloat,AddFloat) MovFloat(Phi) ExportFloat(MovFloat)");
}

// A call in the IL is inlined by the expansion, and its body's values link
// like any other. A graph that keeps a subroutine is not linked yet (values
// do not cross calls): it says so and leaves every source unlinked.
TEST(SSAPipeline, SubroutinesAreInlinedOrLeftUnlinked) {
    const std::string text = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                             "dcl_literal l0, 0x3F000000, 0x3F800000, 0x00000000, 0x40000000\n"
                             "mov r0, v0\ncall 5\nmov o0, r0\nendmain\nfunc 5\nadd r0, r0, l0\nret\nendfunc\nend\n";
    for (bool keepSubroutine : {false, true}) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(text), 0);
        if (keepSubroutine) {
            CFG* cfg = h.cfg();
            Block* subr = Block::CreateSubrEntry(cfg, h.compiler(), 7);
            Block* subrExit = Block::CreateSubrExit(cfg, h.compiler(), subr);
            // Subroutines stand before the exit block, which stays last.
            cfg->InsertBlockBefore(cfg->ExitBlock(), subr);
            cfg->InsertBlockAfter(subr, subrExit);
            subr->AddSuccessor(subrExit);
        }
        bool linked = !keepSubroutine;
        ASSERT_EQ(h.compiler()->RunGuarded([&] { linked = h.cfg()->RunSSAPipeline(); }), 0);
        EXPECT_EQ(linked, !keepSubroutine);
        EXPECT_EQ(DescribeLinks(h.cfg()),
                  keepSubroutine ? "MovFloat() AddFloat(-) MovFloat(-) ExportFloat(-)"
                                 : "MovFloat() AddFloat(MovFloat) MovFloat(AddFloat) ExportFloat(MovFloat)");
    }
}

// Under option 65 a plain copy goes during the walk and what read the
// copy reads the copied value, also through a copy of a copy, and a copy
// of part of a register nothing defined before; a partial copy over an
// earlier value, a swizzled or negated copy stays, as does every copy
// without the option. The move into the output is a whole copy into the
// value the output exports, so it goes as well.
// A phi left with one value on every way goes after the walk.
TEST(SSAPipeline, WholeCopiesArePropagated) {
    struct Case {
        const char* what;
        bool option;
        const char* body;
        const char* links;
        int32_t propagated;
    };
    const char* chain = "add r0, v0, l0\nmov r1, r0\nmov r2, r1\nmul r3, r2, r2\nmov o0, r3\n";
    const Case cases[] = {
        {"copy of a copy", true, chain, "AddFloat() MulFloat(AddFloat,AddFloat) ExportFloat(MulFloat)", 3},
        {"without the option", false, chain,
         "AddFloat() MovFloat(AddFloat) MovFloat(MovFloat) MulFloat(MovFloat,MovFloat) MovFloat(MulFloat) "
         "ExportFloat(MovFloat)",
         0},
        // Nothing defined r1 before: the copy of x goes too.
        {"partial first copy", true, "add r0, v0, l0\nmov r1.x___, r0\nmov o0, r1\n",
         "AddFloat() ExportFloat(AddFloat)", 2},
        // The copy of x keeps y, z and w of the sum before it.
        {"partial copy over a value", true, "add r0, v0, l0\nmul r1, r0, l0\nmov r1.x___, r0\nmov o0, r1\n",
         "AddFloat() MulFloat(AddFloat) MovFloat(AddFloat|MulFloat) ExportFloat(MovFloat)", 1},
        {"swizzled copy", true, "add r0, v0, l0\nmov r1, r0.yxzw\nmov o0, r1\n",
         "AddFloat() MovFloat(AddFloat) ExportFloat(MovFloat)", 1},
        {"negated copy", true, "add r0, v0, l0\nmov r1, r0_neg(xyzw)\nmov o0, r1\n",
         "AddFloat() MovFloat(AddFloat) ExportFloat(MovFloat)", 1},
        // The input's copy goes too: the input's load is its value.
        {"copy joined at an if", true, "add r0, v0, l0\nmov r1, v0\nif_logicalnz r0.x\nmov r1, r0\nendif\nmov o0, r1\n",
         "AddFloat() Cmp1D(AddFloat) Phi(LoadInterp,AddFloat) ExportFloat(Phi)", 3},
        // Both ways into the join carry the sum: the phi goes too.
        {"same value on both ways", true,
         "add r0, v0, l0\nmov r1, r0\nif_logicalnz r0.x\nmov r1, r0\nendif\nmov o0, r1\n",
         "AddFloat() Cmp1D(AddFloat) ExportFloat(AddFloat)", 3},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(LinearPixelProgram(c.body)), 0) << c.what;
        ASSERT_EQ(h.RunValueNumbering(c.option), 0) << c.what;
        EXPECT_EQ(DescribeLinks(h.cfg()), c.links) << c.what;
        EXPECT_EQ(h.cfg()->CopiesPropagated(), c.propagated) << c.what;
        ExpectValueForm(h.cfg(), c.what);
        EXPECT_EQ(h.cfg()->PhisRemoved(), std::string(c.what) == "same value on both ways" ? 1 : 0) << c.what;
    }
}

// An instruction computing what a dominating one computed goes and its
// readers read the earlier value: the same opcode over the same values,
// swizzles and modifiers, writing the whole register. A different swizzle,
// a redefined source, a partial write or a computation in an arm that does
// not dominate the asking block keeps both.
TEST(SSAPipeline, EqualValuesAreNumberedOnce) {
    struct Case {
        const char* what;
        const char* body;
        const char* links; // null: not compared
        int32_t merged;
    };
    const Case cases[] = {
        {"repeated sum", "add r0, v0, l0\nadd r1, v0, l0\nmul r2, r0, r1\nmov o0, r2\n",
         "AddFloat() MulFloat(AddFloat,AddFloat) MovFloat(MulFloat) ExportFloat(MovFloat)", 1},
        {"of a repeated sum",
         "add r0, v0, l0\nadd r1, v0, l0\nmul r2, r0, l0\nmul r3, r1, l0\nadd r4, r2, r3\nmov o0, r4\n",
         "AddFloat() MulFloat(AddFloat) AddFloat(MulFloat,MulFloat) MovFloat(AddFloat) ExportFloat(MovFloat)", 2},
        {"sources exchanged", "add r0, v0, l0\nadd r1, l0, v0\nmul r2, r0, r1\nmov o0, r2\n",
         "AddFloat() MulFloat(AddFloat,AddFloat) MovFloat(MulFloat) ExportFloat(MovFloat)", 1},
        {"sources exchanged, not commutative", "sub r0, v0, l0\nsub r1, l0, v0\nmul r2, r0, r1\nmov o0, r2\n", nullptr,
         0},
        {"another swizzle", "add r0, v0, l0\nadd r1, v0, l0.yxzw\nmul r2, r0, r1\nmov o0, r2\n",
         "AddFloat() AddFloat() MulFloat(AddFloat,AddFloat) MovFloat(MulFloat) ExportFloat(MovFloat)", 0},
        {"a negated source", "add r0, v0, l0\nadd r1, v0, l0_neg(xyzw)\nmul r2, r0, r1\nmov o0, r2\n",
         "AddFloat() AddFloat() MulFloat(AddFloat,AddFloat) MovFloat(MulFloat) ExportFloat(MovFloat)", 0},
        {"a redefined source", "mov r0, v0\nadd r1, r0, l0\nmov r0, l0\nadd r2, r0, l0\nmul r3, r1, r2\nmov o0, r3\n",
         "MovFloat() AddFloat(MovFloat) MovFloat() AddFloat(MovFloat) MulFloat(AddFloat,AddFloat) MovFloat(MulFloat) "
         "ExportFloat(MovFloat)",
         0},
        {"partial writes", "add r1.x___, v0, l0\nadd r2.x___, v0, l0\nmul r3, r1, r2\nmov o0, r3\n",
         "AddFloat() AddFloat() MulFloat(AddFloat,AddFloat) MovFloat(MulFloat) ExportFloat(MovFloat)", 0},
        {"before the if, again in its arm",
         "add r0, v0, l0\nif_logicalnz r0.x\nadd r1, v0, l0\nmul r0, r1, l0\nendif\nmov o0, r0\n",
         // Without liveness r1 meets its default value at the join.
         "Undefined() MovFloat(|Undefined) AddFloat() Cmp1D(AddFloat) MulFloat(AddFloat) Phi(MovFloat,AddFloat) "
         "Phi(AddFloat,MulFloat) MovFloat(Phi) ExportFloat(MovFloat)",
         1},
        {"in the arm, again after the if",
         "mov r0, v0\nif_logicalnz r0.x\nmul r0, v0, l0\nendif\nmul r1, v0, l0\nadd r2, r0, r1\nmov o0, r2\n",
         "MovFloat() Cmp1D(MovFloat) MulFloat() Phi(MovFloat,MulFloat) MulFloat() AddFloat(Phi,MulFloat) "
         "MovFloat(AddFloat) ExportFloat(MovFloat)",
         0},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(LinearPixelProgram(c.body)), 0) << c.what;
        h.compiler()->ClearOption(76);
        h.compiler()->ClearOption(65);
        ASSERT_EQ(h.compiler()->RunGuarded([&] { ASSERT_TRUE(h.cfg()->RunSSAPipeline()); }), 0) << c.what;
        if (c.links) EXPECT_EQ(DescribeLinks(h.cfg()), c.links) << c.what;
        EXPECT_EQ(h.cfg()->ValuesMerged(), c.merged) << c.what;
        ExpectValueForm(h.cfg(), c.what);
    }
}

// An if whose test reads a literal, directly or through plain moves, runs
// one arm: the other goes with its blocks, the join keeps no phi, and
// readers after the if read what the arm that stays computed. Tests of
// computed values, and negated literals, decide nothing.
TEST(SSAPipeline, IfsOnLiteralsKeepTheArmThatRuns) {
    struct Case {
        const char* what;
        const char* body;
        const char* links; // null: not compared
        int32_t decided;
    };
    const Case cases[] = {
        {"set literal, no else", "mov r0, v0\nif_logicalnz l0.y\nadd r0, r0, l0\nendif\nmov o0, r0\n",
         "MovFloat() AddFloat(MovFloat) MovFloat(AddFloat) ExportFloat(MovFloat)", 1},
        {"zero literal, no else", "mov r0, v0\nif_logicalnz l0.z\nadd r0, r0, l0\nendif\nmov o0, r0\n",
         "MovFloat() MovFloat(MovFloat) ExportFloat(MovFloat)", 1},
        {"zero literal, both arms",
         "mov r0, v0\nif_logicalnz l0.z\nadd r1, r0, l0\nelse\nmax r1, r0, l0\nendif\nmov o0, r1\n",
         "MovFloat() MaxFloat(MovFloat) MovFloat(MaxFloat) ExportFloat(MovFloat)", 1},
        {"through a move, zero test",
         "mov r0, v0\nmov r2, l0.zzzz\nif_logicalz r2.x\nadd r0, r0, l0\nendif\nmov o0, r0\n",
         "MovFloat() MovFloat() AddFloat(MovFloat) MovFloat(AddFloat) ExportFloat(MovFloat)", 1},
        // The inner if lies in the arm that goes; the outer keeps its else.
        {"nested in the arm that goes",
         "mov r0, v0\nif_logicalnz l0.z\nif_logicalnz l0.y\nadd r0, r0, l0\nendif\nelse\nmax r0, r0, l0\nendif\n"
         "mov o0, r0\n",
         "MovFloat() MaxFloat(MovFloat) MovFloat(MaxFloat) ExportFloat(MovFloat)", 2},
        // Both decided, the inner one kept: its value reaches the outer join.
        {"nested in the arm that runs",
         "mov r0, v0\nif_logicalnz l0.y\nif_logicalnz l0.y\nadd r0, r0, l0\nendif\nelse\nmax r0, r0, l0\nendif\n"
         "mov o0, r0\n",
         "MovFloat() AddFloat(MovFloat) MovFloat(AddFloat) ExportFloat(MovFloat)", 2},
        {"in a loop",
         "mov r0, v0\nwhileloop\nbreak_logicalnz l0.y\nif_logicalnz l0.z\nadd r0, r0, l0\nendif\nendloop\n"
         "mov o0, r0\n",
         nullptr, 2},
        {"a computed test", "mov r0, v0\nif_logicalnz r0.x\nadd r0, r0, l0\nendif\nmov o0, r0\n",
         "MovFloat() Cmp1D(MovFloat) AddFloat(MovFloat) Phi(MovFloat,AddFloat) MovFloat(Phi) ExportFloat(MovFloat)", 0},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(LinearPixelProgram(c.body)), 0) << c.what;
        h.compiler()->ClearOption(76);
        h.compiler()->ClearOption(65);
        int32_t decided = -1;
        ASSERT_EQ(h.compiler()->RunGuarded([&] {
            ASSERT_TRUE(h.cfg()->RunSSAPipeline());
            decided = h.cfg()->DecideConstantBranches();
        }),
                  0)
            << c.what;
        if (c.links) EXPECT_EQ(DescribeLinks(h.cfg()), c.links) << c.what;
        const bool ifLeft = h.Describe().find("IF_HEADER") != std::string::npos;
        EXPECT_EQ(ifLeft, c.decided == 0) << c.what << ": " << h.Describe();
        EXPECT_EQ(h.cfg()->BranchesDecided(), c.decided) << c.what;
        EXPECT_EQ(decided, 0) << c.what << ": a second run finds nothing left to decide";
        const char* fault = "";
        EXPECT_TRUE(h.cfg()->Verify(true, &fault)) << c.what << ": " << fault;
        ExpectPhisWellFormed(h.cfg());
        ExpectValueForm(h.cfg(), c.what);
    }
}

// The value-form check finds a source linked to a definition in an arm
// that does not dominate it, and one read before its definition.
TEST(SSAPipeline, TheValueFormCheckFindsLinksThatDoNotDominate) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(LinearPixelProgram("mov r0, v0\nif_logicalnz r0.x\nmul r0, v0, l0\nendif\nadd r1, r0, l0\n"
                                              "mov o0, r1\n")),
              0);
    h.compiler()->ClearOption(76);
    ASSERT_EQ(h.compiler()->RunGuarded([&] { ASSERT_TRUE(h.cfg()->RunSSAPipeline()); }), 0);
    ExpectValueForm(h.cfg(), "as built");
    IRInst *inArm = nullptr, *after = nullptr, *first = nullptr;
    for (Block* block = h.cfg()->FirstBlock(); block; block = h.cfg()->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            if (inst->Opcode() == IrMulFloat) inArm = inst;
            if (inst->Opcode() == IrAddFloat) after = inst;
            if (inst->Opcode() == IrMovFloat && !first) first = inst;
        }
    ASSERT_TRUE(inArm && after && first);
    const char* fault = "";
    after->AttachOperandValue(1, inArm, h.compiler());
    EXPECT_FALSE(h.cfg()->VerifyValueForm(&fault));
    EXPECT_STREQ(fault, "a source whose definition does not dominate it");
    after->AttachOperandValue(1, first, h.compiler());
    EXPECT_TRUE(h.cfg()->VerifyValueForm(&fault)) << fault;
    first->AttachOperandValue(1, first, h.compiler());
    EXPECT_FALSE(h.cfg()->VerifyValueForm(&fault));
    EXPECT_STREQ(fault, "a source read before its definition in one block");
    // A definition further down the reader's own block.
    first->AttachOperandValue(1, h.cfg()->EntryBlock()->FirstInstruction(), h.compiler());
    ASSERT_TRUE(h.cfg()->VerifyValueForm(&fault)) << fault;
    auto* later = static_cast<IRInst*>(after->next);
    ASSERT_TRUE(later && later != after->GetBlock()->ExitMarker() && later->HasDestination());
    after->AttachOperandValue(1, later, h.compiler());
    EXPECT_FALSE(h.cfg()->VerifyValueForm(&fault));
    EXPECT_STREQ(fault, "a source read before its definition in one block");
}

// A loop without a way out leaves what follows it unreached: the check
// passes over it, where it took the reads made there for links that do not
// dominate (a debug build then ended the compile with an internal error).
TEST(SSAPipeline, TheValueFormCheckPassesOverWhatNothingReaches) {
    FrontEndHarness h;
    // Without a colour of its own the stage gets the default export, whose
    // literal is linked where it is made: in the unreached exit block.
    ASSERT_EQ(h.BuildStage(LinearPixelProgram("mov r0, v0\nwhileloop\nadd r0, r0, l0\ncontinue\nendloop\n")), 0);
    bool linked = false;
    ASSERT_EQ(h.compiler()->RunGuarded([&] { linked = h.cfg()->RunSSAPipeline(); }), 0);
    ASSERT_TRUE(linked);
    const char* fault = "";
    EXPECT_TRUE(h.cfg()->VerifyValueForm(&fault)) << fault;
    EXPECT_EQ(h.cfg()->ExitBlock()->ImmediateDominator(), nullptr) << "the exit is unreached";
    // A planted fault in what runs is still found.
    IRInst* add = nullptr;
    IRInst* move = nullptr;
    for (Block* block = h.cfg()->FirstBlock(); block; block = h.cfg()->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            if (inst->Opcode() == IrAddFloat && !add && block->ImmediateDominator()) add = inst;
            if (inst->Opcode() == IrMovFloat && !move) move = inst;
        }
    ASSERT_TRUE(add && move);
    move->AttachOperandValue(1, add, h.compiler());
    EXPECT_FALSE(h.cfg()->VerifyValueForm(&fault));
}

// The walks after the phis are made take the blocks that start with phis,
// and the phis themselves, from the walk that made them only while no
// other phi exists: one made before (here at the if's join, of a register
// written once ahead of the if) still has its ways linked, and, both
// bringing the sum, goes like the ones the pipeline makes.
TEST(SSAPipeline, APhiMadeBeforeTheValueFormIsLinkedAndRemoved) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(LinearPixelProgram("add r0, v0, l0\nif_logicalnz r0.x\nmul r1, r0, l0\nendif\n"
                                              "mov o0, r0\n")),
              0);
    Block* join = nullptr;
    VRegInfo* sum = nullptr;
    for (Block* block = h.cfg()->FirstBlock(); block; block = h.cfg()->NextBlock(block)) {
        if (block->IsIfFooter() && !join) join = block;
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (inst->Opcode() == IrAddFloat && !sum) sum = inst->GetDstValue();
    }
    ASSERT_TRUE(join && sum);
    ASSERT_EQ(h.compiler()->RunGuarded([&] {
        IRInst* phi = IRInst::Create(IrPhi, h.compiler(), true);
        phi->SetOperandVReg(0, sum, h.compiler());
        phi->SetOperandSwizzle(0, IRInst::kWriteAll);
        phi->SetFlags2(IRInst::kFlag2Destination);
        const auto ways = static_cast<int32_t>(join->PredecessorCount());
        for (int32_t i = 1; i <= ways; ++i) {
            phi->SetOperandVReg(i, sum, h.compiler());
            phi->SetOperandSwizzle(i, IRInst::kIdentitySwizzle);
        }
        phi->SetOperandCount(ways);
        join->InsertAtStart(phi);
        h.cfg()->RegisterInstOperands(phi);
    }),
              0);
    // With liveness r1, read nowhere after the join, takes no phi there:
    // the join holds the one made before alone.
    h.compiler()->SetOption(76);
    h.compiler()->ClearOption(65);
    ASSERT_EQ(h.RunLivenessAndValueForm(), 0);
    EXPECT_EQ(h.cfg()->PhisRemoved(), 1);
    EXPECT_EQ(DescribePhis(h.cfg()), "");
    EXPECT_EQ(DescribeLinks(h.cfg()),
              "AddFloat() Cmp1D(AddFloat) MulFloat(AddFloat) MovFloat(AddFloat) ExportFloat(MovFloat)");
    ExpectValueForm(h.cfg(), "a phi made before");
}

} // namespace

// A decided if takes the arm that does not run away with its phis (here a
// loop's, of a register the loop only copies into itself): the same-value
// pass after it looks at the phis left, not at the list the insertion
// made.
TEST(SSAPipeline, PhisOfTheArmThatGoesAreNotCountedRemoved) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(LinearPixelProgram("mov r0, v0\nif_logicalnz l0.z\nwhileloop\nbreak_logicalnz v0.x\n"
                                              "mov r0, r0\nendloop\nendif\nmov o0, r0\n")),
              0);
    h.compiler()->ClearOption(76);
    h.compiler()->SetOption(65);
    ASSERT_EQ(h.compiler()->RunGuarded([&] { ASSERT_TRUE(h.cfg()->RunSSAPipeline()); }), 0);
    EXPECT_EQ(h.cfg()->BranchesDecided(), 1);
    EXPECT_EQ(h.cfg()->PhisRemoved(), 0);
    EXPECT_EQ(DescribePhis(h.cfg()), "");
    ExpectValueForm(h.cfg(), "the arm gone");
}
