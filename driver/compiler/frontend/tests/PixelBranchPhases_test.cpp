#include "FrontEndHarness.h"
#include "TranslationHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

// The graph built and in value form, as the front-end path has it when
// its branch phases run.
struct Linked {
    explicit Linked(const std::string& body) {
        h.compiler()->SetCurrentStage(1);
        h.compiler()->BuildStageOptions(nullptr);
        code = h.BuildStage(LinearPixelProgram(body));
        if (code == 0) code = h.compiler()->RunGuarded([&] { linked = h.cfg()->RunSSAPipeline(); });
    }
    // The kind name of the block holding the first live instruction of
    // `opcode` whose destination is temporary `number`.
    std::string BlockOf(int32_t opcode, int32_t number) {
        for (Block* b = h.cfg()->FirstBlock(); b; b = h.cfg()->NextBlock(b))
            for (IRInst* inst = b->FirstInstruction(); inst && inst != b->ExitMarker();
                 inst = static_cast<IRInst*>(inst->next))
                if (inst->IsLinked() && inst->Opcode() == opcode && inst->HasDestination() &&
                    inst->GetOperand(0)->regType == 0 && inst->GetOperand(0)->regNum == number)
                    return b->KindName() + std::string(b->ImmediateDominator() && b->ImmediateDominator()->IsIfHeader()
                                                           ? " in an arm"
                                                           : "");
        return "none";
    }
    FrontEndHarness h;
    int32_t code = -1;
    bool linked = false;
};

// A move or memory read of a block that always runs goes into the if arm
// that holds all its readers, in front of the first of them; readers
// elsewhere, in both arms, in a loop, or a move inside a loop keep it
// where it is. The value form holds afterwards.
TEST(PixelBranchPhases, MovesSinkIntoTheArmThatReadsThem) {
    struct Case {
        const char* what;
        const char* body;
        const char* where; // the block of `mov r1` afterwards
        int32_t sunk;
    };
    const Case cases[] = {
        {"read in the then arm only", "mov r1, v0.yxzw\nif_logicalnz v0.x\nadd r2, r1, l0\nendif\nmov o0, r2\n",
         "SIMPLE in an arm", 1},
        {"read in the else arm only",
         "mov r1, v0.yxzw\nif_logicalnz v0.x\nmov r2, l0\nelse\nadd r2, r1, l0\nendif\nmov o0, r2\n",
         "SIMPLE in an arm", 1},
        // Its reader follows an inner if in the outer arm: the walk up
        // passes over the inner construct to the outer header.
        {"read after an inner if in the arm",
         "mov r1, v0.yxzw\nif_logicalnz v0.x\nmov r2, l0\nif_logicalnz v0.y\nmul r2, r2, l0\nendif\n"
         "add r2, r2, r1\nendif\nmov o0, r2\n",
         "SIMPLE", 1},
        {"read after the if too", "mov r1, v0.yxzw\nif_logicalnz v0.x\nadd r2, r1, l0\nendif\nadd o0, r2, r1\n",
         "SIMPLE", 0},
        {"read in both arms",
         "mov r1, v0.yxzw\nif_logicalnz v0.x\nadd r2, r1, l0\nelse\nmul r2, r1, l0\nendif\nmov o0, r2\n", "SIMPLE", 0},
        {"read by the condition", "mov r1, v0.yxzw\nif_logicalnz r1.x\nadd r2, v0, l0\nendif\nmov o0, r2\n", "SIMPLE",
         0},
        {"read in a loop inside the arm",
         "mov r1, v0.yxzw\nif_logicalnz v0.x\nmov r2, l0\nwhileloop\nadd r2, r2, r1\nbreakc_relop(ge) r2.x, "
         "l0.w\nendloop\nendif\nmov o0, r2\n",
         "SIMPLE", 0},
        // A derivative read only in the arm sinks into it, its input
        // computed at the head of the arm for every lane.
        {"a derivative read in the then arm only", "dsx r1, v0\nif_logicalnz v0.x\nadd r2, r1, l0\nendif\nmov o0, r2\n",
         "none", 1},
        {"a move inside a loop",
         "mov r2, l0\nwhileloop\nmov r1, v0.yxzw\nif_logicalnz v0.x\nadd r2, r2, r1\nendif\nbreakc_relop(ge) r2.x, "
         "l0.w\nendloop\nmov o0, r2\n",
         "SIMPLE", 0},
    };
    for (const Case& c : cases) {
        Linked g(c.body);
        ASSERT_EQ(g.code, 0) << c.what;
        ASSERT_TRUE(g.linked) << c.what;
        ASSERT_EQ(g.h.compiler()->RunGuarded([&] { g.h.cfg()->RunPixelBranchPhases(0); }), 0) << c.what;
        EXPECT_EQ(g.BlockOf(IrMovFloat, 1), c.where) << c.what;
        EXPECT_EQ(g.h.cfg()->InstructionsSunk(), c.sunk) << c.what;
        const char* fault = "";
        EXPECT_TRUE(g.h.cfg()->VerifyValueForm(&fault)) << c.what << ": " << fault;
        EXPECT_TRUE(g.h.cfg()->Verify(true, &fault)) << c.what << ": " << fault;
        if (c.sunk == 0) continue;
        // In front of its reader, which reads it there.
        for (Block* b = g.h.cfg()->FirstBlock(); b; b = g.h.cfg()->NextBlock(b))
            for (IRInst* inst = b->FirstInstruction(); inst && inst != b->ExitMarker();
                 inst = static_cast<IRInst*>(inst->next))
                if (inst->Opcode() == IrAddFloat && inst->GetOperand(0)->regNum == 2) {
                    IRInst* move = static_cast<IRInst*>(inst->prev);
                    EXPECT_TRUE(b->IsInsideIfBranch(g.h.cfg()->EntryBlock())) << c.what;
                    const bool derivative = std::string(c.what).find("derivative") != std::string::npos;
                    ASSERT_EQ(move->Opcode(), derivative ? IrDsx : IrMovFloat) << c.what;
                    const int32_t read = inst->GetOperand(1)->regNum == 1 ? 1 : 2;
                    EXPECT_EQ(inst->GetOperand(read)->regNum, 1) << c.what;
                    EXPECT_EQ(inst->GetOperand(read)->def, move) << c.what;
                }
    }
}

