/*
 * Checks how the declared inputs of a stage get their places and how interface records describe
 * them. A test typically declares inputs through StageInterface with Decl or Generic, runs Assign
 * or one pass directly, and reads back places, flags, error values or records. Assign renumbers
 * the declared registers, so places are compared after it, while location words, partner indexes
 * and taken registers are set before it. Masks hold one byte per component from x up, 0x77 for
 * written and 0x44 for not written; swizzle bytes hold the number of the component read.
 */
#include "InterfaceHarness.h"

#include "support/BitVector.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace sc;

namespace {

// Register types as plain numbers. Place prints a register as type:number, so "98:2" in the checks
// below is register 2 of kTypeLdsParam and "0:1" is register 1 of kTypeR.
constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeIN = 23;
constexpr int32_t kTypeINC0 = 25;
constexpr int32_t kTypeINC1 = 26;
constexpr int32_t kTypeINFOG = 27;
constexpr int32_t kTypePIVO = 41;
constexpr int32_t kTypeLdsParam = 98;
constexpr int32_t kTypeLineStipple = 113;
// Given as a declaration's input type when the input is not interpolated; Assign then moves it to
// a kTypeR hardware register or, for barycentrics, to part of one.
constexpr uint32_t kNotAnInputRange = 52;
constexpr uint32_t kNoInputRegister = 21;

TEST(PixelInputs, InterpolatedInputsTakeSlotsInOrderWithFogAndStippleLast) {
    StageInterface in;
    IRInst* stipple = in.Decl(kTypeLineStipple, 0, kNotAnInputRange, {Word(1, 6, 9), 0, 0, 0}, 0x44444477u);
    IRInst* fog = in.Decl(kTypeINFOG, 0, kTypeINFOG, {Word(1, 4, 0), 0, 0, 0}, 0x44444477u);
    IRInst* a = in.Generic(0, 0);
    IRInst* b = in.Generic(1, 1);
    IRInst* c = in.Generic(2, 2);
    ASSERT_EQ(in.Assign(), 0);
    EXPECT_EQ(Place(a), "98:0");
    EXPECT_EQ(Place(b), "98:1");
    EXPECT_EQ(Place(c), "98:2");
    EXPECT_EQ(Place(fog), "98:3");
    // The stipple input is not interpolated: it takes the first free
    // hardware input register, for good.
    EXPECT_EQ(Place(stipple), "0:0");
    EXPECT_TRUE(stipple->Flags() & IRInst::kFlagNumberFinal);
    EXPECT_FALSE(in.cfg()->FreeRegs(0)->Test(0));
    EXPECT_TRUE(in.cfg()->Flags() & CFG::kFlagRegisterMapsChanged);
    EXPECT_EQ(in.cfg()->HighestInputSlot(), 3);
    EXPECT_EQ(in.cfg()->InputSlotMask(), 0xFu);

    const std::vector<InterfaceRecord> records = in.Records(true);
    ASSERT_EQ(records.size(), 4u);
    // Five inputs give four records, as the stipple in its hardware register yields none. The
    // generics have semantic 6 and code 6, the fog semantic 4 and code 4, and the records run in
    // slot order.
    const uint32_t codes[] = {6, 6, 6, 4};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].code, codes[i]) << i;
        EXPECT_EQ(records[i].location[0], i) << i;
        EXPECT_EQ(records[i].location[3], i) << i;
        EXPECT_EQ(records[i].valid, 1u);
    }
    EXPECT_EQ(records[0].componentMask, 0xFu);
    EXPECT_EQ(in.Records(false).size(), 0u);
}

// The last parameter slot is 32; the next input stops the compile.
TEST(PixelInputs, ParameterSlotsEndAt32) {
    // With 33 inputs the last one lands in slot 32. The 34th would need slot 33, and that number
    // is what the compiler keeps as its error value.
    for (uint32_t count : {33u, 34u}) {
        StageInterface in;
        std::vector<IRInst*> decls;
        for (uint32_t i = 0; i < count; ++i) decls.push_back(in.Generic(static_cast<int32_t>(i), i));
        const int32_t result = in.Assign();
        if (count == 33) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Place(decls.back()), "98:32");
        } else {
            EXPECT_EQ(result, CompileSession::kErrorGeneric);
            EXPECT_EQ(in.h.compiler()->ErrorValue(), 33);
        }
    }
}

