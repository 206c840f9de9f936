/*
 * Creates compilers for chosen chip numbers through a fake client and checks the answers of the
 * hardware object each one owns. The chip number given to Create selects the generation whose
 * limits, opcodes, swizzles and registers are expected. Answers that also depend on the shader
 * come from a parameter record, which StageSetup fills and hands to the compiler as the entry of
 * the current stage. That record is read when a question is asked, so several tests change a flag
 * and simply ask again. State kept per stage, such as constant registers, stream masks and use
 * marks, begins at BeginStage, which therefore follows the setup wherever both appear.
 */
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "frontend/HwChip.h"
#include "frontend/IROpcodes.h"
#include "frontend/HwLimits.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// One compiler goes through all the types in turn, so each ApplyShaderType call has to replace the
// slot map left by the type before it.
TEST(HwChip, ShaderTypeSelectsSlotMapAndStage) {
    FakeClient client;
    Compiler* compiler = client.Create(16);
    ASSERT_NE(compiler, nullptr);
    HwLimits* object = compiler->HardwareObject();
    ASSERT_NE(object, nullptr);
    struct Case {
        uint32_t type;
        uint32_t objIndexClass; // IL type 7
        uint32_t outputClass; // IL type 34
    };
    // Class 7 moves only for type 1, while class 34 has its own value for types 1, 2 and 4. Types
    // 0, 3 and 5 expect the same pair, 21 and 41.
    const Case cases[] = {{0, 21, 41}, {1, 20, 10}, {2, 21, 69}, {3, 21, 41}, {4, 21, 126}, {5, 21, 41}};
    for (const Case& c : cases) {
        // The type is passed from bit 16 upwards, so type 2 goes in as 0x20000.
        ApplyShaderType(c.type << 16, compiler);
        EXPECT_EQ(compiler->CurrentStage(), c.type);
        EXPECT_EQ(compiler->HardwareObject()->RegisterClass(7), static_cast<int32_t>(c.objIndexClass)) << c.type;
        EXPECT_EQ(compiler->HardwareObject()->RegisterClass(34), static_cast<int32_t>(c.outputClass)) << c.type;
    }
    // Type 9 is outside the six types above. The stage reads 5 afterwards, the value the last case
    // had already set.
    ApplyShaderType(9u << 16, compiler);
    EXPECT_EQ(compiler->CurrentStage(), 5u);
    // The pointer fetched before any type was applied still answers here. An IL type without a
    // class gives -1 rather than an error.
    EXPECT_EQ(object->RegisterClass(6), -1);
    EXPECT_EQ(object->RegisterClass(200), -1);
    DestroyCompiler(compiler);
    // The count is taken after the destroy, because until then the compiler still holds memory
    // from the client.
    EXPECT_EQ(client.LiveAllocations(), 0u);
}

TEST(HwLimits, LimitWordsAndRange) {
    FakeClient client;
    Compiler* compiler = client.Create(11);
    HwLimits* object = compiler->HardwareObject();
    EXPECT_EQ(object->LiteralTableSize(), 256);
    EXPECT_EQ(object->LimitWord(12), 1024);
    // The upper edge lies between 2 and 3, and -1 counts as in range, so a caller can't use this
    // check to filter out a "none" value of -1.
    EXPECT_TRUE(object->InRange(-1));
    EXPECT_TRUE(object->InRange(2));
    EXPECT_FALSE(object->InRange(3));
    EXPECT_FALSE(object->SupportsHalfPacking());
    DestroyCompiler(compiler);
    Compiler* lostram = client.Create(14);
    EXPECT_TRUE(lostram->HardwareObject()->SupportsHalfPacking());
    DestroyCompiler(lostram);
}

} // namespace