// Every dynamic if header gets one mark: mixed when its condition depends
// both on a derivative and on an interpolated input, plain otherwise; an
// arm under a mixed condition takes nothing sunk.
TEST(PixelBranchPhases, MixedConditionsKeepTheirArmsFromSinking) {
    struct Case {
        const char* what;
        const char* body;
        uint32_t mark;
        int32_t sunk;
    };
    const Case cases[] = {
        {"interpolated only", "mov r1, v0.yxzw\nif_logicalnz v0.x\nadd r2, r1, l0\nendif\nmov o0, r2\n",
         Block::kFlagPlainCondition, 1},
        {"derivative only", "dsx r3, l0\nmov r1, v0.yxzw\nif_logicalnz r3.x\nadd r2, r1, l0\nendif\nmov o0, r2\n",
         Block::kFlagPlainCondition, 1},
        {"both",
         "dsx r3, v0\nadd r3, r3, v0\nmov r1, v0.yxzw\nif_logicalnz r3.x\nadd r2, r1, l0\nendif\n"
         "mov o0, r2\n",
         Block::kFlagMixedCondition, 0},
        // Only a construct whose footer and arm have one edge each turns
        // plain for a derivative in its arm; a two-way if stays mixed.
        {"both, a derivative in an arm of a two-way if",
         "dsx r3, v0\nadd r3, r3, v0\nmov r1, v0.yxzw\nif_logicalnz r3.x\ndsy r4, r1\nadd r2, r4, l0\nendif\n"
         "mov o0, r2\n",
         Block::kFlagMixedCondition, 0},
    };
    for (const Case& c : cases) {
        Linked g(c.body);
        ASSERT_EQ(g.code, 0) << c.what;
        ASSERT_TRUE(g.linked) << c.what;
        ASSERT_EQ(g.h.compiler()->RunGuarded([&] { g.h.cfg()->RunPixelBranchPhases(0); }), 0) << c.what;
        Block* header = nullptr;
        for (Block* b = g.h.cfg()->FirstBlock(); b; b = g.h.cfg()->NextBlock(b))
            if (b->IsIfHeader()) header = b;
        ASSERT_NE(header, nullptr) << c.what;
        EXPECT_EQ(header->Flags() & (Block::kFlagPlainCondition | Block::kFlagMixedCondition), c.mark) << c.what;
        EXPECT_EQ(g.h.cfg()->InstructionsSunk(), c.sunk) << c.what;
        const char* fault = "";
        EXPECT_TRUE(g.h.cfg()->VerifyValueForm(&fault)) << c.what << ": " << fault;
    }
}