// StageInterface that are not interpolated take free hardware registers below 64,
// skipping those either map holds taken; the 65th finds none.
TEST(PixelInputs, HardwareInputRegistersEndAtTheLimit) {
    {
        StageInterface in;
        // A set bit means a free register, and a register must be free in both maps. With 0 taken
        // in map 1 and 2 taken in map 0, the first input gets 1 and the second gets 3.
        in.cfg()->FreeRegs(1)->Clear(0);
        in.cfg()->FreeRegs(0)->Clear(2);
        IRInst* first = in.Decl(kTypeR, 7, kNotAnInputRange, {Word(1, 6, 0), 0, 0, 0});
        IRInst* second = in.Decl(kTypeR, 8, kNotAnInputRange, {Word(1, 6, 1), 0, 0, 0});
        IRInst* placed = in.Decl(kTypeR, 40, kNotAnInputRange, {Word(1, 6, 2), 0, 0, 0});
        // A number that is already final is kept: 40 stays 40 and its bit in the free map is left
        // set, yet it still counts for the highest slot and the slot mask.
        placed->SetFlags(IRInst::kFlagNumberFinal);
        ASSERT_EQ(in.Assign(), 0);
        EXPECT_EQ(Place(first), "0:1");
        EXPECT_EQ(Place(second), "0:3");
        EXPECT_EQ(Place(placed), "0:40");
        EXPECT_TRUE(in.cfg()->FreeRegs(0)->Test(40));
        EXPECT_EQ(in.cfg()->HighestInputSlot(), 40);
        // Numbers wrap at 32 in the mask, so register 40 sets bit 40 - 32 = 8.
        EXPECT_EQ(in.cfg()->InputSlotMask(), (1u << 1) | (1u << 3) | (1u << 8));
    }
    for (int32_t count : {64, 65}) {
        StageInterface in;
        for (int32_t i = 0; i < count; ++i) in.Decl(kTypeR, 100 + i, kNotAnInputRange, {Word(1, 6, 0), 0, 0, 0});
        const int32_t result = in.Assign();
        EXPECT_EQ(result, count == 64 ? 0 : static_cast<int32_t>(kNoInputRegister)) << count;
    }
}