namespace {

// The compiler is given the address of input, which in turn points at params in the same object. A
// setup must therefore outlive the questions asked through it and must not be copied or moved
// after Apply. In return, a later write to params is seen without another Apply.
struct StageSetup {
    ShaderInput input{};
    CompileParams params{};
    // Sets the current stage and fills the entry of that same stage, so a question about the
    // current stage finds this record. Only hwStage is rewritten in params, so flags and other
    // words set earlier survive repeated calls.
    void Apply(Compiler* compiler, uint32_t stageKind, uint32_t hwStage) {
        params.hwStage = hwStage;
        input.params = &params;
        compiler->SetCurrentStage(stageKind);
        compiler->SetStageEntry(stageKind, &input);
    }
};

TEST(HwLimits, ComparisonOpcodes) {
    FakeClient client;
    Compiler* compiler = client.Create(11);
    HwLimits* object = compiler->HardwareObject();
    struct Case {
        uint32_t relop;
        bool integer;
        int32_t opcode;
        bool swap;
    };
    // The same answer covers opcode and swap together: relation 4 gives 135 with the swap set,
    // relation 3 gives 134 without it. Relation 6 has no comparison, which shows as opcode 0.
    const Case cases[] = {{0, false, 136, false}, {1, true, 152, false},  {4, false, 135, true},
                          {5, true, 153, true},   {3, false, 134, false}, {6, false, 0, false}};
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails. This also holds for relation 6, which must still write false.
        bool swap = !c.swap;
        EXPECT_EQ(object->ComparisonOpcode(c.relop, c.integer, &swap), c.opcode) << c.relop;
        EXPECT_EQ(swap, c.swap) << c.relop;
    }
    DestroyCompiler(compiler);
}

TEST(HwLimits, InputLocationsAndSwizzlesByGeneration) {
    FakeClient client;
    Compiler* durnok = client.Create(11);
    Compiler* ardo4 = client.Create(16);
    int32_t reg = -1;
    uint32_t swizzle = 7;
    durnok->HardwareObject()->FixedInputLocation(5, &reg, &swizzle);
    EXPECT_EQ(reg, 1);
    // A swizzle holds one component number per byte, 0 for x up to 3 for w, so 0x02020202 reads z
    // four times.
    EXPECT_EQ(swizzle, 0x02020202u);
    ardo4->HardwareObject()->FixedInputLocation(5, &reg, &swizzle);
    EXPECT_EQ(reg, 1);
    EXPECT_EQ(swizzle, 0u);

    StageSetup setup;
    setup.Apply(ardo4, 0, 2); // vertex shader running as the export stage
    uint32_t out = 0;
    // The return value is the input register and the swizzle picks the component in it. As the
    // export stage the vertex index is z of register 1; the local stage below finds it in w of
    // register 0.
    EXPECT_EQ(ardo4->HardwareObject()->VertexIndexInput(&out), 1);
    EXPECT_EQ(out, 0x02020202u);
    EXPECT_EQ(ardo4->HardwareObject()->InputSwizzleB(&out), 1);
    EXPECT_EQ(out, 0x01010101u);
    EXPECT_EQ(ardo4->HardwareObject()->InputUseByte(0), 1);
    EXPECT_EQ(ardo4->HardwareObject()->ConstantC(), 3);
    setup.Apply(ardo4, 0, 0); // local stage
    EXPECT_EQ(ardo4->HardwareObject()->VertexIndexInput(&out), 0);
    EXPECT_EQ(out, 0x03030303u);
    EXPECT_EQ(ardo4->HardwareObject()->ConstantC(), 2);
    setup.Apply(ardo4, 5, 7); // domain shader as export stage
    EXPECT_EQ(ardo4->HardwareObject()->InputSwizzleA(&out), 1);
    EXPECT_EQ(out, 0x03030303u);
    // The answer covers more than its name: a domain shader at hardware stage 7 counts, while
    // stage kind 4 at hardware stage 1 below does not.
    EXPECT_TRUE(ardo4->HardwareObject()->IsVertexOrPixelStage());

    // Both compilers now point at the one record, so this call changes the hardware stage for
    // ardo4 too. That is harmless because ardo4 is asked nothing more.
    setup.Apply(durnok, 4, 1);
    EXPECT_EQ(durnok->HardwareObject()->InputSwizzleA(&out), 0);
    EXPECT_EQ(out, 0x01010101u);
    EXPECT_EQ(durnok->HardwareObject()->VertexIndexInput(&out), 0);
    EXPECT_EQ(out, 0x01010101u);
    EXPECT_FALSE(durnok->HardwareObject()->IsVertexOrPixelStage());
    EXPECT_EQ(durnok->HardwareObject()->ConstantC(), 1);
    setup.Apply(durnok, 1, 5);
    EXPECT_TRUE(durnok->HardwareObject()->IsVertexOrPixelStage());

    DestroyCompiler(durnok);
    DestroyCompiler(ardo4);
    EXPECT_EQ(client.LiveAllocations(), 0u);
}

} // namespace

