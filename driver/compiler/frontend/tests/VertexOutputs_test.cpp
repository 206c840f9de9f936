/*
 * Each test builds a small shader stage by hand through StageInterface, runs one pass of the
 * hardware layer over its graph, and then checks the operands, flags and exit block left behind.
 * Inputs are loads appended to the entry block, while outputs are exports whose masks, semantic
 * words and source swizzles the test chooses. The passes covered number vertex inputs and exports,
 * turn outputs into local data share stores, and merge the miscellaneous vector exports. Where a
 * pass may stop the compile, it goes through Run, which hands back the error code, with 0 for
 * success.
 */
#include "InterfaceHarness.h"

#include "frontend/OpcodeInfo.h"
#include "support/BitVector.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// Register types as operands hold them. Place prints them in front of the register number, so an
// export of kTypeINC0 at 3 reads "25:3", and "5:3" once it has become a slot.
constexpr uint32_t kTypeSlot = 5;
constexpr uint32_t kTypeEP = 6;
constexpr uint32_t kTypeINC0 = 25;
constexpr uint32_t kTypeINFOG = 27;
constexpr uint32_t kTypeGeneric = 29;
constexpr int32_t kTypeLds = 85;
constexpr int32_t kTypeFence = 84;
constexpr uint32_t kStageVertex = 0;

// Appends to the end of the entry block, so the order of the calls is the program order in which
// fetches are met and numbered.
IRInst* Fetch(StageInterface& s) {
    IRInst* fetch = IRInst::Create(IrLoad, s.h.compiler(), true);
    s.cfg()->EntryBlock()->Append(fetch);
    return fetch;
}

// The integer value the move `inst` writes (the same in every component).
uint32_t MovedValue(const IRInst* inst) {
    // The zeros matter when the read fails: the expectation is not fatal, so 0 is still returned,
    // and where a caller expects 0 only the failed expectation shows it.
    uint32_t values[4] = {};
    EXPECT_TRUE(inst->LiteralComponents(1, 0, values, 4));
    return values[0];
}

TEST(VertexInputs, FetchesTakeFreeRegistersFromTheStartingOne) {
    StageInterface s(11, kStageVertex);
    EXPECT_EQ(s.hw()->NumberVertexInputs(s.cfg()), 1) << "nothing to number";
    // Takes register 2 out of the free set, which leaves a gap the numbering has to step over: the
    // three open fetches get 1, 3 and 4.
    s.cfg()->FreeRegs(0)->Clear(2);
    IRInst* a = Fetch(s);
    IRInst* placed = Fetch(s);
    // A register set beforehand together with the final flag must survive. This fetch sits between
    // a and b, yet b still gets 3, the next free register after a's.
    placed->SetOperandRegisterNumber(0, 9);
    placed->SetFlags(IRInst::kFlagNumberFinal);
    IRInst* b = Fetch(s);
    IRInst* c = Fetch(s);
    EXPECT_EQ(s.hw()->NumberVertexInputs(s.cfg()), 4);
    EXPECT_EQ(a->GetOperand(0)->regNum, 1);
    EXPECT_EQ(b->GetOperand(0)->regNum, 3);
    EXPECT_EQ(c->GetOperand(0)->regNum, 4);
    EXPECT_EQ(placed->GetOperand(0)->regNum, 9);
    // The pass leaves its own fetches flagged just as `placed` was by hand, which is why the
    // second run below finds nothing open and returns 1, as for an empty stage.
    for (IRInst* fetch : {a, b, c}) EXPECT_TRUE(fetch->Flags() & IRInst::kFlagNumberFinal);
    EXPECT_TRUE(s.cfg()->Flags() & CFG::kFlagRegisterMapsChanged);
    // A second run numbers nothing again.
    EXPECT_EQ(s.hw()->NumberVertexInputs(s.cfg()), 1);
    EXPECT_EQ(a->GetOperand(0)->regNum, 1);
}