// One record per group of components that share a semantic and, unless
// the input is paired, an index; colour inputs take their location word.
TEST(PixelInputs, ComponentGroupsAndSemanticLocations) {
    struct Record {
        uint32_t code;
        uint32_t semanticLocation;
        uint32_t mask;
    };
    struct Case {
        const char* name;
        uint32_t inputType;
        std::array<uint32_t, 4> words;
        uint64_t mask;
        uint32_t location;
        uint8_t flagsA;
        uint32_t partnerIndex;
        std::vector<Record> records;
    };
    // With y undeclared and w not written, x and z remain: mask 1 + 4 = 0x5. In the paired case z
    // has index 7 against 3 for x and y, but paired bit 0x10 in 0x14 lets them share one record,
    // with partner index 5 in the upper half of the location: (5 << 16) | 3. Both colour types
    // give code 2; INC0 turns locations 0 and 1 into 0 and 2, INC1 turns 0, 1 and 2 into 1, 3 and
    // 2.
    const Case cases[] = {
        {"two indexes",
         kTypeIN,
         {Word(1, 6, 3), Word(1, 6, 3), Word(1, 6, 4), 0},
         IRInst::kWriteAll,
         0,
         0,
         0,
         {{6, 3, 0x3}, {6, 4, 0x4}}},
        {"undeclared and unwritten components",
         kTypeIN,
         {Word(1, 6, 1), 0, Word(1, 6, 1), Word(1, 6, 1)},
         0x44777777u,
         0,
         0,
         0,
         {{6, 1, 0x5}}},
        {"mixed semantics",
         kTypeIN,
         {Word(1, 0, 0), Word(1, 0, 0), Word(2, 17, 0), Word(1, 14, 2)},
         IRInst::kWriteAll,
         0,
         0,
         0,
         {{0, 0, 0x3}, {12, 0, 0x4}, {7, 2, 0x8}}},
        {"paired",
         kTypeIN,
         {Word(1, 6, 3), Word(1, 6, 3), Word(1, 6, 7), 0},
         IRInst::kWriteAll,
         0,
         0x14,
         5,
         {{6, (5u << 16) | 3, 0x7}}},
        {"colour 1 of INC0", kTypeINC0, {Word(1, 7, 0), 0, 0, 0}, 0x44444477u, 1, 0, 0, {{2, 2, 0x1}}},
        {"colour 0 of INC0", kTypeINC0, {Word(1, 7, 0), 0, 0, 0}, 0x44444477u, 0, 0, 0, {{2, 0, 0x1}}},
        {"colour 0 of INC1", kTypeINC1, {Word(1, 8, 0), 0, 0, 0}, 0x44444477u, 0, 0, 0, {{2, 1, 0x1}}},
        {"colour 1 of INC1", kTypeINC1, {Word(1, 8, 0), 0, 0, 0}, 0x44444477u, 1, 0, 0, {{2, 3, 0x1}}},
        {"colour 2 of INC1", kTypeINC1, {Word(1, 8, 0), 0, 0, 0}, 0x44444477u, 2, 0, 0, {{2, 2, 0x1}}},
    };
    for (const Case& c : cases) {
        StageInterface in;
        IRInst* decl = in.Decl(c.inputType, 0, c.inputType, c.words, c.mask, c.flagsA);
        decl->SetLocationWord(c.location);
        decl->SetPartnerIndex(c.partnerIndex);
        ASSERT_EQ(in.Assign(), 0) << c.name;
        const std::vector<InterfaceRecord> records = in.Records(true);
        ASSERT_EQ(records.size(), c.records.size()) << c.name;
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].code, c.records[i].code) << c.name << " " << i;
            EXPECT_EQ(records[i].semanticLocation, c.records[i].semanticLocation) << c.name << " " << i;
            EXPECT_EQ(records[i].componentMask, c.records[i].mask) << c.name << " " << i;
            EXPECT_EQ(records[i].declLocation, c.location) << c.name;
        }
    }
}

// A PIVO input carrying only semantics the hardware supplies is not
// interpolated; one with another semantic is, and its location word
// becomes its slot. A semantic outside the table stops the compile.
TEST(PixelInputs, PivoInputsAndUnknownSemantics) {
    // Semantics 17 and 31 together leave the first input to a hardware register; in the second, a
    // single component with semantic 6 is enough for interpolation. Slots and hardware registers
    // are counted apart, so both inputs end up with number 0.
    StageInterface in;
    IRInst* supplied = in.Decl(kTypeR, 5, kTypePIVO, {Word(1, 17, 0), Word(1, 31, 0), 0, 0}, 0x44447777u);
    IRInst* generic = in.Decl(kTypePIVO, 3, kTypePIVO, {Word(1, 17, 0), Word(1, 6, 2), 0, 0}, 0x44447777u);
    generic->SetLocationWord(77);
    ASSERT_EQ(in.Assign(), 0);
    EXPECT_EQ(Place(supplied), "0:0");
    EXPECT_EQ(Place(generic), "98:0");
    EXPECT_EQ(generic->LocationWord(), 0u);

    StageInterface bad;
    bad.Decl(kTypeIN, 0, kTypeIN, {Word(1, 29, 0), 0, 0, 0}, 0x44444477u);
    EXPECT_EQ(bad.Assign(), CompileSession::kErrorGeneric);
    EXPECT_EQ(bad.h.compiler()->ErrorValue(), 29);
}