namespace {

// Kinds 14 and 15, and kind 13 with second argument 1, draw from one shared counter that starts at
// 2. For a request this generation does not serve, the third argument comes back unchanged, here
// -7.
TEST(HwLimits, DurnokHandsOutItsOwnConstantsInOrder) {
    FakeClient client;
    Compiler* compiler = client.Create(11);
    HwLimits* object = compiler->HardwareObject();
    object->BeginStage();
    EXPECT_EQ(object->AllocateConstantRegister(14, 0, -7, false), 2);
    EXPECT_EQ(object->AllocateConstantRegister(15, 0, -7, false), 3);
    EXPECT_EQ(object->AllocateConstantRegister(13, 1, -7, false), 4);
    EXPECT_EQ(object->AllocateConstantRegister(13, 0, -7, false), -7); // not Durnok's to hand out
    // Registers 2, 3 and 4 are already out. The loop runs 123 times, for i from 3 to 125, and
    // takes 5 to 127, so 126 registers are in use and the next request must fail.
    for (int i = 3; i < 126; ++i) object->AllocateConstantRegister(14, 0, -7, false);
    // With the last argument true, running out is reported as -1 and the caller carries on.
    EXPECT_EQ(object->AllocateConstantRegister(14, 0, -7, true), -1);
    // With the last argument false, running out raises a compiler error instead of returning, so
    // the call has to run inside RunGuarded, which hands back the error code.
    EXPECT_EQ(compiler->RunGuarded([&] { object->AllocateConstantRegister(14, 0, -7, false); }),
              CompilerBase::kErrorNoConstantRegister);
    // A new stage starts the counter again at 2, even after the registers had run out.
    object->BeginStage();
    EXPECT_EQ(object->AllocateConstantRegister(14, 0, -7, false), 2);
    DestroyCompiler(compiler);
}

TEST(HwLimits, GenerationConstants) {
    FakeClient client;
    Compiler* durnok = client.Create(11);
    Compiler* kilmaro = client.Create(12);
    Compiler* ardo4 = client.Create(16);
    EXPECT_EQ(durnok->HardwareObject()->LimitC(), 8192);
    EXPECT_EQ(kilmaro->HardwareObject()->LimitC(), 16384);
    EXPECT_EQ(ardo4->HardwareObject()->LimitC(), 16384);
    // Durnok and Ardo4 answer this without any stage entry set; the Kilmaro answer below depends
    // on a flag in the record.
    EXPECT_EQ(durnok->HardwareObject()->ConstantE(), 8);
    EXPECT_EQ(ardo4->HardwareObject()->ConstantE(), 2);
    StageSetup setup;
    setup.Apply(kilmaro, 1, 5);
    EXPECT_EQ(kilmaro->HardwareObject()->ConstantE(), 8);
    // Bit 9 of the flags moves the Kilmaro answer from 8 to 2. It is set after Apply and still
    // takes effect, since the record is read at each question.
    setup.params.flags = 1u << 9;
    EXPECT_EQ(kilmaro->HardwareObject()->ConstantE(), 2);
    DestroyCompiler(durnok);
    DestroyCompiler(kilmaro);
    DestroyCompiler(ardo4);
}

} // namespace

#include "frontend/IRInst.h"
#include "frontend/VRegInfo.h"
#include "FrontEndHarness.h"