// Registers 1 to 127 can be handed out; a fetch past them stops the
// compile instead of reading beyond the register map.
TEST(VertexInputs, TheLastRegisterAndOneMore) {
    for (int32_t count : {127, 128}) {
        StageInterface s(11, kStageVertex);
        std::vector<IRInst*> fetches;
        for (int32_t i = 0; i < count; ++i) fetches.push_back(Fetch(s));
        const int32_t result = s.Run([&] { s.hw()->NumberVertexInputs(s.cfg()); });
        if (count == 127) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(fetches.back()->GetOperand(0)->regNum, 127);
        } else {
            EXPECT_EQ(result, 21);
        }
    }
}

TEST(VertexExports, SpecialOutputsAreNoted) {
    struct Case {
        uint32_t semantic;
        uint64_t mask;
        uint32_t special;
        uint8_t rtIndex;
        uint8_t viewport;
        uint8_t stageByte;
    };
    // A mask holds one byte per component with x lowest: 0x77 is written, 0x44 is not. Semantic 12
    // notes the render-target index, 13 the viewport index, 25 both and 24 the stage byte, while 1
    // and 28 raise only the special flag. Semantic 6 raises nothing, and neither does 12 when its
    // mask writes no component.
    const Case cases[] = {
        {12, 0x44444477u, 1, 1, 0, 0}, {13, 0x44444477u, 1, 0, 1, 0}, {25, 0x44444477u, 1, 1, 1, 0},
        {24, 0x44444477u, 1, 0, 0, 1}, {1, 0x44444477u, 1, 0, 0, 0},  {28, 0x44444477u, 1, 0, 0, 0},
        {6, 0x44444477u, 0, 0, 0, 0},  {12, 0x44444444u, 0, 0, 0, 0}, // not written
    };
    for (const Case& c : cases) {
        StageInterface s(11, kStageVertex);
        s.Export(kTypeGeneric, 0, {Word(1, c.semantic, 0), 0, 0, 0}, c.mask);
        s.hw()->NumberVertexExports(s.cfg());
        EXPECT_EQ(s.hw()->SpecialOutputs(), c.special) << c.semantic;
        EXPECT_EQ(s.hw()->RenderTargetIndexWritten(), c.rtIndex) << c.semantic;
        EXPECT_EQ(s.hw()->ViewportIndexWritten(), c.viewport) << c.semantic;
        EXPECT_EQ(s.hw()->StageByte(), c.stageByte) << c.semantic;
    }
}

// Parameter exports become export slots of their location when the stage
// has exports to place; the position export stays.
TEST(VertexExports, ParameterExportsBecomeSlots) {
    for (bool toPlace : {false, true}) {
        StageInterface s(11, kStageVertex);
        // This range flag alone separates the two runs: without it every export keeps its own type
        // and number.
        if (toPlace) s.cfg()->SetRangeFlags(0x10);
        IRInst* position = s.Export(kTypeEP, 0, {Word(1, 0, 0), 0, 0, 0}, IRInst::kWriteAll);
        IRInst* colour = s.Export(kTypeINC0, 3, {Word(1, 7, 0), 0, 0, 0}, IRInst::kWriteAll);
        IRInst* fog = s.Export(kTypeINFOG, 4, {Word(1, 4, 0), 0, 0, 0}, 0x44444477u);
        IRInst* generic = s.Export(kTypeGeneric, 7, {Word(1, 6, 7), 0, 0, 0}, IRInst::kWriteAll);
        s.hw()->NumberVertexExports(s.cfg());
        EXPECT_EQ(Place(position), "6:0");
        EXPECT_EQ(Place(colour), toPlace ? "5:3" : "25:3");
        EXPECT_EQ(Place(fog), toPlace ? "5:4" : "27:4");
        EXPECT_EQ(Place(generic), toPlace ? "5:7" : "29:7");
        // The operand has to share the graph's register for slot 7, beyond showing the right type
        // and number.
        if (toPlace) EXPECT_EQ(generic->GetOperand(0)->vreg, s.cfg()->FindVReg(kTypeSlot, 7));
    }
}

