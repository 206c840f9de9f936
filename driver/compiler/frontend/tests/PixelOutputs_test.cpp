/*
 * Checks how the pixel stage rewrites its exports in the exit block and the inputs that go with
 * them. The tests build exports through StageInterface, call one pass or the whole FinalizeStage,
 * then compare the exit block's instruction list and the operands with what is expected. Colour
 * exports must be recorded before they are compacted, and one whose source register has no
 * definition is dropped, so Define comes first for those meant to stay. Depth, stencil and sample
 * mask use components x, y and z of one shared export.
 */
#include "InterfaceHarness.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr uint32_t kTypeEZ = 8;
constexpr uint32_t kTypeEZS = 9;
constexpr uint32_t kTypeEC = 10;
constexpr uint32_t kTypeOMSK = 76;
constexpr uint32_t kTypeEZLE = 106;
constexpr uint32_t kTypeEZGE = 107;
constexpr int32_t kTypeWP = 38;

// Register R `number` gets a definition, as a program that writes it.
void Define(StageInterface& s, int32_t number) {
    IRInst* move = IRInst::Create(IrMovFloat, s.h.compiler(), true);
    move->SetOperandVReg(0, s.cfg()->FindOrCreateVReg(0, number, 0), s.h.compiler());
    move->SetOperandVReg(1, s.cfg()->FindOrCreateVReg(0, 99, 0), s.h.compiler());
    s.cfg()->AppendInst(move, s.cfg()->EntryBlock());
}

// Colour outputs to targets 0 and 3 become exports 0 and 1; one whose
// value nothing writes goes.
TEST(ColourExports, CompactedToDenseNumbers) {
    StageInterface s;
    Define(s, 1);
    Define(s, 2);
    IRInst* first = s.Export(kTypeEC, 0, {Word(1, 2, 0), Word(1, 2, 0), 0, 0}, IRInst::kWriteAll, 1);
    // Its source, R7, gets no definition, so this export to target 2 is the one that vanishes.
    IRInst* unwritten = s.Export(kTypeEC, 2, {Word(1, 2, 2), 0, 0, 0}, IRInst::kWriteAll, 7);
    IRInst* third = s.Export(kTypeEC, 3, {Word(1, 2, 3), Word(1, 2, 3), 0, 0}, IRInst::kWriteAll, 2);
    // Recorded from the highest target down: the dense numbers follow the render targets and not
    // the order of recording, so the export to target 0 still becomes number 0.
    for (IRInst* e : {third, unwritten, first}) s.hw()->RecordColorExport(e);
    EXPECT_EQ(s.hw()->RecordedColourExports(), 3u);
    EXPECT_EQ(s.hw()->OutputByIndex(3), third);
    s.hw()->CompactColorExports(s.h.compiler());
    EXPECT_EQ(s.hw()->ColourExportCount(), 2u);
    EXPECT_EQ(s.hw()->RenderTargetOf(0), 0u);
    EXPECT_EQ(s.hw()->RenderTargetOf(1), 3u);
    EXPECT_EQ(Place(first), "10:0");
    EXPECT_EQ(Place(third), "10:1");
    EXPECT_EQ(third->LocationWord(), 1u);
    EXPECT_EQ(third->GetOperand(0)->vreg, s.cfg()->FindVReg(kTypeEC, 1));
    EXPECT_EQ(third->KindData(0), (2u << 16) | 1u) << "kind cleared, semantic kept, index renumbered";
    // The word of z was empty, yet it receives the new index 1 too; the renumbering is not limited
    // to declared components.
    EXPECT_EQ(third->KindData(2), 1u);
    EXPECT_EQ(s.cfg()->Export(CFG::kColourExport), first);
    EXPECT_EQ(s.hw()->OutputByIndex(2), nullptr);
    EXPECT_EQ(ExitClasses(s.cfg()), "Export,Export");
    EXPECT_FALSE(s.cfg()->IsMarked(unwritten));
}

TEST(ColourExports, OnlyEightRenderTargets) {
    // Targets 0 to 7 are accepted. The error is raised inside the call, so the call goes through
    // Run, which hands the stop back as a result.
    for (uint32_t target : {7u, 8u}) {
        StageInterface s;
        IRInst* e = s.Export(kTypeEC, target, {Word(1, 2, 0), 0, 0, 0}, IRInst::kWriteAll);
        const int32_t result = s.Run([&] { s.hw()->RecordColorExport(e); });
        EXPECT_EQ(result, target == 7 ? 0 : CompileSession::kErrorGeneric) << target;
    }
}