TEST(PixelInputs, RecordFieldsFollowTheFlagsAndModes) {
    StageInterface in;
    // All four components share semantic 6 and index 0, so one record covers them although the
    // first field of w is 2 and not 1. Three alike and then a different w is the shape that gives
    // modePattern 1. In 0x16, bit 0x04 is pairable and 0x10 is paired; in 0x0E, bit 0x04 is flat.
    IRInst* decl = in.Decl(kTypeIN, 0, kTypeIN, {Word(1, 6, 0), Word(1, 6, 0), Word(1, 6, 0), Word(2, 6, 0)},
                           IRInst::kWriteAll, 0x16, 0x0E);
    decl->SetLocationWord(9);
    ASSERT_EQ(in.Assign(), 0);
    const std::vector<InterfaceRecord> records = in.Records(true);
    ASSERT_EQ(records.size(), 1u);
    const InterfaceRecord& r = records[0];
    EXPECT_EQ(r.flat, 1);
    EXPECT_EQ(r.perspective, 1);
    EXPECT_EQ(r.centroid, 1);
    EXPECT_EQ(r.flagA1, 1);
    EXPECT_EQ(r.sample, 1);
    EXPECT_EQ(r.pairable, 1);
    EXPECT_EQ(r.paired, 1);
    EXPECT_EQ(r.modePattern, 1u);
    EXPECT_EQ(r.declLocation, 9u);

    struct Mode {
        uint32_t bytes;
        uint32_t code;
    };
    // The highest byte belongs to w. Three 5s with w at 6 give 1, three 6s with w at 5 give 2, and
    // all 6s give 3. The last case has its odd byte at x and gives 0, like a uniform 5 or 4.
    for (Mode m : {Mode{0x06050505u, 1}, Mode{0x05060606u, 2}, Mode{0x06060606u, 3}, Mode{0x05050505u, 0},
                   Mode{0x04040404u, 0}, Mode{0x05050506u, 0}})
        EXPECT_EQ(ModePatternCode(m.bytes), m.code) << std::hex << m.bytes;
}

// Outside the pixel stage a record describes another stage's outputs;
// vertex-pipeline stages count its location only when they hand their
// outputs on through memory.
TEST(PixelInputs, OtherStageRecordsAndTheUsedLocationCount) {
    struct Case {
        uint32_t stage;
        int32_t usedCount;
    };
    for (Case c : {Case{2, 6}, Case{3, 6}, Case{0, 0}, Case{4, 0}, Case{5, 0}}) {
        StageInterface in(11, c.stage);
        Durnok::InterfaceEntry entry{};
        entry.location = 5;
        entry.code = 6;
        entry.componentMask = 0x3;
        entry.flagsA = 0x10;
        // The low interpolation bits are all set in the entry, so the zero checks on flat and
        // perspective show that the record drops them here, while paired bit 0x10 of flagsA comes
        // through.
        entry.flagsB = 0x0F;
        in.hw()->RecordInterfaceEntry(entry);
        ASSERT_EQ(in.Records(false).size(), 1u) << c.stage;
        const InterfaceRecord r = in.Records(false)[0];
        EXPECT_EQ(r.location[1], 5);
        EXPECT_EQ(r.paired, 1);
        EXPECT_EQ(r.flat, 0) << "other-stage records carry no interpolation";
        EXPECT_EQ(r.perspective, 0);
        EXPECT_EQ(in.Records(true).size(), 0u);
        EXPECT_EQ(in.hw()->UsedCount(), c.usedCount) << c.stage;
    }
}

TEST(PixelInputs, SelectBarycentric) {
    struct Case {
        bool p, q, r, s;
        int32_t bary;
    };
    // The answer is the number of a barycentric register, the same numbering the type 99
    // declarations use. When p, q and r are false, s decides between 2 and 6; when p alone of the
    // three is true, s changes nothing and the answer is 5 both times.
    const Case cases[] = {{0, 0, 0, 0, 2}, {1, 0, 0, 0, 5}, {0, 0, 0, 1, 6}, {1, 1, 1, 1, 3},
                          {1, 0, 1, 0, 4}, {0, 1, 1, 1, 0}, {0, 0, 1, 1, 1}, {1, 0, 0, 1, 5}};
    for (const Case& c : cases) EXPECT_EQ(Durnok::SelectBarycentric(c.p, c.q, c.r, c.s), c.bary);
}