TEST(VertexExports, ThirtyTwoParameterExportsOfAKindAndNoMore) {
    // Locations run from 0, so 32 exports fill 0 to 31 and the 33rd, at location 32, stops the
    // compile.
    for (uint32_t count : {32u, 33u}) {
        StageInterface s(11, kStageVertex);
        for (uint32_t i = 0; i < count; ++i) s.Export(kTypeGeneric, i, {Word(1, 6, i), 0, 0, 0}, IRInst::kWriteAll);
        const int32_t result = s.Run([&] { s.hw()->NumberVertexExports(s.cfg()); });
        EXPECT_EQ(result, count == 32 ? 0 : CompileSession::kErrorGeneric) << count;
    }
}

// A vertex shader feeding a hull shader stores each output at vertex index
// x stride + location x 16 + 4 x component, two components to a store
// where it can, and ends with a fence of the local data share.
TEST(LdsOutputs, ExportsBecomeStoresAndAFence) {
    for (bool option81 : {false, true}) {
        StageInterface s(11, kStageVertex);
        if (option81) s.h.compiler()->SetOption(81);
        // The highest output noted decides the size: 0 and 2 give 3 x 16 = 48 bytes per vertex, so
        // location 1 keeps its room although nothing writes it. Option 81 adds 4 bytes, making 52.
        s.cfg()->NoteOutputNumber(0);
        s.cfg()->NoteOutputNumber(2);
        // Read from the lowest byte up, 0x77447777 writes x, y and w, and 0x44774477 below writes
        // x and z.
        IRInst* xyw = s.Export(kTypeGeneric, 2, {Word(1, 6, 2), 0, 0, 0}, 0x77447777u, 11, 0x00010203u);
        IRInst* xz = s.Export(kTypeGeneric, 0, {Word(1, 14, 0), 0, 0, 0}, 0x44774477u, 12);
        ASSERT_TRUE(s.cfg()->IsMarked(xyw));
        ASSERT_EQ(s.Run([&] { s.hw()->StoreOutputsToLds(s.h.compiler()); }), 0);
        const uint32_t stride = option81 ? 52 : 48;
        EXPECT_EQ(s.hw()->LdsStride(), stride);
        EXPECT_FALSE(s.cfg()->IsMarked(xyw));
        EXPECT_FALSE(s.cfg()->IsMarked(xz));
        // The first export takes a stride move, a multiply, an offset move, an add and a paired
        // store for x and y. Its w then needs only a new offset, an add and a single store, with
        // no second multiply. The second export computes its own product again and fits x and z
        // into one paired store, and one fence closes both.
        EXPECT_EQ(ExitClasses(s.cfg()), "MovFloat,MulLowInt,MovFloat,AddInt,LDSWriteRel,MovFloat,AddInt,LDSWrite,"
                                        "MovFloat,MulLowInt,MovFloat,AddInt,LDSWriteRel,Fence");

        std::vector<IRInst*> insts;
        for (IRInst* inst = s.cfg()->ExitBlock()->FirstInstruction(); inst != s.cfg()->ExitBlock()->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            insts.push_back(inst);
        EXPECT_EQ(MovedValue(insts[0]), stride);
        EXPECT_EQ(insts[1]->GetOperand(1)->regType, 34);
        EXPECT_EQ(insts[1]->GetOperand(2)->vreg, insts[0]->GetOperand(0)->vreg);
        EXPECT_EQ(MovedValue(insts[2]), 2u * 16u);
        // Component w is the fourth, so its offset is 32 + 3 x 4 = 44.
        EXPECT_EQ(MovedValue(insts[5]), 2u * 16u + 12u);
        EXPECT_EQ(MovedValue(insts[10]), 0u);
        // The first export reads its value through swizzle (w, z, y, x):
        // its x and y stores read w and z, its w store x.
        IRInst* pair = insts[4];
        EXPECT_EQ(pair->GetOperand(0)->regType, kTypeLds);
        EXPECT_EQ(pair->GetOperand(1)->vreg, insts[3]->GetOperand(0)->vreg);
        EXPECT_EQ(pair->GetOperand(2)->regNum, 11);
        EXPECT_EQ(pair->GetOperand(2)->component, 0x03030303u);
        EXPECT_EQ(pair->GetOperand(3)->component, 0x02020202u);
        // How far the second component of a pair lies from the first: 1 for x and y here, 2 for x
        // and z in the store at index 12.
        EXPECT_EQ(pair->KindData(6), 1u);
        EXPECT_EQ(insts[7]->GetOperand(2)->component, 0x00000000u);
        EXPECT_EQ(insts[12]->KindData(6), 2u);
        EXPECT_EQ(insts[12]->GetOperand(2)->component, 0x00000000u);
        EXPECT_EQ(insts[12]->GetOperand(3)->component, 0x02020202u);
        IRInst* fence = insts[13];
        EXPECT_EQ(fence->GetOperand(0)->regType, kTypeFence);
        EXPECT_EQ(fence->GetOperand(1)->regType, kTypeLds);
        EXPECT_EQ(fence->KindData(1), 1u);
        // The new stores and the fence carry the mark that the replaced exports lost, so they
        // count as outputs in their place.
        EXPECT_TRUE(s.cfg()->IsMarked(fence));
        EXPECT_TRUE(s.cfg()->IsMarked(pair));

        // Each output is recorded for the hull shader that reads it.
        const std::vector<InterfaceRecord> records = s.Records(false);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].code, 6u);
        EXPECT_EQ(records[0].semanticLocation, 2u);
        // All four components are recorded although the export writes only x, y and w, so this is
        // not its write mask.
        EXPECT_EQ(records[0].componentMask, 15u);
        EXPECT_EQ(records[1].code, 7u);
        EXPECT_EQ(records[1].location[0], 0);
        EXPECT_EQ(s.cfg()->FindVReg(0, 11)->UseCount(), 2u) << "the destroyed export no longer reads it";
    }
}

} // namespace