// The phases sink only in a pixel stage under option 68, and not under
// if-conversion mode 3; the marks are made in any case.
TEST(PixelBranchPhases, SinkingFollowsItsOptions) {
    const char* body = "mov r1, v0.yxzw\nif_logicalnz v0.x\nadd r2, r1, l0\nendif\nmov o0, r2\n";
    struct Case {
        const char* what;
        int32_t option68; // -1 leaves it as built
        int32_t ifConversion;
        int32_t sunk;
    };
    for (const Case& c :
         {Case{"default", -1, 1, 1}, Case{"option 68 off", 0, 1, 0}, Case{"if conversion 3", -1, 3, 0}}) {
        Linked g(body);
        ASSERT_EQ(g.code, 0) << c.what;
        if (c.option68 == 0) g.h.compiler()->ClearOption(68);
        ASSERT_EQ(g.h.compiler()->RunGuarded([&] { g.h.cfg()->RunPixelBranchPhases(c.ifConversion); }), 0);
        EXPECT_EQ(g.h.cfg()->InstructionsSunk(), c.sunk) << c.what;
        bool marked = false;
        for (Block* b = g.h.cfg()->FirstBlock(); b; b = g.h.cfg()->NextBlock(b))
            if (b->IsIfHeader()) marked = (b->Flags() & Block::kFlagPlainCondition) != 0;
        EXPECT_TRUE(marked) << c.what;
    }
}

} // namespace