TEST(PixelInputs, PackComponentInfoModes) {
    StageInterface in;
    IRInst* decl = in.Decl(kTypeIN, 0, 24, {0, Word(1, 6, 0x35), 0, 0}, 0x44447744u);
    struct Case {
        int32_t mode;
        uint32_t inputType;
        uint32_t word;
        uint32_t packed;
    };
    // The declaration writes y alone, so word 1 is the one packed. In mode 2 the low four bits of
    // the index pick a table entry and the bits above are added to it: 0x20 splits into 0 and 2,
    // giving 2 + 2 * 23 = 48; 0x3D splits into 13 and 3, giving 3 + 2 * 33 = 69; 0x35 splits into
    // 5 and 3, giving just 3.
    const Case cases[] = {
        {0, kTypeIN, Word(1, 6, 0x35), 0x35},
        {1, 24, Word(1, 6, 0x35), 0x35}, // INTEX: the index
        {1, kTypeINFOG, Word(1, 6, 0x35), 10},
        {1, kTypeIN, Word(1, 6, 0x35), 7}, // the semantic plus one
        {2, kTypeIN, Word(1, 6, 0x35), 3}, // e 5: g
        {2, kTypeIN, Word(1, 6, 0x20), 2 + 2 * (3 + 7 + 13)},
        {2, kTypeIN, Word(1, 6, 0x3D), 3 + 2 * (13 + 7 + 13)},
        {2, kTypeIN, Word(1, 6, 0x3E), 0x3E}, // no table entry: as stored
    };
    for (const Case& c : cases) {
        in.cfg()->SetModeWord(c.mode);
        decl->KindData(4) = c.inputType;
        decl->KindData(1) = c.word;
        EXPECT_EQ(in.cfg()->PackComponentInfo(decl), c.packed) << c.mode << " " << std::hex << c.word;
    }
}

TEST(PixelInputs, PairingNeedsHalfPackingAndNotOption175) {
    struct Case {
        uint32_t chip;
        bool option175;
        bool pairs;
    };
    for (Case c : {Case{11, false, false}, Case{14, true, false}, Case{14, false, true}}) {
        StageInterface in(c.chip);
        if (c.option175) in.h.compiler()->SetOption(175);
        // The first input uses components x and y and the third uses z and w, so they do not
        // overlap and can be joined. The second has flat bit 0x04 in its last argument, unlike the
        // others. The fourth is kept out by bit 0x01 in 0x05, even though pairable bit 0x04 is
        // set.
        IRInst* x = in.Decl(kTypeIN, 0, kTypeIN, {Word(1, 6, 2), Word(1, 6, 2), 0, 0}, IRInst::kWriteAll, 0x04);
        IRInst* flatOne = in.Decl(kTypeIN, 1, kTypeIN, {Word(1, 6, 3), 0, 0, 0}, IRInst::kWriteAll, 0x04, 0x04);
        IRInst* y = in.Decl(kTypeIN, 2, kTypeIN, {0, 0, Word(1, 9, 4), Word(1, 9, 4)}, IRInst::kWriteAll, 0x04);
        IRInst* notPairable = in.Decl(kTypeIN, 3, kTypeIN, {Word(1, 6, 5), 0, 0, 0}, IRInst::kWriteAll, 0x05);
        x->SetLocationWord(11);
        in.hw()->PairPixelInputs(in.h.compiler());
        EXPECT_EQ(notPairable->InterpFlagsA(), 0x05);
        EXPECT_EQ(flatOne->InterpFlagsA(), 0x04) << "no candidate with the same flat bit";
        if (!c.pairs) {
            EXPECT_EQ(x->InterpFlagsA(), 0x04) << c.chip;
            EXPECT_EQ(x->KindData(2), 0u);
            continue;
        }
        EXPECT_EQ(x->InterpFlagsA(), 0x14);
        EXPECT_EQ(y->InterpFlagsA(), 0x14);
        // The first input takes over the partner's index, 4, and its words for z and w; in return
        // the partner receives the first input's location word, 11.
        EXPECT_EQ(x->PartnerIndex(), 4u);
        EXPECT_EQ(x->KindData(0), Word(1, 6, 2)) << "its own components stay";
        EXPECT_EQ(x->KindData(2), Word(1, 9, 4));
        EXPECT_EQ(x->KindData(3), Word(1, 9, 4));
        EXPECT_EQ(y->PartnerLocation(), 11u);
    }
}

