#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr int32_t kTypeMem = 48;

// The stage graphs the geometry expansion makes have no final memory
// export: their chain ends with the program, and a cut that is its last
// message (nothing follows it, no loop repeats it) goes; an emit-then-cut
// there becomes an emit. A message after the cut, a loop around it or
// another stage leave the graph alone, and a second run finds nothing.
TEST(EmitChains, TheProgramsLastCutGoes) {
    struct Case {
        const char* name;
        const char* body;
        const char* before;
        const char* after; // null: the graph is left alone
    };
    const std::string entry = "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,MovFloat,MovFloat,MovFloat,MovFloat) ";
    const std::string oneVertex = entry + "SIMPLE(MovFloat,ExportRingYB,Emit,AddInt) EXIT";
    const std::string guarded = "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,LoadConst,LoadConst,MovFloat,MovFloat,"
                                "MovFloat,MovFloat) ";
    const std::string ifBefore = guarded +
                                 "SIMPLE IF_HEADER(Cmp1D) SIMPLE(MovFloat,ExportRingYB,Emit,SetGTUint,CndEInt,CndEInt,"
                                 "CndEInt,CndEInt,AddInt) IF_FOOTER SIMPLE(Cut) EXIT";
    const std::string ifAfter = guarded +
                                "SIMPLE IF_HEADER(Cmp1D) SIMPLE(MovFloat,ExportRingYB,Emit,SetGTUint,CndEInt,CndEInt,"
                                "CndEInt,CndEInt,AddInt) IF_FOOTER SIMPLE EXIT";
    const std::string cutBeforeEmit = entry + "SIMPLE(MovFloat,ExportRingYB,Cut,Emit,AddInt) EXIT";
    const std::string emitCutBeforeEmit = entry + "SIMPLE(MovFloat,ExportRingYB,EmitThenCut,AddInt,Emit,AddInt) EXIT";
    const std::string inLoop = guarded +
                               "SIMPLE LOOP_HEADER SIMPLE(MovFloat,ExportRingYB,Emit,SetGTUint,CndEInt,CndEInt,CndEInt,"
                               "CndEInt,AddInt,Cut) BREAK SIMPLE LOOP_FOOTER POST_LOOP_FOOTER SIMPLE EXIT";
    const std::string noMessage =
        "ENTRY(LoadConst,LoadConst,LoadConst,MovFloat,MovFloat,MovFloat,MovFloat) SIMPLE(MovFloat,ExportRingYB) EXIT";
    const std::string trailing = entry + "SIMPLE(MovFloat,ExportRingYB,Emit,AddInt,Cut) EXIT";
    const std::string twice = entry + "SIMPLE(MovFloat,ExportRingYB,Emit,AddInt,Cut,Cut) EXIT";
    const std::string emitCut = entry + "SIMPLE(MovFloat,ExportRingYB,EmitThenCut,AddInt) EXIT";
    const std::string emitCutCut = entry + "SIMPLE(MovFloat,ExportRingYB,EmitThenCut,AddInt,Cut) EXIT";
    const Case cases[] = {
        {"trailing cut", "mov o0, l0\nemit\ncut\n", trailing.c_str(), oneVertex.c_str()},
        {"two trailing cuts", "mov o0, l0\nemit\ncut\ncut\n", twice.c_str(), oneVertex.c_str()},
        {"cut only", "cut\n", "ENTRY(LoadConst,LoadConst,MovFloat,MovFloat,MovFloat,MovFloat) SIMPLE(Cut) EXIT",
         "ENTRY(LoadConst,LoadConst,MovFloat,MovFloat,MovFloat,MovFloat) SIMPLE EXIT"},
        {"emitcut at the end", "mov o0, l0\nemitcut\n", emitCut.c_str(), oneVertex.c_str()},
        {"cut after an emitcut", "mov o0, l0\nemitcut\ncut\n", emitCutCut.c_str(), oneVertex.c_str()},
        {"cut after an if", "if_logicalnz l0.y\nmov o0, l0\nemit\nendif\ncut\n", ifBefore.c_str(), ifAfter.c_str()},
        {"emit after the cut", "mov o0, l0\ncut\nemit\n", cutBeforeEmit.c_str(), nullptr},
        {"emitcut before an emit", "mov o0, l0\nemitcut\nemit\n", emitCutBeforeEmit.c_str(), nullptr},
        {"cut in a loop", "whileloop\nmov o0, l0\nemit\ncut\nbreak\nendloop\n", inLoop.c_str(), nullptr},
        {"no message", "mov o0, l0\n", noMessage.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(TriangleGeometryProgram(c.body)), 0) << c.name;
        EXPECT_EQ(h.Describe(), c.before) << c.name;
        bool changed = false;
        ASSERT_EQ(h.compiler()->RunGuarded([&] { changed = h.cfg()->OptimizeEmitChains(); }), 0) << c.name;
        EXPECT_EQ(changed, c.after != nullptr) << c.name;
        const std::string after = h.Describe();
        EXPECT_EQ(after, c.after ? c.after : c.before) << c.name;
        bool again = true;
        ASSERT_EQ(h.compiler()->RunGuarded([&] { again = h.cfg()->OptimizeEmitChains(); }), 0) << c.name;
        EXPECT_FALSE(again) << c.name;
        EXPECT_EQ(h.Describe(), after) << c.name;
        const char* fault = "";
        EXPECT_TRUE(h.cfg()->Verify(false, &fault)) << c.name << ": " << fault;
    }
    // A vertex stage has no stream chain.
    FrontEndHarness vertex;
    ASSERT_EQ(vertex.BuildStage("il_vs_2_0\ndcl_output_position o0\nmov o0, r0\nendmain\nend\n"), 0);
    const std::string before = vertex.Describe();
    bool changed = true;
    ASSERT_EQ(vertex.compiler()->RunGuarded([&] { changed = vertex.cfg()->OptimizeEmitChains(); }), 0);
    EXPECT_FALSE(changed);
    EXPECT_EQ(vertex.Describe(), before);
}

} // namespace