// Two or more of depth, stencil and sample mask share one export that
// writes x, y and z for them; a lone one stays as it is.
TEST(DepthExports, MergedIntoOneExport) {
    struct Case {
        const char* name;
        bool depth, stencil, mask;
        uint64_t mergedMask;
        const char* listing;
    };
    const Case cases[] = {
        {"depth alone", true, false, false, 0, "Export"},
        {"depth and mask", true, false, true, 0x44774477u, "MovFloat,MovFloat,Export"},
        {"all three", true, true, true, 0x44777777u, "MovFloat,MovFloat,MovFloat,Export"},
        {"stencil and mask", false, true, true, 0x44777744u, "MovFloat,MovFloat,Export"},
    };
    for (const Case& c : cases) {
        StageInterface s;
        // The last two arguments are the source register and its swizzle: depth reads x of R1,
        // stencil y of R2 and the mask z of R3.
        IRInst* depth = c.depth ? s.Export(kTypeEZ, 0, {}, 0x44444477u, 1, 0) : nullptr;
        IRInst* stencil = c.stencil ? s.Export(kTypeEZS, 0, {}, 0x44447744u, 2, 0x01010101u) : nullptr;
        IRInst* mask = c.mask ? s.Export(kTypeOMSK, 0, {}, 0x44774444u, 3, 0x02020202u) : nullptr;
        const uint32_t answer = s.hw()->MergePixelDepthExports(s.cfg());
        EXPECT_EQ(ExitClasses(s.cfg()), c.listing) << c.name;
        // With nothing to merge the answer is 0x44444444, the mask that writes no component,
        // instead of a register number, and the export keeps its own mask.
        if (!c.mergedMask) {
            EXPECT_EQ(answer, 0x44444444u);
            EXPECT_EQ(depth->GetOperand(0)->component, 0x44444477u);
            continue;
        }
        // The depth export survives if there is one, otherwise the stencil export; the rest leave
        // the block, and their records in the graph must point at the survivor.
        IRInst* target = depth ? depth : stencil;
        EXPECT_EQ(target->GetOperand(0)->component, c.mergedMask) << c.name;
        VRegInfo* merged = target->GetOperand(1)->vreg;
        EXPECT_EQ(static_cast<uint32_t>(merged->RegNum()), answer);
        EXPECT_EQ(target->GetOperand(1)->component, IRInst::kIdentitySwizzle);
        // One move per merged value, each defining its own component: depth with mask gives 2
        // definitions and the export mask 0x44774477, x and z.
        EXPECT_EQ(merged->DefinitionCount(), static_cast<uint32_t>(c.depth + c.stencil + c.mask)) << c.name;
        for (CFG::ExportRecord r : {CFG::kDepthExport, CFG::kStencilExport, CFG::kSampleMaskExport})
            if (s.cfg()->Export(r)) EXPECT_EQ(s.cfg()->Export(r), target) << c.name;
        // The moves carry each part's value into its component.
        IRInst* move = static_cast<IRInst*>(s.cfg()->ExitBlock()->FirstInstruction());
        const int32_t firstSource = c.depth ? 1 : 2;
        EXPECT_EQ(move->GetOperand(1)->regNum, firstSource) << c.name;
        if (mask) EXPECT_FALSE(mask->IsLinked()) << c.name;
    }
}