namespace {

// The render-target and viewport indexes, point size and edge flag leave
// in one export: the first present in that order, writing z, w, x and y.
TEST(MiscVectorExports, MergedIntoTheFirstPresent) {
    constexpr uint32_t kTypeES = 7;
    constexpr uint32_t kTypeVPA = 68;
    {
        StageInterface s(11, kStageVertex);
        IRInst* size = s.Export(kTypeES, 0, {Word(1, 1, 0), 0, 0, 0}, 0x44444477u, 3, 0x01010101u);
        s.hw()->MergeMiscVectorExports(s.cfg());
        EXPECT_EQ(ExitClasses(s.cfg()), "MovFloat,Export");
        EXPECT_EQ(size->GetOperand(0)->component, 0x44444477u);
        // Even a lone export gets a move in front. The move takes over the source register and
        // swizzle, and the export then reads the merged register straight through.
        IRInst* move = static_cast<IRInst*>(size->prev);
        EXPECT_EQ(size->GetOperand(1)->vreg, move->GetOperand(0)->vreg);
        EXPECT_EQ(size->GetOperand(1)->component, IRInst::kIdentitySwizzle);
        EXPECT_EQ(move->GetOperand(1)->regNum, 3);
        EXPECT_EQ(move->GetOperand(1)->component, 0x01010101u);
    }
    {
        StageInterface s(11, 5);
        IRInst* size = s.Export(kTypeES, 0, {Word(1, 1, 0), 0, 0, 0}, 0x44444477u, 3);
        // Comes second in the block but ranks ahead of point size, so it is the one that survives.
        // The masks join as 0x77444444 and 0x44444477 into 0x77444477, and the size's semantic
        // word moves into its x entry.
        IRInst* viewport = s.Export(kTypeVPA, 0, {0, 0, 0, Word(1, 13, 2)}, 0x77444444u, 4, 0x00010203u);
        s.hw()->MergeMiscVectorExports(s.cfg());
        EXPECT_EQ(ExitClasses(s.cfg()), "MovFloat,MovFloat,Export");
        EXPECT_FALSE(size->IsLinked());
        EXPECT_EQ(viewport->GetOperand(0)->component, 0x77444477u);
        EXPECT_EQ(viewport->KindData(3), (13u << 16) | 2u);
        EXPECT_EQ(viewport->KindData(0), 1u << 16);
        // The surviving export's own value is moved first and the size's after it, hence two steps
        // back.
        IRInst* fromViewport = static_cast<IRInst*>(viewport->prev->prev);
        EXPECT_EQ(fromViewport->GetOperand(0)->component, 0x77444444u);
        EXPECT_EQ(fromViewport->GetOperand(1)->component, 0x00000000u) << "w of the export's source swizzle";
    }
    // Stage 1 is left alone: the export gets no move in front of it.
    StageInterface pixel(11, 1);
    pixel.Export(kTypeES, 0, {}, 0x44444477u);
    pixel.hw()->MergeMiscVectorExports(pixel.cfg());
    EXPECT_EQ(ExitClasses(pixel.cfg()), "Export");
}

// The newest generation's merge: the viewport index goes into the high half
// of z, beside the render-target index when both are present (semantic 25),
// after option 193 has sent indexes of 16 and above to 0; point size and
// edge flag take x and y as before.
TEST(MiscVectorExports, TheNewestGenerationPacksBothIndexesIntoZ) {
    constexpr uint32_t kTypeES = 7;
    constexpr uint32_t kTypeRTA = 65;
    constexpr uint32_t kTypeVPA = 68;
    constexpr uint32_t kTypeEF = 105;
    constexpr uint32_t kChipNewest = 16;
    struct Case {
        bool rta, vpa, size, edge, clamp;
        const char* classes;
        uint64_t mask;
        uint32_t zWord;
    };
    // The viewport's w becomes z, so 0x77444444 turns into 0x44774444. Both indexes together
    // change the semantic to 25 but keep the viewport's index 2, not the render target's 1. A
    // viewport alone stays 13, and with the clamp a compare and a select come before the shift.
    const Case cases[] = {
        {false, false, true, false, false, "MovFloat,Export", 0x44444477u, 0},
        {true, true, false, false, false, "MovFloat,LshlInt,BitInsertUint,Export", 0x44774444u, (25u << 16) | 2u},
        {false, true, false, false, true, "SetGEUint,CndEInt,LshlInt,Export", 0x44774444u, (13u << 16) | 2u},
        {true, true, true, true, false, "MovFloat,LshlInt,BitInsertUint,MovFloat,MovFloat,Export", 0x44777777u,
         (25u << 16) | 2u},
    };
    for (const Case& c : cases) {
        StageInterface s(kChipNewest, kStageVertex);
        if (c.clamp) s.h.compiler()->SetOption(193);
        IRInst* first = nullptr;
        // Exports are added in the order of precedence, so the first one added is the one the
        // merge must keep.
        auto add = [&](IRInst* e) {
            if (!first) first = e;
        };
        if (c.rta) add(s.Export(kTypeRTA, 0, {0, 0, Word(1, 12, 1), 0}, 0x44774444u, 3));
        if (c.vpa) add(s.Export(kTypeVPA, 0, {0, 0, 0, Word(1, 13, 2)}, 0x77444444u, 4));
        if (c.size) add(s.Export(kTypeES, 0, {Word(1, 1, 0), 0, 0, 0}, 0x44444477u, 5));
        if (c.edge) add(s.Export(kTypeEF, 0, {0, Word(1, 28, 0), 0, 0}, 0x44447744u, 6));
        ASSERT_EQ(s.Run([&] { s.hw()->MergeMiscVectorExports(s.cfg()); }), 0);
        EXPECT_EQ(ExitClasses(s.cfg()), c.classes) << c.classes;
        EXPECT_EQ(first->GetOperand(0)->component, c.mask) << c.classes;
        if (c.vpa) EXPECT_EQ(first->KindData(2), c.zWord) << c.classes;
        // Every step after the viewport's shift writes the shifted register,
        // which the export reads; without a viewport the moves' register.
        VRegInfo* merged = first->GetOperand(1)->vreg;
        // Steps ahead of the shift, such as the clamp's compare and select, may write other
        // registers and go unchecked. The flag is set on the shift itself, so its result is
        // checked too.
        bool shifted = false;
        for (IRInst* inst = s.cfg()->ExitBlock()->FirstInstruction(); inst != first;
             inst = static_cast<IRInst*>(inst->next)) {
            shifted |= inst->Opcode() == IrLshlInt;
            if (shifted || !c.vpa) EXPECT_EQ(inst->GetOperand(0)->vreg, merged) << c.classes;
        }
        EXPECT_EQ(first->GetOperand(1)->component, IRInst::kIdentitySwizzle) << c.classes;
    }
}

} // namespace