// An input whose components are interpolated differently is not paired.
TEST(PixelInputs, MixedInterpolationIsNotPaired) {
    StageInterface in(14);
    IRInst* x = in.Decl(kTypeIN, 0, kTypeIN, {Word(1, 6, 2), 0, 0, 0}, IRInst::kWriteAll, 0x04);
    IRInst* y = in.Decl(kTypeIN, 1, kTypeIN, {0, Word(1, 6, 3), 0, 0}, IRInst::kWriteAll, 0x04);
    // The components in use, x and y, do not overlap and chip 14 pairs, so these two would
    // otherwise be joined. Giving components 2 and 3 different modes keeps the first input out,
    // and the second then has no partner.
    x->GetOperand(0)->vreg->SetInterpolationMode(2, 0x13);
    x->GetOperand(0)->vreg->SetInterpolationMode(3, 0x10);
    in.hw()->PairPixelInputs(in.h.compiler());
    EXPECT_TRUE(x->GetOperand(0)->vreg->MixedInterpolation());
    EXPECT_FALSE(y->GetOperand(0)->vreg->MixedInterpolation());
    EXPECT_EQ(x->InterpFlagsA(), 0x04);
    EXPECT_EQ(y->InterpFlagsA(), 0x04);
}

TEST(PixelInputs, FindInputDeclBySemantic) {
    StageInterface in;
    in.Decl(kTypeIN, 0, kTypeIN, {Word(1, 6, 0), 0, 0, 0});
    IRInst* face = in.Decl(kTypeIN, 1, kTypeIN, {Word(1, 6, 1), Word(1, 17, 0), 0, Word(1, 17, 0)});
    // Carries semantic 18 but writes no component, so the search must pass it by. The mask then
    // comes back as 0x44444444 and does not keep the answer of the search before it.
    IRInst* unwritten = in.Decl(kTypeIN, 2, kTypeIN, {Word(1, 18, 0), 0, 0, 0}, 0x44444444u);
    (void)unwritten;
    uint64_t mask = 0;
    EXPECT_EQ(Durnok::FindInputDeclBySemantic(17, in.cfg(), &mask), face);
    EXPECT_EQ(mask, 0x77447744u);
    EXPECT_EQ(Durnok::FindInputDeclBySemantic(18, in.cfg(), &mask), nullptr);
    EXPECT_EQ(mask, 0x44444444u);
}

// Reads of only the substituted components read the value, reads of only
// the components still declared stay, mixed reads go through a merge
// temporary written right after the declarations.
TEST(PixelInputs, SubstituteInputComponents) {
    StageInterface in;
    Compiler* compiler = in.h.compiler();
    IRInst* decl = in.Decl(kTypeIN, 0, kTypeIN, {Word(1, 6, 0), Word(1, 17, 0), Word(1, 6, 0), Word(1, 6, 0)});
    VRegInfo* input = decl->GetOperand(0)->vreg;
    VRegInfo* value = in.cfg()->FindOrCreateVReg(kTypeR, 50, 0);
    Block* body = in.h.compiler()->GetFrontEndCFG()->ExitBlock();
    auto read = [&](uint64_t swizzle, int32_t dst) {
        IRInst* move = IRInst::CreateUnary(IrMovFloat, in.cfg()->FindOrCreateVReg(kTypeR, dst, 0), IRInst::kWriteAll,
                                           input, swizzle, compiler);
        in.cfg()->AppendInst(move, body);
        return move;
    };
    IRInst* onlyFace = read(0x01010101u, 60);
    IRInst* onlyKept = read(0x03020002u, 61);
    IRInst* mixed = read(0x03020100u, 62);
    const uint64_t selector = 0x00000000u; // the value's x
    Durnok::SubstituteInputComponents(decl, value, 0x44447744u, selector, in.cfg(), compiler);

    EXPECT_EQ(decl->KindData(1), 0x60000u);
    EXPECT_EQ(decl->KindData(0), Word(1, 6, 0));
    EXPECT_EQ(onlyFace->GetOperand(1)->vreg, value);
    EXPECT_EQ(onlyFace->GetOperand(1)->component, 0x00000000u);
    EXPECT_EQ(onlyKept->GetOperand(1)->vreg, input);
    VRegInfo* merge = mixed->GetOperand(1)->vreg;
    ASSERT_NE(merge, input);
    ASSERT_NE(merge, value);
    // The merge register holds each component at its own place, so a mixed read changes its
    // register but keeps its swizzle.
    EXPECT_EQ(mixed->GetOperand(1)->component, 0x03020100u);
    EXPECT_TRUE(input->HasUse(onlyKept));
    EXPECT_FALSE(input->HasUse(onlyFace));
    EXPECT_FALSE(input->HasUse(mixed));
    EXPECT_TRUE(value->HasUse(onlyFace));

    // The two merge writes follow the declarations: the value's components
    // first, then the input's.
    IRInst* first = static_cast<IRInst*>(in.cfg()->EntryBlock()->DeclPoint()->next);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->Opcode(), IrMovFloat);
    EXPECT_EQ(first->GetOperand(0)->vreg, merge);
    // The two masks split the register without overlap: 0x44447744 writes y from the value,
    // 0x77774477 writes x, z and w from the input. Both writes must come before the program's
    // reads of the merge register.
    EXPECT_EQ(first->GetOperand(0)->component, 0x44447744u);
    EXPECT_EQ(first->GetOperand(1)->vreg, value);
    IRInst* second = static_cast<IRInst*>(first->next);
    ASSERT_EQ(second->Opcode(), IrMovFloat);
    EXPECT_EQ(second->GetOperand(0)->component, 0x77774477u);
    EXPECT_EQ(second->GetOperand(1)->vreg, input);
    EXPECT_TRUE(merge->HasUse(mixed));
}

} // namespace