// A less-equal depth output becomes min(depth, position.z), greater-equal
// max(depth, position.z); option 163 only changes the export's type.
TEST(DepthExports, ConservativeDepthIsClamped) {
    struct Case {
        uint32_t type;
        bool option163;
        bool positionDeclared;
        uint32_t mode;
        const char* listing;
    };
    // The mode follows the declared type, 1 for less-equal and 2 for greater-equal, even when
    // option 163 leaves out the clamp. Whatever the type was, the export ends as kTypeEZ.
    const Case cases[] = {
        {kTypeEZLE, false, false, 1, "MinDx10,Export"},
        {kTypeEZGE, false, true, 2, "MaxDx10,Export"},
        {kTypeEZLE, true, false, 1, "Export"},
        {kTypeEZ, false, false, 0, "Export"},
    };
    for (const Case& c : cases) {
        StageInterface s;
        IRInst* position =
            c.positionDeclared ? s.Decl(23, 4, 23, {Word(1, 0, 0), Word(1, 0, 0), Word(1, 0, 0), 0}) : nullptr;
        // Flag 0x02 makes this input per sample. A window position declared by the clamp takes the
        // bit over: its flags 0x0A contain 0x02.
        s.Decl(23, 5, 23, {Word(1, 6, 0), 0, 0, 0}, IRInst::kWriteAll, 0x02);
        if (c.option163) s.h.compiler()->SetOption(163);
        // Byte 0 of 0x04040401 is 1, so the export reads y of R1, and the clamp repeats that y in
        // all its source bytes, 0x01010101. The clamped value is written to x of its result, which
        // is why the export's swizzle becomes 0.
        IRInst* depth = s.Export(c.type, 0, {}, 0x44444477u, 1, 0x04040401u);
        s.cfg()->SetExport(CFG::kDepthExport, depth);
        s.hw()->ClampConservativeDepth(s.cfg());
        EXPECT_EQ(ExitClasses(s.cfg()), c.listing) << c.type;
        EXPECT_EQ(s.hw()->ConservativeDepthMode(), c.mode);
        EXPECT_EQ(depth->GetOperand(0)->regType, static_cast<int32_t>(kTypeEZ));
        if (c.option163 || c.type == kTypeEZ) {
            EXPECT_EQ(depth->GetOperand(1)->regNum, 1);
            continue;
        }
        IRInst* clamp = static_cast<IRInst*>(depth->prev);
        EXPECT_EQ(depth->GetOperand(1)->vreg, clamp->GetOperand(0)->vreg);
        EXPECT_EQ(depth->GetOperand(1)->component, 0u);
        EXPECT_EQ(clamp->GetOperand(0)->component, 0x44444477u);
        EXPECT_EQ(clamp->GetOperand(1)->regNum, 1);
        EXPECT_EQ(clamp->GetOperand(1)->component, 0x01010101u) << "the first component the export read";
        EXPECT_EQ(clamp->GetOperand(2)->component, 0x02020202u);
        if (position) {
            EXPECT_EQ(clamp->GetOperand(2)->vreg, position->GetOperand(0)->vreg);
            continue;
        }
        // Without a position input the window position is declared, per
        // sample because another input is.
        VRegInfo* wp = s.cfg()->FindVReg(kTypeWP, 0);
        ASSERT_NE(wp, nullptr);
        EXPECT_EQ(clamp->GetOperand(2)->vreg, wp);
        IRInst* decl = wp->FirstDef();
        ASSERT_NE(decl, nullptr);
        EXPECT_EQ(decl->Opcode(), IrLoadInterp);
        EXPECT_EQ(decl->InterpFlagsA(), 0x0A);
        EXPECT_EQ(decl->KindData(2), 0x30A0000u);
    }
}

// The sample index reaches the program through the w of a flat load.
TEST(SampleIndex, ReadThroughAFlatLoad) {
    StageInterface s;
    // Semantic 18, the sample index, sits in y. The read of y is redirected to w of the new load,
    // whose word 0x1120000 has first field 1, semantic 0x12 = 18 and index 0.
    IRInst* decl = s.Decl(23, 0, 23, {Word(1, 6, 0), Word(1, 18, 0), 0, 0}, 0x44447777u, 0x08);
    IRInst* read = IRInst::CreateUnary(IrMovFloat, s.cfg()->FindOrCreateVReg(0, 3, 0), IRInst::kWriteAll,
                                       decl->GetOperand(0)->vreg, 0x01010101u, s.h.compiler());
    s.cfg()->AppendInst(read, s.cfg()->ExitBlock());
    s.hw()->LoadSampleIndexInput(s.h.compiler());
    VRegInfo* index = read->GetOperand(1)->vreg;
    ASSERT_NE(index, decl->GetOperand(0)->vreg);
    EXPECT_EQ(read->GetOperand(1)->component, 0x03030303u);
    IRInst* load = index->FirstDef();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->Opcode(), IrLoadInterp);
    EXPECT_EQ(load->GetBlock(), s.cfg()->EntryBlock());
    EXPECT_EQ(load->KindData(3), 0x1120000u);
    EXPECT_EQ(load->InterpFlagsA(), 0x0A);
    EXPECT_EQ(decl->KindData(1), 0x60000u) << "the declaration no longer supplies it";

    StageInterface none;
    none.Decl(23, 0, 23, {Word(1, 6, 0), 0, 0, 0});
    // Without semantic 18 among the inputs the pass must not create even a register, so the count
    // is compared before and after.
    const uint32_t before = none.cfg()->VRegCount();
    none.hw()->LoadSampleIndexInput(none.h.compiler());
    EXPECT_EQ(none.cfg()->VRegCount(), before);
}

} // namespace