namespace {

// A sample planted in the then arm, reading through source 1 what `input`
// defines.
IRInst* PlantSample(Linked& g, int32_t opcode, IRInst* input) {
    Block* arm = input->GetBlock();
    IRInst* sample = IRInst::Create(opcode, g.h.compiler(), false);
    sample->SetOperandVReg(0, g.h.cfg()->FindOrCreateVReg(0, 40, 0), g.h.compiler());
    sample->SetOperandSwizzle(0, IRInst::kWriteAll);
    sample->SetOperandVReg(1, input->GetDstValue(), g.h.compiler());
    sample->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
    sample->AttachOperandValue(1, input, g.h.compiler());
    arm->InsertInstAfter(input, sample);
    return sample;
}

IRInst* FirstOf(CFG* cfg, int32_t opcode) {
    for (Block* b = cfg->FirstBlock(); b; b = cfg->NextBlock(b))
        for (IRInst* inst = b->FirstInstruction(); inst && inst != b->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (inst->IsLinked() && inst->Opcode() == opcode) return inst;
    return nullptr;
}

// An implicit-derivative sample in an arm moves, with what it computes there
// from values above the if, to the end of the plain block in front of the
// if, where every lane of the quad runs it; one that names its level, or
// whose input comes from a join, stays.
TEST(PixelBranchPhases, DerivativeSamplesLeaveTheirArms) {
    struct Case {
        const char* what;
        const char* body;
        int32_t inputOpcode; // the arm's instruction the sample reads
        int32_t sampleOpcode;
        int32_t hoisted;
    };
    const Case cases[] = {
        {"an implicit sample of a value made in the arm",
         "mov r1, v0\nif_logicalnz v0.x\nadd r2, r1, l0\nendif\nmov o0, r2\n", IrAddFloat, IrFetchTextureMap, 2},
        {"an explicit-level sample", "mov r1, v0\nif_logicalnz v0.x\nadd r2, r1, l0\nendif\nmov o0, r2\n", IrAddFloat,
         IrFetchTextureLOD, 0},
        {"an input from a join inside the arm",
         "mov r1, v0\nif_logicalnz v0.x\nif_logicalnz v0.y\nmov r1, l0\nendif\nmul r2, r1, l0\nendif\nmov o0, r2\n",
         IrMulFloat, IrFetchTextureMap, 0},
    };
    // The phases run the hoisting only where the readers' walk counted an
    // implicit sample: the one planted must be counted and hoisted there
    // too.
    for (const bool phases : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(phases ? "through the phases" : "alone");
            Linked g(c.body);
            ASSERT_EQ(g.code, 0) << c.what;
            IRInst* input = FirstOf(g.h.cfg(), c.inputOpcode);
            ASSERT_NE(input, nullptr) << c.what;
            Block* arm = input->GetBlock();
            IRInst* sample = nullptr;
            bool moved = false;
            g.h.compiler()->ClearOption(69);
            g.h.compiler()->ClearOption(178);
            ASSERT_EQ(g.h.compiler()->RunGuarded([&] {
                sample = PlantSample(g, c.sampleOpcode, input);
                if (phases)
                    g.h.cfg()->RunPixelBranchPhases(0);
                else
                    moved = g.h.cfg()->HoistDerivativeSamples();
            }),
                      0)
                << c.what;
            if (!phases) EXPECT_EQ(moved, c.hoisted > 0) << c.what;
            EXPECT_EQ(g.h.cfg()->SamplesHoisted(), c.hoisted) << c.what;
            const char* fault = "";
            EXPECT_TRUE(g.h.cfg()->VerifyValueForm(&fault)) << c.what << ": " << fault;
            if (c.hoisted == 0) {
                EXPECT_EQ(sample->GetBlock(), arm) << c.what;
                continue;
            }
            Block* home = sample->GetBlock();
            EXPECT_NE(home, arm) << c.what;
            EXPECT_TRUE(home->Flags() & Block::kFlagAlwaysExecuted) << c.what;
            EXPECT_EQ(home->LastInstruction(), sample) << c.what;
            EXPECT_EQ(static_cast<IRInst*>(sample->prev), input) << c.what << ": its input moved first";
        }
}

} // namespace

namespace {

// An implicit-derivative sample read only in an arm sinks into it; the arm
// then starts with an any-block that computes the sample's coordinates for
// every lane (what only the sample reads moves there, the values it reads
// from above are its entry values), and the if's other arm names it by a
// mirror block, once. An explicit-level sample sinks without one. The
// colour export reads the lanes' mask from the entry and takes the last
// copy's value itself.
TEST(PixelBranchPhases, SunkSamplesHaveTheirCoordinatesGathered) {
    struct Case {
        const char* what;
        const char* body;
        int32_t sampleOpcode;
        const char* graph;
        int mirrors = 1;
    };
    const Case cases[] = {
        {"an implicit sample, an if without else",
         "mov r1, v0.yxzw\nadd r5, v0, l0\nif_logicalnz v0.x\nadd r2, r1, l0\nendif\nmov o0, r2\n", IrFetchTextureMap,
         "ENTRY(LoadTemp,LoadConst,Undefined,MovFloat,LoadInterp,LoadConst) SIMPLE(MovFloat) IF_HEADER(Cmp1D) "
         "ANY(AddFloat) "
         "SIMPLE(FetchTextureMap,AddFloat) MIRROR IF_FOOTER(Phi) SIMPLE EXIT(ExportFloat)"},
        {"an implicit sample read in the else arm",
         "mov r1, v0.yxzw\nadd r5, v0, l0\nif_logicalnz v0.x\nmov r2, l0\nelse\nadd r2, r1, l0\nendif\nmov o0, r2\n",
         IrFetchTextureMap,
         "ENTRY(LoadTemp,LoadInterp,LoadConst) SIMPLE(MovFloat) IF_HEADER(Cmp1D) SIMPLE(MovFloat) MIRROR ANY(AddFloat) "
         "SIMPLE(FetchTextureMap,AddFloat) IF_FOOTER(Phi) SIMPLE EXIT(ExportFloat)"},
        // Both ifs around the arm name the any-block on their other arms.
        {"an implicit sample in an inner if",
         "mov r1, v0.yxzw\nadd r5, v0, l0\nmov r2, l0\nif_logicalnz v0.x\nif_logicalnz v0.y\nadd r2, r1, l0\nendif\n"
         "endif\nmov o0, r2\n",
         IrFetchTextureMap,
         "ENTRY(LoadTemp,LoadInterp,LoadConst) SIMPLE(MovFloat,MovFloat) IF_HEADER(Cmp1D) SIMPLE IF_HEADER(Cmp1D) "
         "ANY(AddFloat) "
         "SIMPLE(FetchTextureMap,AddFloat) MIRROR IF_FOOTER(Phi) SIMPLE MIRROR IF_FOOTER(Phi) SIMPLE EXIT(ExportFloat)",
         2},
        {"an explicit-level sample",
         "mov r1, v0.yxzw\nadd r5, v0, l0\nif_logicalnz v0.x\nadd r2, r1, l0\nendif\nmov o0, r2\n", IrFetchTextureLOD,
         "ENTRY(LoadTemp,LoadConst,Undefined,MovFloat,LoadInterp,LoadConst) SIMPLE(MovFloat,AddFloat) IF_HEADER(Cmp1D) "
         "SIMPLE(FetchTextureLOD,AddFloat) IF_FOOTER(Phi) SIMPLE EXIT(ExportFloat)"},
    };
    for (const Case& c : cases) {
        Linked g(c.body);
        ASSERT_EQ(g.code, 0) << c.what;
        ASSERT_TRUE(g.linked) << c.what;
        IRInst* coordinates = nullptr;
        for (Block* b = g.h.cfg()->FirstBlock(); b && !coordinates; b = g.h.cfg()->NextBlock(b))
            for (IRInst* inst = b->FirstInstruction(); inst && inst != b->ExitMarker();
                 inst = static_cast<IRInst*>(inst->next))
                if (inst->Opcode() == IrAddFloat && inst->GetOperand(0)->regNum == 5) coordinates = inst;
        ASSERT_NE(coordinates, nullptr) << c.what;
        IRInst* reader = nullptr;
        for (Block* b = g.h.cfg()->FirstBlock(); b; b = g.h.cfg()->NextBlock(b))
            for (IRInst* inst = b->FirstInstruction(); inst && inst != b->ExitMarker();
                 inst = static_cast<IRInst*>(inst->next))
                if (inst->Opcode() == IrAddFloat && inst->GetOperand(0)->regNum == 2) reader = inst;
        ASSERT_NE(reader, nullptr) << c.what;
        IRInst* sample = nullptr;
        ASSERT_EQ(g.h.compiler()->RunGuarded([&] {
            sample = PlantSample(g, c.sampleOpcode, coordinates);
            // The arm's sum reads the sample in place of r1.
            reader->SetOperandVReg(1, sample->GetDstValue(), g.h.compiler());
            reader->AttachOperandValue(1, sample, g.h.compiler());
            g.h.cfg()->RunPixelBranchPhases(0);
        }),
                  0)
            << c.what;
        EXPECT_EQ(g.h.Describe(), c.graph) << c.what;
        EXPECT_EQ(sample->GetBlock(), reader->GetBlock()) << c.what;
        const char* fault = "";
        EXPECT_TRUE(g.h.cfg()->VerifyValueForm(&fault)) << c.what << ": " << fault;
        EXPECT_TRUE(g.h.cfg()->Verify(true, &fault)) << c.what << ": " << fault;
        Block* any = coordinates->GetBlock();
        if (!any->IsAny()) continue;
        // The any-block heads the arm and is named by the mirror.
        EXPECT_EQ(any->Successor(0), sample->GetBlock()) << c.what;
        ASSERT_EQ(any->ComputedValues()->Size(), 1u) << c.what;
        EXPECT_EQ(any->ComputedValues()->At(0), coordinates) << c.what;
        // It reads the interpolated input from outside (the literal is no
        // register value).
        ASSERT_EQ(any->EntryValues()->Size(), 1u) << c.what;
        EXPECT_EQ(any->EntryValues()->At(0)->Opcode(), IrLoadInterp) << c.what;
        int mirrors = 0;
        for (Block* b = g.h.cfg()->FirstBlock(); b; b = g.h.cfg()->NextBlock(b))
            if (b->IsMirror()) {
                ++mirrors;
                EXPECT_EQ(b->Alias(), any) << c.what;
            }
        EXPECT_EQ(mirrors, c.mirrors) << c.what;
    }
}

} // namespace

namespace {

// In the if-split mode an arm of more than 20 implicit-derivative samples
// is cut into chunks of at most 20 (21 gives 10, 10 and 1), each after the
// first under an if of its own on a copy of the condition, behind the
// original footer; a sample reading the one before it in an earlier chunk
// reads it through a phi of that chunk's footer, the old footer's phi
// moves to the last footer, and the value form holds. An arm of 20 stays
// whole; an arm in the else way is swapped into the then way first. The
// sinking runs after a split.
TEST(PixelBranchPhases, InTheIfSplitModeHeavyArmsAreSplit) {
    const char* body = "mov r1, v0.yxzw\nif_logicalnz v0.x\nadd r2, r1, l0\nendif\nmov o0, r2\n";
    const char* elseBody = "mov r1, v0.yxzw\nif_logicalnz v0.x\nmov r2, l0\nelse\nadd r2, r1, l0\nendif\nmov o0, r2\n";
    const struct {
        const char* what;
        const char* body;
        uint32_t samples;
        std::vector<uint32_t> chunks;
    } cases[] = {
        {"20 samples", body, 20, {20}},
        {"21 samples", body, 21, {10, 10, 1}},
        {"41 samples", body, 41, {13, 13, 13, 2}},
        {"40 samples", body, 40, {20, 20}},
        {"21 samples in the else arm", elseBody, 21, {10, 10, 1}},
    };
    for (const auto& c : cases) {
        Linked g(c.body);
        ASSERT_EQ(g.code, 0) << c.what;
        CFG* cfg = g.h.cfg();
        IRInst* input = FirstOf(cfg, IrAddFloat);
        ASSERT_NE(input, nullptr) << c.what;
        bool whole = false;
        ASSERT_EQ(g.h.compiler()->RunGuarded([&] {
            // Each sample reads the one before it.
            IRInst* previous = input;
            for (uint32_t i = 0; i < c.samples; ++i) previous = PlantSample(g, IrFetchTextureMap, previous);
            cfg->ComputeDominators();
            whole = cfg->SplitLargeIfBranches();
        }),
                  0)
            << c.what;
        EXPECT_TRUE(whole) << c.what;
        const char* fault = "";
        EXPECT_TRUE(cfg->Verify(false, &fault)) << c.what << ": " << fault;
        EXPECT_TRUE(cfg->VerifyValueForm(&fault)) << c.what << ": " << fault;
        std::vector<uint32_t> chunks;
        std::vector<Block*> headers;
        for (Block* b = cfg->FirstBlock(); b; b = cfg->NextBlock(b)) {
            if (!b->IsIfHeader()) continue;
            headers.push_back(b);
            uint32_t samples = 0;
            Block* arm = b->ThenBlock();
            for (IRInst* inst = arm->FirstInstruction(); inst && inst != arm->ExitMarker();
                 inst = static_cast<IRInst*>(inst->next))
                if (inst->IsLinked() && inst->Opcode() == IrFetchTextureMap) ++samples;
            chunks.push_back(samples);
        }
        EXPECT_EQ(chunks, c.chunks) << c.what;
        if (c.chunks.size() == 1) continue;
        // Every chunk's sample reads its predecessor in the same arm or
        // through a phi of the footer before it.
        for (size_t h = 1; h < headers.size(); ++h) {
            Block* arm = headers[h]->ThenBlock();
            IRInst* first = nullptr;
            for (IRInst* inst = arm->FirstInstruction(); inst && inst != arm->ExitMarker() && !first;
                 inst = static_cast<IRInst*>(inst->next))
                if (inst->Opcode() == IrFetchTextureMap) first = inst;
            ASSERT_NE(first, nullptr) << c.what;
            IRInst* read = first->GetOperandDef(1);
            ASSERT_NE(read, nullptr) << c.what;
            EXPECT_EQ(read->Opcode(), IrPhi) << c.what;
            EXPECT_EQ(read->GetBlock(), headers[h - 1]->Footer()) << c.what;
            EXPECT_EQ(read->GetOperandDef(2)->Opcode(), IrUndefined) << c.what;
            EXPECT_EQ(read->GetOperandDef(2)->GetBlock(), headers[h - 1]->ElseBlock()) << c.what;
            // Each new if tests what the first one does.
            EXPECT_EQ(headers[h]->Condition()->GetOperandDef(1), headers[0]->Condition()->GetOperandDef(1)) << c.what;
            EXPECT_EQ(headers[h]->Condition()->KindData(0), headers[0]->Condition()->KindData(0)) << c.what;
        }
        // The join of r2 is the last footer's, its arm's value carried
        // there.
        Block* lastFooter = headers.back()->Footer();
        IRInst* join = lastFooter->FirstInstruction();
        ASSERT_NE(join, nullptr) << c.what;
        ASSERT_EQ(join->Opcode(), IrPhi) << c.what;
        EXPECT_EQ(join->GetOperandDef(1)->Opcode(), IrPhi) << c.what;
        EXPECT_EQ(join->GetOperandDef(1)->GetOperandDef(1), input) << c.what;
    }
}

// A heavy arm the split cannot cut (one inside a loop) ends the phase with
// false, and the sinking does not run; nor for an arm of 21 in a loop.
TEST(PixelBranchPhases, AHeavyArmInALoopStopsTheSinking) {
    const char* body = "mov r1, v0.yxzw\nwhileloop\nbreak_logicalz v0.y\nif_logicalnz v0.x\nadd r2, r1, l0\nendif\n"
                       "endloop\nmov o0, r2\n";
    Linked g(body);
    ASSERT_EQ(g.code, 0);
    IRInst* input = FirstOf(g.h.cfg(), IrAddFloat);
    ASSERT_NE(input, nullptr);
    bool whole = true;
    ASSERT_EQ(g.h.compiler()->RunGuarded([&] {
        for (uint32_t i = 0; i < 21; ++i) PlantSample(g, IrFetchTextureMap, input);
        g.h.cfg()->ComputeDominators();
        whole = g.h.cfg()->SplitLargeIfBranches();
        g.h.compiler()->Control()->modeFlags |= kModeIfSplit;
        g.h.cfg()->RunPixelBranchPhases(1);
    }),
              0);
    EXPECT_FALSE(whole);
    EXPECT_EQ(g.h.cfg()->InstructionsSunk(), 0);
}

} // namespace

namespace {

// A pixel shader whose if arm chains 21 samples compiles to code on the
// front-end path in the if-split mode, split (its code differs from the
// compile without the mode), on an older family and the newest.
TEST(PixelBranchPhases, ASplitArmCompilesToCode) {
    std::string text = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                       "dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
                       "mov r1, v0\nif_logicalnz v0.z\n";
    for (int i = 0; i < 21; ++i) text += "sample_resource(0)_sampler(0) r1, r1\n";
    text += "endif\nmov o0, r1\nendmain\nend\n";
    for (uint32_t chip : {11u, 16u}) {
        const StageCode whole = CompileToCode(text, chip, true);
        const StageCode split =
            CompileToCode(text, chip, true, [](StageRun& run) { run.compiler->Control()->modeFlags |= kModeIfSplit; });
        ASSERT_EQ(whole.code, 0) << chip;
        ASSERT_EQ(split.code, 0) << chip << " naming " << split.construct;
        EXPECT_FALSE(split.words.empty()) << chip;
        EXPECT_NE(split.words, whole.words) << chip;
    }
}

} // namespace

namespace {

// A constant-buffer element an earlier chunk loads is loaded again in front
// of the later chunk's reader rather than carried by a phi.
TEST(PixelBranchPhases, ASplitLoadsAConstantAgainWhereALaterChunkReadsIt) {
    Linked g("dcl_cb cb0[2]\nmov r1, v0.yxzw\nif_logicalnz v0.x\nadd r2, r1, cb0[1]\nendif\nmov o0, r2\n");
    ASSERT_EQ(g.code, 0);
    CFG* cfg = g.h.cfg();
    IRInst* load = FirstOf(cfg, IrCbLoad);
    IRInst* input = FirstOf(cfg, IrAddFloat);
    ASSERT_NE(load, nullptr);
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(load->GetBlock(), input->GetBlock()) << g.h.Describe();
    IRInst* reader = nullptr;
    ASSERT_EQ(g.h.compiler()->RunGuarded([&] {
        IRInst* previous = input;
        for (uint32_t i = 0; i < 21; ++i) previous = PlantSample(g, IrFetchTextureMap, previous);
        // The last sample reads the element instead.
        previous->SetOperandVReg(1, load->GetDstValue(), g.h.compiler());
        previous->AttachOperandValue(1, load, g.h.compiler());
        reader = previous;
        cfg->ComputeDominators();
        EXPECT_TRUE(cfg->SplitLargeIfBranches());
    }),
              0);
    IRInst* again = reader->GetOperandDef(1);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, load);
    EXPECT_EQ(again->Opcode(), IrCbLoad);
    EXPECT_EQ(again->GetBlock(), reader->GetBlock());
    const char* fault = "";
    EXPECT_TRUE(cfg->VerifyValueForm(&fault)) << fault;
}

} // namespace