namespace {

// The marks land in the output registered under kTablePixelOutput, because the setup puts the
// shader at hardware stage 5. That entry has to be in place before the first mark.
TEST(HwLimits, RegisterUseMarksGoToTheHardwareStagesOutput) {
    FakeClient client;
    Compiler* compiler = client.Create(14);
    HwLimits* object = compiler->HardwareObject();
    ShaderOutput pixel{};
    compiler->SetStageEntry(kTablePixelOutput, &pixel);
    StageSetup setup;
    setup.Apply(compiler, 1, 5);
    object->MarkRegisterUsed(40);
    object->MarkRegisterUsedB(255);
    object->MarkRegisterUsedC(33);
    object->MarkLowRegisterUsed(127);
    object->MarkLowRegisterUsed(128);
    // Register 300 must leave the checked words alone: wrapped to 44 it would set bit 12 of word
    // 1, and the exact comparison below would fail.
    object->MarkRegisterUsed(300);
    // The maps hold 32 registers per word: 40 is word 1, bit 8, and 255 is word 7, bit 31.
    EXPECT_EQ(pixel.usedRegisters[1], 1u << 8);
    EXPECT_EQ(pixel.usedRegistersB[7], 1u << 31);
    // This mask is a single word, so 33 comes out as bit 1.
    EXPECT_EQ(pixel.registerMaskC, 1u << 1);
    EXPECT_EQ(pixel.lowRegisters[3], 1u << 31);
    // Flag bit 10 stops MarkRegisterUsed from recording register 0, but MarkLowRegisterUsed still
    // records it.
    setup.params.flags = 1u << 10;
    object->MarkRegisterUsed(0);
    object->MarkLowRegisterUsed(0);
    EXPECT_EQ(pixel.usedRegisters[0], 0u);
    EXPECT_EQ(pixel.lowRegisters[0], 1u);
    DestroyCompiler(compiler);
}

// The refused call differs from each accepted one in a single respect: the instruction, the
// register kind or the operand index. A register that can't be renamed is thus refused for operand
// 1 of the store, yet accepted for operand 2 and for the plain ALU instruction. The harness
// supplies the compiler, so nothing is destroyed here.
TEST(HwLimits, OperandClassChecks) {
    FrontEndHarness h;
    HwLimits* object = h.compiler()->HardwareObject();
    VRegInfo* temp = h.cfg()->FindOrCreateVReg(0, 0, 0); // renameable
    VRegInfo* fixed = h.cfg()->FindOrCreateVReg(2, 0, 0); // not
    IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), false); // plain ALU
    IRInst* store = IRInst::Create(IrScratchStore, h.compiler(), false); // a memory access
    EXPECT_TRUE(object->CheckOperandClass(add, 1, fixed, false, false));
    EXPECT_TRUE(object->CheckOperandClass(store, 1, temp, false, false));
    EXPECT_FALSE(object->CheckOperandClass(store, 1, fixed, false, false));
    EXPECT_TRUE(object->CheckOperandClass(store, 2, fixed, false, false)); // scratch stores accept kind 2
}

} // namespace

namespace {

TEST(HwLimits, CapabilitiesByGeneration) {
    FakeClient client;
    struct Case {
        uint32_t chip;
        bool e, f, i, j, l, q, r;
    };
    // Chip numbers do not follow the order of the generations: 17 answers exactly like 14, while
    // 16 differs from both. A test such as "chip at least 16" would therefore group the wrong
    // chips.
    const Case cases[] = {
        {11, true, false, false, false, true, true, false}, // Durnok
        {12, true, false, false, false, true, false, false}, // Kilmaro
        {14, true, false, true, false, false, true, false}, // Lostram
        {17, true, false, true, false, false, true, false}, // Ardo31 changes nothing
        {16, false, true, false, true, false, true, true}, // Ardo4
    };
    for (const Case& c : cases) {
        Compiler* compiler = client.Create(c.chip);
        HwLimits* o = compiler->HardwareObject();
        EXPECT_EQ(o->CapabilityE(), c.e) << c.chip;
        EXPECT_EQ(o->CapabilityF(), c.f) << c.chip;
        EXPECT_EQ(o->CapabilityI(), c.i) << c.chip;
        EXPECT_EQ(o->CapabilityJ(), c.j) << c.chip;
        EXPECT_EQ(o->CapabilityL(), c.l) << c.chip;
        EXPECT_EQ(o->CapabilityQ(), c.q) << c.chip;
        EXPECT_EQ(o->CapabilityR(), c.r) << c.chip;
        // These two limits are the same on all five chips, so they have no column in the table.
        EXPECT_EQ(o->LimitA(), 64);
        EXPECT_EQ(o->LimitB(), 128);
        DestroyCompiler(compiler);
    }
}

// The opcode follows hwStage: 830 for a vertex shader at 2 and for a domain shader at 7, the
// ordinary float export for a vertex shader at 4. The stage predicates look at the shader kind and
// the hardware stage together, which is why each Apply sets both.
TEST(HwLimits, ExportOpcodeFollowsTheHardwareStage) {
    FakeClient client;
    Compiler* compiler = client.Create(14);
    HwLimits* o = compiler->HardwareObject();
    StageSetup setup;
    setup.Apply(compiler, 0, 2);
    EXPECT_EQ(o->ExportOpcode(), 830);
    EXPECT_TRUE(o->IsExportStageVertex());
    setup.Apply(compiler, 5, 7);
    EXPECT_EQ(o->ExportOpcode(), 830);
    EXPECT_TRUE(o->IsExportStageDomain());
    setup.Apply(compiler, 0, 4);
    EXPECT_EQ(o->ExportOpcode(), IrExportFloat);
    setup.Apply(compiler, 0, 0);
    EXPECT_TRUE(o->IsLocalStageVertex());
    DestroyCompiler(compiler);
}

} // namespace

