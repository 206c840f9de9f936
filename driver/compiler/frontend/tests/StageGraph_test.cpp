#include "FrontEndHarness.h"

#include "support/BitVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace sc;

namespace {

// Each corpus program built into its stage graph on the front-end path, as
// a compile with option 178 off builds it: the finished graph after
// CFG::Build, or the refusal of what the expansion cannot read yet (126).
TEST(StageGraph, CorpusProgramsOnTheFrontEndPath) {
    struct Case {
        const char* name;
        int32_t code;
        const char* graph;
    };
    const Case cases[] = {
        {"cs_add", 0, "ENTRY SIMPLE(AddInt,LshlInt,MinUInt) EXIT"},
        {"cs_atomic_counter", 0,
         "ENTRY(LoadConst) SIMPLE(LshlInt,MovFloat,UavAtomic,Projection,MovFloat,UavStore,MovFloat,UavAtomic,MovFloat,"
         "MovFloat,UavCmpSt,Projection,MovFloat,UavStore) EXIT"},
        {"cs_raw_copy", 0, "ENTRY(LoadConst) SIMPLE(LshlInt,UavLoad,AddInt,UavStore) EXIT"},
        // The program's position is the one exported (a default position
        // took its place before, and the program's writes reached nothing).
        {"ds_domain", 0, "ENTRY SIMPLE(MulFloat,MulAddFloat,MulAddFloat,MovFloat) EXIT(ExportFloat)"},
        // Each output write is a ring export behind it; the stage's
        // finishing counts the emitted vertices after each emit.
        {"gs_passthrough", 0,
         "ENTRY(LoadConst,LoadConst,LoadConst,MovFloat,MovFloat,MovFloat,MovFloat) SIMPLE(FetchVertex,MovFloat,"
         "MovFloat,ExportRingYB,Emit,AddInt,FetchVertex,MovFloat,ExportRingYB,Emit,AddInt,FetchVertex,MovFloat,"
         "ExportRingYB,Emit,AddInt,Cut) EXIT"},
        // The control point's output: the layout values, its address and
        // its four data-share stores. The fork phase of three instances on
        // one thread: its set-up (two zero values and the patch's factor
        // base), then a loop of three rounds, its counter from 2 down, its
        // instance stepping by 1. At the end the fence that has the outputs
        // stored.
        {"hs_constant", 0,
         "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,LoadConst,LoadConst,LoadConst,LoadConst) "
         "SIMPLE(CbLoad,MulInt24,MulInt24,CbLoad,MovFloat,CbLoad,MovFloat,MovFloat,MovFloat,MovFloat,MulInt24,MulInt24,"
         "AddInt,CbLoad,MovFloat,AddInt,MovFloat,MulInt24,AddInt,AddInt,MovFloat,AddInt,LDSWrite,AddInt,LDSWrite,"
         "AddInt,LDSWrite,AddInt,LDSWrite,MovFloat,MovFloat,MulInt24,MovFloat,MovFloat) LOOP_HEADER SIMPLE(SetGTInt) "
         "IF_HEADER(Cmp1D) SIMPLE BREAK SIMPLE IF_FOOTER SIMPLE(MovFloat,AddInt,AddInt) LOOP_FOOTER POST_LOOP_FOOTER "
         "SIMPLE(Fence) EXIT"},
        {"ps_blend", 0,
         "ENTRY(LoadConst) SIMPLE(MulFloat,MulAddFloat) IF_HEADER(Cmp1D) SIMPLE(MaxFloat) SIMPLE(MinFloat) IF_FOOTER "
         "SIMPLE LOOP_HEADER SIMPLE BREAK SIMPLE LOOP_FOOTER POST_LOOP_FOOTER SIMPLE(FractFloat,AddFloat,MovFloat) "
         "EXIT(ExportFloat)"},
        // Colour to targets 0 and 3 and a depth: three writes of the exit's
        // way in, the colour and depth recorded (checked below).
        {"ps_depth_targets", 0,
         "ENTRY(LoadConst) SIMPLE(MulFloat,AddFloat,MovFloat,MovFloat,MovFloat) "
         "EXIT(ExportFloat,ExportFloat,ExportFloat)"},
        // A return from an if of an inlined body: the lanes that take it set
        // a flag, and the rest of the body runs under its test, up to the
        // block that ends the body.
        {"ps_facing", 0,
         "ENTRY(LoadConst,LoadConst,LoadInterp,LoadConst,MovFloat,MovFloat) SIMPLE(MovFloat,MovFloat) "
         "IF_HEADER(Cmp1D) SIMPLE(MovFloat) IF_FOOTER SIMPLE IF_HEADER(Cmp1D) SIMPLE(MulFloat) SIMPLE IF_FOOTER SIMPLE "
         "INLINE_FUNC_END SIMPLE(MovFloat,MovFloat,MovFloat) EXIT(MovFloat,MovFloat,ExportFloat,ExportFloat)"},
        {"ps_flow", 0,
         "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,MovFloat,MovFloat) SIMPLE(MovFloat,AddFloat) LOOP_HEADER "
         "SIMPLE(SetGE_Dx10) IF_HEADER(Cmp1D) SIMPLE BREAK SIMPLE IF_FOOTER SIMPLE(AddFloat) LOOP_FOOTER "
         "POST_LOOP_FOOTER SIMPLE(SetEInt) IF_HEADER(Cmp1D) SIMPLE(MovFloat) SIMPLE(SetEInt) IF_HEADER(Cmp1D) "
         "SIMPLE(MovFloat,MovFloat) SIMPLE(MovFloat) IF_FOOTER SIMPLE IF_FOOTER SIMPLE(MovFloat) IF_HEADER(Cmp1D) "
         "SIMPLE(MovFloat) IF_FOOTER SIMPLE IF_HEADER(Cmp1D) SIMPLE(AddFloat) SIMPLE IF_FOOTER SIMPLE INLINE_FUNC_END "
         "SIMPLE(MovFloat) EXIT(ExportFloat)"},
        // A break out of a case from inside an if sets a flag that the
        // case's arm clears; the rest of the case runs under its test.
        {"ps_loops", 0,
         "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,LoadConst,MovFloat,MovFloat) SIMPLE(MovFloat,F2Int) "
         "LOOP_HEADER "
         "SIMPLE(AddFloat,SetGTDx10) IF_HEADER(Cmp1D) SIMPLE(SetGTDx10) IF_HEADER(Cmp1D) SIMPLE(MulFloat) BREAK SIMPLE "
         "IF_FOOTER SIMPLE SIMPLE BREAK SIMPLE IF_FOOTER SIMPLE(SetEInt) IF_HEADER(Cmp1D) SIMPLE(MovFloat) "
         "IF_HEADER(Cmp1D) SIMPLE(MovFloat,MovFloat) IF_FOOTER SIMPLE IF_HEADER(Cmp1D) SIMPLE(AddFloat) SIMPLE "
         "IF_FOOTER SIMPLE SIMPLE(SetEInt) IF_HEADER(Cmp1D) SIMPLE CONTINUE SIMPLE SIMPLE(SetGTDx10,MovFloat) "
         "IF_HEADER(Cmp1D) SIMPLE CONTINUE SIMPLE IF_FOOTER SIMPLE IF_HEADER(Cmp1D) SIMPLE(MovFloat) SIMPLE(AddFloat) "
         "IF_FOOTER SIMPLE IF_FOOTER SIMPLE IF_FOOTER SIMPLE(AddFloat) LOOP_FOOTER POST_LOOP_FOOTER SIMPLE(MovFloat) "
         "EXIT(ExportFloat)"},
        // dp3_ieee: an IEEE product and two IEEE multiply-adds into x.
        {"ps_lighting", 0,
         "ENTRY(LoadConst) SIMPLE(MulIEEE,MulAddIEEE,MulAddIEEE,MovFloat,RecipSqrtClamp,MulFloat,MulFloat,MulAddFloat,"
         "MulAddFloat,MovFloat,MulAddFloat,MaxFloat,MovFloat) EXIT(ExportFloat)"},
        {"ps_literal_color", 0, "ENTRY(LoadConst) SIMPLE(AddFloat,MulFloat,MovFloat,MovFloat) EXIT(ExportFloat)"},
        {"ps_recipes", 0,
         "ENTRY(LoadConst,LoadConst,LoadConst) "
         "SIMPLE(MulFloat,MulAddFloat,MulAddFloat,MovFloat,AddFloat,MulAddFloat,MovFloat,MovFloat,MulFloat,MulAddFloat,"
         "RecipFF,SetGE_Dx10) IF_HEADER(Cmp1D) SIMPLE(LogClamp) SIMPLE(AddFloat) IF_FOOTER SIMPLE(SetEInt) "
         "IF_HEADER(Cmp1D) SIMPLE(SetGTInt) SIMPLE(MovFloat) IF_FOOTER SIMPLE(MovFloat,MovFloat) EXIT(ExportFloat)"},
        // Each sample copies its sources, loads the descriptors of its
        // resource and sampler (once per block) and writes its destination
        // whole; a level without an operand of its own moves into the
        // coordinates' w, and an array's slice is rounded.
        {"ps_gather", 0,
         "ENTRY(LoadConst,LoadConst,MemInit,MemInit) SIMPLE(MovFloat,CbLoad,CbLoad,Fetch4,MovFloat,MovFloat,CbLoad,"
         "Gather4_C_YB,MovFloat,MovFloat,MovFloat,Gather4_L,AddFloat,AddFloat) EXIT(ExportFloat)"},
        // resinfo: the size query at the copied level, its sizes and level
        // count as floats; the gather of integer texels moves half a texel
        // back by the reciprocal of level 0's size; the typed buffer's load
        // reads its element and descriptor.
        {"ps_resource_queries", 0,
         "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,MemInit,MemInit) SIMPLE(F2Int,MovFloat,GetResource,Int2F,"
         "Int2F,Int2F,Int2F,MovFloat,MovFloat,GetResource,Int2F,RecipIEEE,MulAddFloat,CbLoad,CbLoad,Fetch4,"
         "MovFloat,CbLoad,LdBuffer,MovFloat,AddInt,Int2F,AddFloat) EXIT(ExportFloat)"},
        // sampleinfo and bufinfo read descriptor fields; on this generation
        // a typed buffer's count is in bytes, divided by 12 or shifted by
        // the stride's lowest set bit.
        {"ps_sample_counts", 0,
         "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,LoadConst,LoadConst,MemInit,MemInit) SIMPLE(GetSampleInfo,"
         "MovFloat,MovFloat,GetBufferInfo,GetBufferInfo,DivU32,SubInt,FirstbitLowInt,LshrInt,CndEInt,MovFloat,F2Int,"
         "AddInt,MinUInt,MovFloat,CbLoad,FetchLoad,MovFloat,Cube,RecipIEEE,MulAddIEEE,MovFloat,RoundNearestEven,"
         "MulIEEE,AddFloat,CbLoad,CbLoad,FetchTextureMap,UInt2F,MulAddFloat) EXIT(ExportFloat)"},
        // A cube's coordinates are addressed by face before its sample.
        {"ps_sample", 0,
         "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,MemInit,MemInit) SIMPLE(MovFloat,CbLoad,CbLoad,"
         "FetchTextureMap,MovFloat,MovFloat,Cube,RecipIEEE,MulAddIEEE,MovFloat,MovFloat,CbLoad,CbLoad,SampleL,"
         "MovFloat,MovFloat,CbLoad,SampleC_YB,MulFloat,AddFloat) EXIT(ExportFloat)"},
        {"ps_sample_gradients", 0,
         "ENTRY(LoadConst,LoadConst,LoadConst,MemInit,MemInit) SIMPLE(MovFloat,MovFloat,MovFloat,CbLoad,CbLoad,"
         "SampleG,MovFloat,MovFloat,MovFloat,MovFloat,RoundNearestEven,CbLoad,SampleCG_YB,MovFloat,CbLoad,FetchLoad,"
         "AddFloat,AddFloat) EXIT(ExportFloat)"},
        {"ps_sample_implicit", 0,
         "ENTRY(LoadConst,LoadConst,MemInit,MemInit) SIMPLE(MovFloat,CbLoad,CbLoad,FetchTextureMap,MovFloat,MovFloat,"
         "CbLoad,SampleC_YB,AddFloat) EXIT(ExportFloat)"},
        {"ps_sample_level", 0,
         "ENTRY(LoadConst,LoadConst,MemInit,MemInit) SIMPLE(MovFloat,MovFloat,MovFloat,CbLoad,CbLoad,SampleL,MovFloat,"
         "MovFloat,RoundNearestEven,CbLoad,CbLoad,SampleCLZ_YB,MovFloat,FetchLoad,MulAddFloat,MovFloat) "
         "EXIT(ExportFloat)"},
        {"ps_shade", 0,
         "ENTRY(LoadConst) SIMPLE(MulFloat) IF_HEADER(Cmp1D) SIMPLE(AddFloat) SIMPLE(MaxFloat) IF_FOOTER "
         "SIMPLE(MovFloat) EXIT(ExportFloat)"},
        // The declared position and parameter are exported; no default
        // position is made.
        {"vs_literal_position", 0,
         "ENTRY(LoadConst) SIMPLE(MulFloat,MovFloat,MovFloat,MulFloat,MulAddFloat,MulAddFloat,MovFloat,RecipIEEE) "
         "EXIT(ExportFloat,ExportFloat)"},
        {"vs_passthrough", 0, "ENTRY SIMPLE(MovFloat,MovFloat,MulAddFloat) EXIT(ExportFloat,ExportFloat)"},
        // An element of a constant buffer is loaded once for each dp4 that
        // reads it, at the index register's x plus the offset.
        {"vs_skinning", 0,
         "ENTRY(LoadConst,LoadConst,LoadConst,MemInit) SIMPLE(F2Int,MovFloat,CbLoad,MulFloat,MulAddFloat,"
         "MulAddFloat,MulAddFloat,MovFloat,AddInt,CbLoad,MulFloat,MulAddFloat,MulAddFloat,MulAddFloat,MovFloat,AddInt,"
         "CbLoad,MulFloat,MulAddFloat,MulAddFloat,MulAddFloat,MovFloat,AddInt,CbLoad,MulFloat,MulAddFloat,MulAddFloat,"
         "MulAddFloat,MovFloat,MovFloat,FractFloat) EXIT(ExportFloat,ExportFloat)"},
        {"vs_transform", 0,
         "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,MemInit) SIMPLE(CbLoad,MulFloat,MulAddFloat,"
         "MulAddFloat,MulAddFloat,MovFloat,CbLoad,MulFloat,MulAddFloat,MulAddFloat,MulAddFloat,MovFloat,CbLoad,"
         "MulFloat,"
         "MulAddFloat,MulAddFloat,MulAddFloat,MovFloat,CbLoad,MulFloat,MulAddFloat,MulAddFloat,MulAddFloat,MovFloat,"
         "MovFloat,MovFloat) EXIT(ExportFloat,ExportFloat)"},
    };
    for (const Case& c : cases) {
        std::ifstream in(std::string(IL_CORPUS_DIR) + "/" + c.name + ".il");
        std::stringstream text;
        text << in.rdbuf();
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(text.str()), c.code) << c.name;
        if (c.code != 0) continue;
        EXPECT_EQ(h.Describe(), c.graph) << c.name;
        const char* fault = "";
        EXPECT_TRUE(h.cfg()->Verify(true, &fault)) << c.name << ": " << fault;
        // Pixel and vertex programs that write their colour or position
        // keep them as their export records, and get no default.
        const bool pixel = c.name[0] == 'p';
        if (pixel) EXPECT_NE(h.cfg()->Export(CFG::kColourExport), nullptr) << c.name;
        if (c.name[0] == 'v') EXPECT_NE(h.cfg()->Export(CFG::kPositionExport), nullptr) << c.name;
        if (std::string(c.name) == "ps_depth_targets") {
            const IRInst* depth = h.cfg()->Export(CFG::kDepthExport);
            ASSERT_NE(depth, nullptr);
            EXPECT_EQ(depth->GetOperand(0)->regType, 8) << "EZ";
            EXPECT_EQ(depth->GetOperand(0)->component, 0x44444477u);
            EXPECT_EQ(h.cfg()->Export(CFG::kColourExport)->GetOperand(0)->regNum, 0);
        }
        // The build's working words: 32 clear scratch bits, and no interface
        // or V number noted (the expansion notes none yet).
        ASSERT_NE(h.cfg()->TempBits(), nullptr) << c.name;
        EXPECT_EQ(h.cfg()->TempBits()->BitCount(), 32u) << c.name;
        EXPECT_EQ(h.cfg()->TempBits()->FindFirstSet(), -1) << c.name;
        EXPECT_TRUE(h.cfg()->InterfaceRange().Empty() && h.cfg()->InterfaceRange().low == 99999) << c.name;
        EXPECT_TRUE(h.cfg()->VRange().Empty() && h.cfg()->VRange().low == 99999) << c.name;
    }
}