namespace {

// The pixel stage's finalisation on the front-end path: depth and sample
// mask share one export and colours to targets 0 and 3 become exports 0
// and 1. The direct path lowers nothing in the stage graph.
TEST(PixelFinalization, RunsOnTheFrontEndPathOnly) {
    for (bool frontEnd : {true, false}) {
        StageInterface s;
        // Clearing the bit before FinalizeStage turns both lowerings off together: the mask export
        // stays linked, the colour for target 3 keeps number 3, and the export count stays 0
        // although two colours were recorded.
        if (!frontEnd) s.h.compiler()->Control()->modeFlags &= ~kModeFrontEnd;
        Define(s, 1);
        Define(s, 2);
        IRInst* depth = s.Export(kTypeEZ, 0, {}, 0x44444477u, 1, 0);
        IRInst* mask = s.Export(kTypeOMSK, 0, {}, 0x44774444u, 2, 0x02020202u);
        IRInst* colour0 = s.Export(kTypeEC, 0, {Word(1, 2, 0), 0, 0, 0}, IRInst::kWriteAll, 1);
        IRInst* colour3 = s.Export(kTypeEC, 3, {Word(1, 2, 3), 0, 0, 0}, IRInst::kWriteAll, 2);
        s.hw()->RecordColorExport(colour0);
        s.hw()->RecordColorExport(colour3);
        s.hw()->FinalizeStage(s.cfg(), 1);
        EXPECT_EQ(mask->IsLinked(), !frontEnd);
        EXPECT_EQ(depth->GetOperand(0)->component, frontEnd ? 0x44774477u : 0x44444477u);
        EXPECT_EQ(Place(colour3), frontEnd ? "10:1" : "10:3");
        EXPECT_EQ(s.hw()->ColourExportCount(), frontEnd ? 2u : 0u);
        // On the front-end path two moves, one for depth and one for the mask, feed the shared
        // export, and the two colour exports make it five instructions. On the direct path the
        // four exports remain as built.
        EXPECT_EQ(ExitClasses(s.cfg()),
                  frontEnd ? "MovFloat,MovFloat,Export,Export,Export" : "Export,Export,Export,Export");
    }
}

} // namespace

namespace {

// The stencil operation value (y of the EM export) shifted into bits 8 and
// up: or-ed into the stencil export, or exported as the stencil itself.
TEST(StencilExport, OperationValueMergesIntoTheStencil) {
    // For an operation value of 3 and a stencil of 0x12 the result is (3 << 8) | 0x12 = 0x312.
    // With no stencil export the shifted value, 0x300, goes out alone, and the operation export
    // itself changes its type to kTypeEZS.
    for (bool withStencil : {true, false}) {
        StageInterface s;
        constexpr uint32_t kTypeEM = 11;
        IRInst* stencil = withStencil ? s.Export(kTypeEZS, 0, {}, 0x44447744u, 1, 0) : nullptr;
        IRInst* operation = s.Export(kTypeEM, 0, {}, 0x44447744u, 2, 0x03020100u);
        s.hw()->MergeStencilExport(s.h.compiler());
        EXPECT_EQ(ExitClasses(s.cfg()), withStencil ? "LshlInt,OrInt,Export" : "LshlInt,Export");
        IRInst* shift = static_cast<IRInst*>(s.cfg()->ExitBlock()->FirstInstruction());
        EXPECT_EQ(shift->GetOperand(1)->regNum, 2);
        // The operation export writes y through the identity swizzle, so its value is y of R2, and
        // the shift repeats that component.
        EXPECT_EQ(shift->GetOperand(1)->component, 0x01010101u);
        uint32_t values[4] = {};
        ASSERT_TRUE(shift->LiteralComponents(2, 0, values, 4));
        EXPECT_EQ(values[0], 8u);
        IRInst* exported = withStencil ? stencil : operation;
        EXPECT_EQ(exported->GetOperand(0)->regType, static_cast<int32_t>(kTypeEZS));
        // This holds with the or in between as well: it leaves its result in the register the
        // shift wrote, so the export reads the same temporary in both cases.
        EXPECT_EQ(exported->GetOperand(1)->vreg, shift->GetOperand(0)->vreg);
        EXPECT_EQ(exported->GetOperand(1)->component, 0u);
        EXPECT_EQ(s.cfg()->Export(CFG::kStencilExport), exported);
        if (withStencil) {
            IRInst* merge = static_cast<IRInst*>(shift->next);
            EXPECT_EQ(merge->GetOperand(2)->regNum, 1);
            EXPECT_FALSE(operation->IsLinked());
        }
    }
    StageInterface none;
    none.Export(kTypeEZS, 0, {}, 0x44447744u, 1, 0);
    none.hw()->MergeStencilExport(none.h.compiler());
    EXPECT_EQ(ExitClasses(none.cfg()), "Export");
}

} // namespace