namespace {

TEST(HwLimits, InternalResourcesFollowFlagBit10) {
    FakeClient client;
    Compiler* compiler = client.Create(13);
    HwLimits* object = compiler->HardwareObject();
    StageSetup setup;
    setup.params.internalResourceWords[0] = 11;
    setup.params.internalResourceWords[1] = 12;
    setup.params.internalResourceWords[2] = 13;
    setup.params.internalResourceWords[3] = 14;
    setup.Apply(compiler, 1, 5);
    // Starts at a value neither answer uses, so both the 128 and the later 0 must have been
    // written by the call.
    int32_t out = -5;
    // With bit 10 clear, the four resources are the record's words 0 to 3, in the order A to D.
    EXPECT_EQ(object->InternalResourceA(&out), 11);
    EXPECT_EQ(out, 128);
    EXPECT_EQ(object->InternalResourceB(), 12);
    EXPECT_EQ(object->InternalResourceC(), 13);
    EXPECT_EQ(object->InternalResourceD(), 14);
    // With bit 10 set, the record's words are ignored and fixed numbers above the base 4096 are
    // used instead. The offsets don't run in letter order: A is 4, B is 5, C is 9 and D is 6, with
    // the constant buffer at 7.
    setup.params.flags = 1u << 10;
    EXPECT_EQ(object->InternalResourceA(&out), 4100);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(object->InternalResourceB(), 4101);
    EXPECT_EQ(object->InternalResourceC(), 4105);
    EXPECT_EQ(object->InternalResourceD(), 4102);
    EXPECT_EQ(object->InternalConstantBuffer(), 4103);
    EXPECT_EQ(object->InternalResourceBase(), 4096);
    // Internal constant buffer places of entries 1-10 (vector, component).
    const int32_t places[10][2] = {{0, 0}, {0, 2}, {0, 1}, {1, 2}, {0, 3}, {1, 0}, {1, 1}, {0, 0}, {0, 0}, {1, 3}};
    // Entries count from 1, hence the minus one: entry 4 reads places[3], which is vector 1,
    // component 2. Entries 1, 8 and 9 share the place (0, 0), so a place does not identify an
    // entry.
    for (int32_t entry = 1; entry <= 10; ++entry) {
        EXPECT_EQ(object->InternalEntryVector(entry), places[entry - 1][0]) << entry;
        EXPECT_EQ(object->InternalEntryComponent(entry), places[entry - 1][1]) << entry;
    }
    // The entry just past the last one gives -1, which keeps it apart from a valid vector 0.
    EXPECT_EQ(object->InternalEntryVector(11), -1);
    DestroyCompiler(compiler);
}

TEST(HwLimits, RecordFlagsAndWordsPerGeneration) {
    struct Case {
        uint32_t chip;
        uint32_t flags;
        uint32_t stageKind;
        int32_t modeBits;
        bool flag10VertexOrPixel;
        bool localVertex, domain, pixel;
    };
    // On chip 11 the mode bits come from flag bit 3, giving 1, or flag bit 12, giving 2. The chip
    // 16 row gets 2 with neither bit set. The same flags with stage kind 2 also give false for the
    // bit 10 question on chip 11 and true on chip 16.
    const Case cases[] = {
        {11, 1u << 3, 0, 1, false, false, false, false},
        {11, 1u << 12, 1, 2, false, false, false, false},
        {13, 0, 1, 0, false, false, false, false},
        {11, (1u << 10) | (1u << 2), 0, 0, true, true, false, false},
        {11, (1u << 10) | (1u << 2), 2, 0, false, false, false, false},
        {16, (1u << 10) | (1u << 2), 2, 2, true, false, false, false},
        {14, 1u << 2, 5, 0, false, false, true, false},
        {15, 1u << 2, 1, 0, false, false, false, true},
    };
    for (const Case& c : cases) {
        FakeClient client;
        Compiler* compiler = client.Create(c.chip);
        HwLimits* object = compiler->HardwareObject();
        StageSetup setup;
        setup.params.flags = c.flags;
        setup.params.descriptorValues[1] = 21;
        setup.params.descriptorValues[5] = 25;
        // The hardware stage is 4 in every case, so the three stage answers below rest on flag bit
        // 2 and the shader kind. IsLocalVertexFlag can thus be true when the shader is not at
        // hardware stage 0.
        setup.Apply(compiler, c.stageKind, 4);
        EXPECT_EQ(object->RecordModeBits(), c.modeBits) << c.chip << " " << c.flags;
        EXPECT_EQ(object->StageFlag10AndVertexOrPixel(), c.flag10VertexOrPixel) << c.chip << " " << c.flags;
        EXPECT_EQ(object->IsLocalVertexFlag(), c.localVertex) << c.chip;
        EXPECT_EQ(object->IsDomainFlag(), c.domain) << c.chip;
        EXPECT_EQ(object->IsPixelFlag(), c.pixel) << c.chip;
        // The letters count from zero in the descriptor values: B is index 1 and F is index 5.
        EXPECT_EQ(object->StageDescriptorValueB(), 21);
        EXPECT_EQ(object->StageDescriptorValueF(), 25);
        DestroyCompiler(compiler);
    }
}

// The rasterised stream is settled in two steps: BeginStage makes a first choice from the record,
// and SelectRasterizedStream corrects it once the streams with outputs are known.
TEST(HwLimits, RasterisedStreamAtStageStartAndAfterOutputs) {
    struct Case {
        uint32_t flags;
        uint32_t streamWord;
        uint32_t rasterized;
        uint32_t maskBits; // streams with outputs
        int32_t atStart;
        int32_t selected;
    };
    // The third and fourth rows differ only in the mask. Stream 2 is chosen at the start in both;
    // it stays when bit 2 is set, and becomes -1 when only bit 1 is. With stream word 2 the
    // choice, 5 or 6, stands even though the mask is empty.
    const Case cases[] = {
        {0, 2, 5, 0, 5, 5}, // mask of streams, stream output off
        {1u << 5, 0, 3, 0, -1, -1}, // stream output on, no stream word
        {1u << 5, 1, 2, 1u << 2, 2, 2}, // rasterised stream has outputs
        {1u << 5, 1, 2, 1u << 1, 2, -1}, // it has none
        {1u << 5, 2, 6, 0, 6, 6}, // mode 2 keeps the mask
        {0, 0, 3, 0, 0, 0}, // nothing asked
    };
    for (const Case& c : cases) {
        FakeClient client;
        Compiler* compiler = client.Create(12);
        HwLimits* object = compiler->HardwareObject();
        StageSetup setup;
        setup.params.flags = c.flags;
        setup.params.streamWord = c.streamWord;
        setup.params.rasterizedStream = c.rasterized;
        setup.Apply(compiler, 2, 3);
        // Must follow Apply, since the first choice is made from the record's flags and stream
        // words.
        object->BeginStage();
        EXPECT_EQ(object->RasterizedStreamWord(), c.atStart) << c.flags << " " << c.streamWord;
        for (uint32_t s = 0; s < 32; ++s) {
            // The stream number is taken modulo 32: stream 2 is passed as 34 and must still set
            // bit 2.
            if (c.maskBits & (1u << s)) object->SetStreamMaskBit(s + 32);
        }
        // Runs after the mask is filled; called earlier, it would find no outputs and drop stream
        // 2 in the third row.
        object->SelectRasterizedStream();
        EXPECT_EQ(object->RasterizedStreamWord(), c.selected) << c.flags << " " << c.streamWord;
        DestroyCompiler(compiler);
    }
}

TEST(HwLimits, StreamOutEntriesAreReadWithinTheRecordCount) {
    FakeClient client;
    Compiler* compiler = client.Create(11);
    HwLimits* object = compiler->HardwareObject();
    const uint32_t entries[2][5] = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
    StageSetup setup;
    setup.params.streamOutCount = 2;
    setup.params.streamOutEntries = entries;
    setup.Apply(compiler, 2, 3);
    EXPECT_EQ(object->RecordStreamOutCount(), 2u);
    EXPECT_EQ(object->StreamOutEntryWord(1, 4), 10u);
    // Both indices are checked: entry 2 is past the count of two and word 5 is past the five words
    // of an entry. Either one reads as 0 instead of running off the array.
    EXPECT_EQ(object->StreamOutEntryWord(2, 0), 0u);
    EXPECT_EQ(object->StreamOutEntryWord(0, 5), 0u);
    // 8 is the third word of the second entry, while 11 appears in neither entry.
    EXPECT_TRUE(object->HasStreamOutEntry(8));
    EXPECT_FALSE(object->HasStreamOutEntry(11));
    // The count in the record is still 2, but without a list it is reported as 0, so a loop over
    // the count never touches the null pointer.
    setup.params.streamOutEntries = nullptr;
    EXPECT_EQ(object->RecordStreamOutCount(), 0u);
    EXPECT_FALSE(object->HasStreamOutEntry(8));
    DestroyCompiler(compiler);
}

TEST(HwLimits, Ardo4SystemValueSwizzles) {
    struct Case {
        uint32_t stageKind;
        uint32_t hwStage;
        uint32_t wordP, wordQ;
        uint32_t primitiveOut;
        int32_t primitive;
        uint32_t instanceOut;
        int32_t instance;
        bool capabilityU;
    };
    // The two export words move the instance id of a vertex shader: at hardware stage 2 with both
    // set it is z of register 1, and with only the first set it is x of register 2. At stage 7
    // with only the second set it is again z of register 1. These three rows are also the ones
    // with capability U.
    const Case cases[] = {
        {4, 1, 0, 0, 0, 0, 0x03030303u, 0, false},           {5, 2, 0, 0, 0, 2, 0x03030303u, 0, false},
        {5, 4, 0, 0, 0x03030303u, 0, 0x03030303u, 0, false}, {0, 0, 0, 0, 0x02020202u, 0, 0x01010101u, 1, false},
        {0, 2, 1, 1, 0x02020202u, 0, 0x02020202u, 1, true},  {0, 2, 1, 0, 0x02020202u, 0, 0, 2, true},
        {0, 7, 0, 1, 0x02020202u, 0, 0x02020202u, 1, true},  {0, 4, 0, 0, 0x02020202u, 0, 0x03030303u, 0, false},
    };
    for (const Case& c : cases) {
        FakeClient client;
        Compiler* compiler = client.Create(16);
        HwLimits* object = compiler->HardwareObject();
        StageSetup setup;
        setup.params.exportWords[0] = c.wordP;
        setup.params.exportWords[1] = c.wordQ;
        setup.Apply(compiler, c.stageKind, c.hwStage);
        object->BeginStage();
        // No expected swizzle equals this value, so the rows expecting 0 fail if the call leaves
        // it unwritten.
        uint32_t out = 0xDEAD;
        EXPECT_EQ(object->PrimitiveIndexSwizzle(&out), c.primitive) << c.stageKind << "/" << c.hwStage;
        EXPECT_EQ(out, c.primitiveOut) << c.stageKind << "/" << c.hwStage;
        EXPECT_EQ(object->StoredByteA(), 1);
        EXPECT_EQ(object->GsInstanceIdSwizzle(&out), c.instance) << c.stageKind << "/" << c.hwStage;
        EXPECT_EQ(out, c.instanceOut) << c.stageKind << "/" << c.hwStage;
        EXPECT_EQ(object->InputUseByte(1), 1);
        EXPECT_EQ(object->CapabilityU(), c.capabilityU) << c.stageKind << "/" << c.hwStage;
        // A domain shader at hardware stage 2 finds its location in y and z of register 1; the
        // other rows expect x and y of register 0. The lowest byte picks the first of the two
        // components and the remaining bytes repeat the second.
        EXPECT_EQ(object->DomainLocationSwizzle(&out), c.stageKind == 5 && c.hwStage == 2 ? 1 : 0);
        EXPECT_EQ(out, c.stageKind == 5 && c.hwStage == 2 ? 0x02020201u : 0x01010100u);
        DestroyCompiler(compiler);
    }
}

// The oldest generations' primitive index: x of the first register in a
// hull stage, w in a domain stage, z in every other stage (the geometry
// stage's id in v2), whatever the hardware stage; the use is noted.
TEST(HwLimits, DurnokPrimitiveIndexSwizzle) {
    struct Case {
        uint32_t stageKind, hwStage, out;
    };
    // The two domain rows differ only in hardware stage and expect the same w, which shows that
    // the hardware stage plays no part here.
    const Case cases[] = {{4, 1, 0},           {5, 4, 0x03030303u}, {5, 2, 0x03030303u},
                          {2, 3, 0x02020202u}, {0, 4, 0x02020202u}, {1, 5, 0x02020202u}};
    for (const Case& c : cases) {
        FakeClient client;
        Compiler* compiler = client.Create(11);
        HwLimits* object = compiler->HardwareObject();
        StageSetup setup;
        setup.Apply(compiler, c.stageKind, c.hwStage);
        object->BeginStage();
        // Read before the question is asked, to show that the later 1 comes from
        // PrimitiveIndexSwizzle itself and not from BeginStage.
        EXPECT_EQ(object->StoredByteA(), 0);
        uint32_t out = 0xDEAD;
        EXPECT_EQ(object->PrimitiveIndexSwizzle(&out), 0) << c.stageKind;
        EXPECT_EQ(out, c.out) << c.stageKind << "/" << c.hwStage;
        EXPECT_EQ(object->StoredByteA(), 1);
        DestroyCompiler(compiler);
    }
}

TEST(HwLimits, PerStageBookkeepingStartsClean) {
    FakeClient client;
    Compiler* compiler = client.Create(11);
    HwLimits* object = compiler->HardwareObject();
    StageSetup setup;
    setup.Apply(compiler, 1, 5);
    compiler->ResetArenas(true);
    object->BeginStage();
    object->NoteUsedIndex(4);
    object->SetStoredByteB(3);
    object->SetStoredByteC();
    int dummy = 0;
    object->AddPendingObject(&dummy);
    // The same pointer is added twice on purpose: duplicates are kept, so the pending count is 2.
    object->AddPendingObject(&dummy);
    // The count is one more than the index noted, so index 4 gives 5.
    EXPECT_EQ(object->UsedCount(), 5);
    EXPECT_EQ(object->PendingCount(), 2u);
    EXPECT_EQ(object->StoredByteB(), 3);
    EXPECT_EQ(object->StoredByteC(), 1);
    // Starting another stage has to clear everything noted above, or one shader's marks would
    // carry over into the next.
    object->BeginStage();
    EXPECT_EQ(object->UsedCount(), 0);
    EXPECT_EQ(object->PendingCount(), 0u);
    EXPECT_EQ(object->StoredByteB(), 0);
    EXPECT_EQ(object->StoredByteC(), 0);
    // The input is a fraction of a full turn and the result is in radians: half a turn gives pi in
    // single precision.
    EXPECT_FLOAT_EQ(object->ScaleAngle(0.5f), 3.14159275f);
    EXPECT_TRUE(object->IsFirstWithFlag(0, true));
    EXPECT_FALSE(object->IsFirstWithFlag(1, true));
    EXPECT_EQ(object->ForwardToLimitA(), 64);
    compiler->Reset(false);
    DestroyCompiler(compiler);
    EXPECT_EQ(client.LiveAllocations(), 0u);
}

} // namespace