namespace {

// Where the graph has a final memory export (a marked export to MEM reading
// the chain through its first source), the chain ends there: a cut it reads
// goes and the export reads what the cut read, a chain of cuts one after the
// other; an emit-then-cut it reads becomes an emit. An export reading another
// link leaves the chain alone, and so does an export that is not marked (the
// program's own last cut then goes, as in the expansion's graphs, and what
// read it reads the link before it rather than a removed cut).
TEST(EmitChains, AFinalMemoryExportEndsTheChain) {
    constexpr int32_t kCut = 241;
    struct Case {
        const char* body;
        int cutsChained; // the export reads the last of this many cuts linked one to the next
        bool marked;
        bool changed;
        int32_t reads; // the opcode the export reads afterwards
        size_t cutsLeft;
    };
    const Case cases[] = {
        {"mov o0, l0\nemit\ncut\n", 1, true, true, IrExportRingYB, 0},
        {"mov o0, l0\nemit\ncut\ncut\n", 2, true, true, IrExportRingYB, 0},
        {"mov o0, l0\nemitcut\n", 0, true, true, IrEmit, 0},
        {"mov o0, l0\nemit\n", 0, true, false, IrEmit, 0},
        {"mov o0, l0\nemit\ncut\n", 0, true, false, IrEmit, 1},
        {"mov o0, l0\nemit\ncut\n", 1, false, true, IrExportRingYB, 0},
        // A cut the export reads straight out of a loop ends every
        // iteration's strip, not only the last: it stays, as does an
        // emit-then-cut there.
        {"whileloop\nmov o0, l0\nemit\ncut\nif_logicalnz l0.y\nbreak\nendif\nendloop\n", 1, true, false, kCut, 1},
        {"whileloop\nmov o0, l0\nemitcut\nif_logicalnz l0.y\nbreak\nendif\nendloop\n", 0, true, false, IrEmitThenCut,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.body) + (c.marked ? "" : " unmarked"));
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(TriangleGeometryProgram(c.body)), 0);
        ASSERT_EQ(h.RunValueNumbering(true), 0);
        std::vector<IRInst*> cuts = InstructionsOf(h.cfg(), kCut);
        std::vector<IRInst*> emits = InstructionsOf(h.cfg(), IrEmit);
        std::vector<IRInst*> both = InstructionsOf(h.cfg(), IrEmitThenCut);
        for (size_t i = 1; i < cuts.size() && static_cast<int>(i) < c.cutsChained; ++i)
            cuts[i]->AttachOperandValue(1, cuts[i - 1], h.compiler());
        IRInst* last = c.cutsChained > 0 ? cuts[static_cast<size_t>(c.cutsChained) - 1]
                       : !both.empty()   ? both.back()
                                         : emits.back();
        IRInst* exportInst = IRInst::Create(IrExportFloat, h.compiler(), false);
        exportInst->SetOperandVReg(0, h.cfg()->FindOrCreateVReg(kTypeMem, 0, 0), h.compiler());
        exportInst->SetOperandSwizzle(0, IRInst::kWriteAll);
        exportInst->SetFlags2(IRInst::kFlag2Destination);
        exportInst->AttachOperandValue(1, last, h.compiler());
        exportInst->SetOperandCount(1);
        h.cfg()->AppendInst(exportInst, h.cfg()->ExitBlock());
        if (c.marked) h.cfg()->MarkInst(exportInst);
        bool changed = !c.changed;
        ASSERT_EQ(h.compiler()->RunGuarded([&] { changed = h.cfg()->OptimizeEmitChains(); }), 0);
        EXPECT_EQ(changed, c.changed);
        ASSERT_NE(exportInst->GetOperandDef(1), nullptr);
        EXPECT_EQ(exportInst->GetOperandDef(1)->Opcode(), c.reads);
        EXPECT_EQ(InstructionsOf(h.cfg(), kCut).size(), c.cutsLeft);
        EXPECT_EQ(InstructionsOf(h.cfg(), IrEmitThenCut).empty(), c.reads != IrEmitThenCut);
    }
}

} // namespace