namespace {

// The conversions between floats and integers and the multiply-adds that
// keep IEEE rules are front-end instructions of their own: one source per
// conversion, three per multiply-add, each keeping its IL destination.
TEST(StageGraph, ConversionsAndIEEEMultiplyAddsBuildOnTheFrontEndPath) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(LinearPixelProgram("ftoi r0, v0\nftou r1, v0\nitof r2, r0\nutof r3, r1\n"
                                              "fma r4, r2, r3, v0\nmad_ieee r5, r4, r2, l0\nmov o0, r5\n")),
              0);
    EXPECT_EQ(h.Describe(),
              "ENTRY(LoadConst) SIMPLE(F2Int,F2UInt,Int2F,UInt2F,FMA,MulAddIEEE,MovFloat) EXIT(ExportFloat)");
    Block* body = h.cfg()->EntryBlock()->GetSuccessor(0);
    ASSERT_NE(body, nullptr);
    const uint32_t sources[] = {1, 1, 1, 1, 3, 3, 1};
    uint32_t i = 0;
    for (IRInst* inst = body->FirstInstruction(); inst && inst != body->ExitMarker();
         inst = static_cast<IRInst*>(inst->next), ++i) {
        ASSERT_LT(i, std::size(sources));
        EXPECT_EQ(inst->Info()->GetOperandCount(inst), static_cast<int32_t>(sources[i])) << i;
        EXPECT_TRUE(inst->HasDestination()) << i;
    }
    EXPECT_EQ(i, std::size(sources));
    const char* fault = "";
    EXPECT_TRUE(h.cfg()->Verify(true, &fault)) << fault;
}

} // namespace