namespace {

constexpr int32_t kTypeBaryCoord = 99;

// Barycentric declarations of each set of kinds share registers by pair;
// kind 6 always has its own. Each row: kinds declared, then per
// declaration the register it becomes and its mask.
TEST(PixelInputs, BarycentricDeclarationsSharePairedRegisters) {
    struct Case {
        std::vector<int32_t> kinds;
        std::vector<std::string> places;
        std::vector<uint64_t> masks;
        int32_t registers;
    };
    const uint64_t low = 0x44447777u, high = 0x77774444u, three = 0x44777777u;
    // Kinds 0 and 1 form a pair, as do 2 and 3: the even kind takes x and y, the odd one z and w.
    // A kind without its partner takes the low half, as 1 does in the third row. Registers go by
    // kind, not by declaration order: in the second row 6 is declared first and still gets
    // register 1. Kind 2, declared twice in the fourth row, gets the same place both times.
    const Case cases[] = {
        {{0, 1, 6}, {"0:0", "0:0", "0:1"}, {low, high, three}, 2},
        {{6, 1, 0}, {"0:1", "0:0", "0:0"}, {three, high, low}, 2},
        {{1}, {"0:0"}, {low}, 1},
        {{5, 2, 3, 2}, {"0:1", "0:0", "0:0", "0:0"}, {low, low, high, low}, 2},
        {{4, 0}, {"0:1", "0:0"}, {low, low}, 2},
    };
    for (const Case& c : cases) {
        StageInterface in;
        std::vector<IRInst*> decls;
        for (int32_t kind : c.kinds) decls.push_back(in.Decl(kTypeBaryCoord, kind, kNotAnInputRange, {0, 0, 0, 0}));
        IRInst* generic = in.Generic(0, 0);
        IRInst* flat = in.Decl(kTypeR, 9, kNotAnInputRange, {Word(1, 6, 1), 0, 0, 0});
        ASSERT_EQ(in.Assign(), 0);
        for (size_t i = 0; i < decls.size(); ++i) {
            EXPECT_EQ(Place(decls[i]), c.places[i]) << c.kinds.size() << " kinds, declaration " << i;
            EXPECT_EQ(decls[i]->GetOperand(0)->component, c.masks[i]) << i;
            EXPECT_NE(decls[i]->Flags() & IRInst::kFlagNumberFinal, 0u);
        }
        // The other inputs go on as before, past the registers taken.
        EXPECT_EQ(Place(generic), "98:0");
        EXPECT_EQ(Place(flat), "0:" + std::to_string(c.registers));
        EXPECT_NE(in.cfg()->Flags() & CFG::kFlagRegisterMapsChanged, 0u);
    }
    // A barycentric number outside the kinds is refused.
    StageInterface bad;
    bad.Decl(kTypeBaryCoord, 7, kNotAnInputRange, {0, 0, 0, 0});
    EXPECT_EQ(bad.Assign(), CompileSession::kErrorGeneric);
}

} // namespace