namespace {

// A cut the final export's chain drops may be read by more than the export:
// every live reader then reads the link before the cut, none the removed cut.
TEST(EmitChains, EveryReaderOfADroppedCutReadsTheLinkBeforeIt) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(TriangleGeometryProgram("mov o0, l0\nemit\ncut\n")), 0);
    ASSERT_EQ(h.RunValueNumbering(true), 0);
    const std::vector<IRInst*> cuts = InstructionsOf(h.cfg(), 241);
    ASSERT_EQ(cuts.size(), 1u);
    IRInst* link = cuts[0]->GetOperandDef(1);
    ASSERT_NE(link, nullptr);
    IRInst* readers[2] = {};
    for (int32_t number = 0; number < 2; ++number) {
        IRInst* reader = IRInst::Create(IrExportFloat, h.compiler(), false);
        reader->SetOperandVReg(0, h.cfg()->FindOrCreateVReg(kTypeMem, number, 0), h.compiler());
        reader->SetOperandSwizzle(0, IRInst::kWriteAll);
        reader->SetFlags2(IRInst::kFlag2Destination);
        reader->AttachOperandValue(1, cuts[0], h.compiler());
        reader->SetOperandCount(1);
        h.cfg()->AppendInst(reader, h.cfg()->ExitBlock());
        readers[number] = reader;
    }
    h.cfg()->MarkInst(readers[0]);
    bool changed = false;
    ASSERT_EQ(h.compiler()->RunGuarded([&] { changed = h.cfg()->OptimizeEmitChains(); }), 0);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(InstructionsOf(h.cfg(), 241).empty());
    for (IRInst* reader : readers) EXPECT_EQ(reader->GetOperandDef(1), link);
}

} // namespace