// A loop over an integer constant leaves at its header once the count runs
// out, breaks or not: the header leads through an exit block of its own to
// the post-loop footer, so what follows the loop is reached and reads the
// loop's values.
TEST(StageGraph, ACountedLoopLeavesAtItsHeader) {
    struct Case {
        const char* what;
        const char* body;
    };
    const Case cases[] = {
        {"no break", "def i0, 3, 1, 2, 0\nmov r1, l0.yyyy\nloop i0\nadd r1, r1, l0\nendloop\nmov o0, r1\n"},
        {"a break on a flag",
         "def i0, 3, 1, 2, 0\nmov r1, l0.yyyy\nloop i0\nadd r1, r1, l0\nbreak_logicalnz v0.x\nendloop\n"
         "mov o0, r1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(LinearPixelProgram(c.body)), 0);
        Block* header = nullptr;
        for (Block* block = h.cfg()->FirstBlock(); block; block = h.cfg()->NextBlock(block))
            if (block->IsLoopHeader()) header = block;
        ASSERT_NE(header, nullptr);
        ASSERT_FALSE(header->IsWhile());
        // Its control reads the constant's words the program defines.
        EXPECT_TRUE(header->LoopControlIsIntLiteral());
        EXPECT_EQ(header->LoopControlCount(), 3);
        Block* post = header->PostLoopFooter();
        ASSERT_NE(post, nullptr);
        ASSERT_EQ(header->SuccessorCount(), 2u);
        Block* exit = header->Successor(1);
        EXPECT_TRUE(exit->IsSimple());
        ASSERT_EQ(exit->SuccessorCount(), 1u);
        EXPECT_EQ(exit->Successor(0), post);
        EXPECT_EQ(exit->LoopDepth(), post->LoopDepth());
        EXPECT_EQ(h.cfg()->NextBlock(header->Footer()), exit);
        EXPECT_EQ(h.cfg()->NextBlock(exit), post);
        // The post-loop footer and the stage's exit block with its export
        // are reached from the entry.
        Block** order = h.cfg()->GetPostOrder();
        const std::vector<Block*> reached(order, order + h.cfg()->OrderCount());
        EXPECT_NE(std::find(reached.begin(), reached.end(), post), reached.end());
        EXPECT_NE(std::find(reached.begin(), reached.end(), h.cfg()->ExitBlock()), reached.end());
        const char* fault = "";
        EXPECT_TRUE(h.cfg()->Verify(true, &fault)) << fault;
    }
}

} // namespace
