#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "frontend/HwChip.h"
#include "frontend/HwLimits.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

namespace {

TEST(HwChip, ShaderTypeSelectsSlotMapAndStage)
{
    FakeClient client;
    Compiler* compiler = client.Create(16);
    ASSERT_NE(compiler, nullptr);
    HwLimits* object = compiler->HardwareObject();
    ASSERT_NE(object, nullptr);
    struct Case {
        uint32_t type;
        uint32_t objIndexClass; // IL type 7
        uint32_t outputClass;   // IL type 34
    };
    const Case cases[] = {{0, 21, 41}, {1, 20, 10}, {2, 21, 69}, {3, 21, 41}, {4, 21, 126}, {5, 21, 41}};
    for (const Case& c : cases) {
        ApplyShaderType(c.type << 16, compiler);
        EXPECT_EQ(compiler->CurrentStage(), c.type);
        EXPECT_EQ(compiler->HardwareObject()->RegisterClass(7), static_cast<int32_t>(c.objIndexClass)) << c.type;
        EXPECT_EQ(compiler->HardwareObject()->RegisterClass(34), static_cast<int32_t>(c.outputClass)) << c.type;
    }
    ApplyShaderType(9u << 16, compiler);
    EXPECT_EQ(compiler->CurrentStage(), 5u);
    EXPECT_EQ(object->RegisterClass(6), -1);
    EXPECT_EQ(object->RegisterClass(200), -1);
    DestroyCompiler(compiler);
    EXPECT_EQ(client.LiveAllocations(), 0u);
}

TEST(HwLimits, LimitWordsAndRange)
{
    FakeClient client;
    Compiler* compiler = client.Create(11);
    HwLimits* object = compiler->HardwareObject();
    EXPECT_EQ(object->LiteralTableSize(), 256);
    EXPECT_EQ(object->LimitWord(12), 1024);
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

struct StageSetup {
    ShaderInput input{};
    CompileParams params{};
    void Apply(Compiler* compiler, uint32_t stageKind, uint32_t hwStage)
    {
        params.hwStage = hwStage;
        input.params = &params;
        compiler->SetCurrentStage(stageKind);
        compiler->SetStageEntry(stageKind, &input);
    }
};

TEST(HwLimits, ComparisonOpcodes)
{
    FakeClient client;
    Compiler* compiler = client.Create(11);
    HwLimits* object = compiler->HardwareObject();
    struct Case {
        uint32_t relop;
        bool integer;
        int32_t opcode;
        bool swap;
    };
    const Case cases[] = {{0, false, 136, false}, {1, true, 152, false}, {4, false, 135, true},
                          {5, true, 153, true},   {3, false, 134, false}, {6, false, 0, false}};
    for (const Case& c : cases) {
        bool swap = !c.swap;
        EXPECT_EQ(object->ComparisonOpcode(c.relop, c.integer, &swap), c.opcode) << c.relop;
        EXPECT_EQ(swap, c.swap) << c.relop;
    }
    DestroyCompiler(compiler);
}

TEST(HwLimits, InputLocationsAndSwizzlesByGeneration)
{
    FakeClient client;
    Compiler* durnok = client.Create(11);
    Compiler* ardo4 = client.Create(16);
    int32_t reg = -1;
    uint32_t swizzle = 7;
    durnok->HardwareObject()->FixedInputLocation(5, &reg, &swizzle);
    EXPECT_EQ(reg, 1);
    EXPECT_EQ(swizzle, 0x02020202u);
    ardo4->HardwareObject()->FixedInputLocation(5, &reg, &swizzle);
    EXPECT_EQ(reg, 1);
    EXPECT_EQ(swizzle, 0u);

    StageSetup setup;
    setup.Apply(ardo4, 0, 2); // vertex shader running as the export stage
    uint32_t out = 0;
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
    EXPECT_TRUE(ardo4->HardwareObject()->IsVertexOrPixelStage());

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

TEST(HwLimits, DurnokHandsOutItsOwnConstantsInOrder)
{
    FakeClient client;
    Compiler* compiler = client.Create(11);
    HwLimits* object = compiler->HardwareObject();
    object->BeginStage();
    EXPECT_EQ(object->AllocateConstantRegister(14, 0, -7, false), 2);
    EXPECT_EQ(object->AllocateConstantRegister(15, 0, -7, false), 3);
    EXPECT_EQ(object->AllocateConstantRegister(13, 1, -7, false), 4);
    EXPECT_EQ(object->AllocateConstantRegister(13, 0, -7, false), -7); // not Durnok's to hand out
    for (int i = 3; i < 126; ++i)
        object->AllocateConstantRegister(14, 0, -7, false);
    EXPECT_EQ(object->AllocateConstantRegister(14, 0, -7, true), -1);
    EXPECT_EQ(compiler->RunGuarded([&] { object->AllocateConstantRegister(14, 0, -7, false); }),
              CompilerBase::kErrorNoConstantRegister);
    object->BeginStage();
    EXPECT_EQ(object->AllocateConstantRegister(14, 0, -7, false), 2);
    DestroyCompiler(compiler);
}

TEST(HwLimits, GenerationConstants)
{
    FakeClient client;
    Compiler* durnok = client.Create(11);
    Compiler* kilmaro = client.Create(12);
    Compiler* ardo4 = client.Create(16);
    EXPECT_EQ(durnok->HardwareObject()->LimitC(), 8192);
    EXPECT_EQ(kilmaro->HardwareObject()->LimitC(), 16384);
    EXPECT_EQ(ardo4->HardwareObject()->LimitC(), 16384);
    EXPECT_EQ(durnok->HardwareObject()->ConstantE(), 8);
    EXPECT_EQ(ardo4->HardwareObject()->ConstantE(), 2);
    StageSetup setup;
    setup.Apply(kilmaro, 1, 5);
    EXPECT_EQ(kilmaro->HardwareObject()->ConstantE(), 8);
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

TEST(HwLimits, RegisterUseMarksGoToTheHardwareStagesOutput)
{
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
    object->MarkRegisterUsed(300);
    EXPECT_EQ(pixel.usedRegisters[1], 1u << 8);
    EXPECT_EQ(pixel.usedRegistersB[7], 1u << 31);
    EXPECT_EQ(pixel.registerMaskC, 1u << 1);
    EXPECT_EQ(pixel.lowRegisters[3], 1u << 31);
    setup.params.flags = 1u << 10;
    object->MarkRegisterUsed(0);
    object->MarkLowRegisterUsed(0);
    EXPECT_EQ(pixel.usedRegisters[0], 0u);
    EXPECT_EQ(pixel.lowRegisters[0], 1u);
    DestroyCompiler(compiler);
}

TEST(HwLimits, OperandClassChecks)
{
    FrontEndHarness h;
    HwLimits* object = h.compiler()->HardwareObject();
    VRegInfo* temp = h.cfg()->FindOrCreateVReg(0, 0, 0);   // renameable
    VRegInfo* fixed = h.cfg()->FindOrCreateVReg(2, 0, 0);  // not
    IRInst* add = IRInst::Create(17, h.compiler(), false);  // plain ALU
    IRInst* store = IRInst::Create(126, h.compiler(), false); // IrScratchStore: a memory access
    EXPECT_TRUE(object->CheckOperandClass(add, 1, fixed, false, false));
    EXPECT_TRUE(object->CheckOperandClass(store, 1, temp, false, false));
    EXPECT_FALSE(object->CheckOperandClass(store, 1, fixed, false, false));
    EXPECT_TRUE(object->CheckOperandClass(store, 2, fixed, false, false)); // scratch stores accept kind 2
}

} // namespace

namespace {

TEST(HwLimits, CapabilitiesByGeneration)
{
    FakeClient client;
    struct Case {
        uint32_t chip;
        bool e, f, i, j, l, q, r;
    };
    const Case cases[] = {
        {11, true, false, false, false, true, true, false},   // Durnok
        {12, true, false, false, false, true, false, false},  // Kilmaro
        {14, true, false, true, false, false, true, false},   // Lostram
        {17, true, false, true, false, false, true, false},   // Ardo31 changes nothing
        {16, false, true, false, true, false, true, true},    // Ardo4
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
        EXPECT_EQ(o->LimitA(), 64);
        EXPECT_EQ(o->LimitB(), 128);
        DestroyCompiler(compiler);
    }
}

TEST(HwLimits, ExportOpcodeFollowsTheHardwareStage)
{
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
    EXPECT_EQ(o->ExportOpcode(), 39);
    setup.Apply(compiler, 0, 0);
    EXPECT_TRUE(o->IsLocalStageVertex());
    DestroyCompiler(compiler);
}

} // namespace