namespace {

// A value the first chunk makes and the last of four reads is carried by a
// phi of the first construct's footer, which every later chunk lies below.
TEST(PixelBranchPhases, AValueSeveralChunksBackIsCarriedFromItsOwnFooter) {
    Linked g("mov r1, v0.yxzw\nif_logicalnz v0.x\nadd r2, r1, l0\nendif\nmov o0, r2\n");
    ASSERT_EQ(g.code, 0);
    CFG* cfg = g.h.cfg();
    IRInst* input = FirstOf(cfg, IrAddFloat);
    ASSERT_NE(input, nullptr);
    Block* firstFooter = nullptr;
    IRInst* first = nullptr;
    IRInst* last = nullptr;
    ASSERT_EQ(g.h.compiler()->RunGuarded([&] {
        IRInst* previous = input;
        for (uint32_t i = 0; i < 41; ++i) {
            previous = PlantSample(g, IrFetchTextureMap, previous);
            if (!first) first = previous;
        }
        last = previous;
        last->AttachOperandValue(1, first, g.h.compiler());
        firstFooter = input->GetBlock()->Successor(0);
        cfg->ComputeDominators();
        EXPECT_TRUE(cfg->SplitLargeIfBranches());
    }),
              0);
    IRInst* read = last->GetOperandDef(1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Opcode(), IrPhi);
    EXPECT_EQ(read->GetBlock(), firstFooter);
    const char* fault = "";
    EXPECT_TRUE(cfg->VerifyValueForm(&fault)) << fault;
}

} // namespace
