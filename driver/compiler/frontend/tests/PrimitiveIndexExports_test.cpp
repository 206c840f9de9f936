#include "InterfaceHarness.h"

#include "support/BitVector.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace sc;

namespace {

constexpr int32_t kTypeParameter = 41;
constexpr int32_t kTypePrimitiveIndex = 17;
constexpr uint32_t kFlagPrimitiveIndex = 0x4;

std::string Corpus(const char* name) {
    std::ifstream in(std::string(IL_CORPUS_DIR) + "/" + name + ".il");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A vertex or domain shader whose record asks for the primitive index
// exports it once more, past its own outputs: x of PRIM 0 as semantic 16 of
// the new parameter; an export-stage domain shader also gives the driver
// that number. Without the flag, or in another stage, nothing changes.
TEST(PrimitiveIndexExports, VertexPipelineStagesExportTheIndexPastTheirOutputs) {
    struct Case {
        const char* program;
        uint32_t flags;
        uint32_t hwStage;
        const char* exit; // the exit block's instructions after the build
        int32_t number; // the new parameter's number
        int32_t driverNumber; // what the hardware object keeps for the driver
    };
    const Case cases[] = {
        // o0 (the position) and o1 are parameters 0 and 1; the exports of
        // the parameter and the position come first.
        {"vs_passthrough", kFlagPrimitiveIndex, 4, "ExportFloat,ExportFloat,ExportFloat", 2, -1},
        {"vs_passthrough", 0, 4, "ExportFloat,ExportFloat", -1, -1},
        // A vertex shader whose outputs go through memory exports to the
        // ring.
        {"vs_passthrough", kFlagPrimitiveIndex, 2, "ExportRingYB", 2, -1},
        {"ds_domain", kFlagPrimitiveIndex, 4, "ExportFloat,ExportFloat", 1, -1},
        {"ds_domain", kFlagPrimitiveIndex, 2, "ExportRingYB", 1, 1},
        {"ds_domain", kFlagPrimitiveIndex, 7, "ExportRingYB", 1, 1},
        {"ds_domain", 0, 2, "", -1, -1},
        // A compute shader has no primitive to pass.
        {"cs_add", kFlagPrimitiveIndex, 6, "", -1, -1},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::string(c.program) + " flags " + std::to_string(c.flags) + " stage " + std::to_string(c.hwStage);
        FrontEndHarness h;
        ShaderInput input{};
        CompileParams params{};
        params.flags = c.flags;
        params.hwStage = c.hwStage;
        input.params = &params;
        for (uint32_t stage = 0; stage < 6; ++stage) h.compiler()->SetStageEntry(stage, &input);
        ASSERT_EQ(h.BuildStage(Corpus(c.program)), 0) << what;
        EXPECT_EQ(ExitClasses(h.cfg()), c.exit) << what;
        auto* hw = static_cast<Durnok*>(h.compiler()->HardwareObject());
        EXPECT_EQ(hw->PrimitiveExportNumber(), c.driverNumber) << what;
        EXPECT_EQ(h.cfg()->ExportStageMarker(), c.number >= 0 ? 3 : 0) << what;
        const char* fault = "";
        EXPECT_TRUE(h.cfg()->Verify(true, &fault)) << what << ": " << fault;
        if (c.number < 0) continue;
        // The index's export is the last of the exit block.
        IRInst* exportInst = h.cfg()->ExitBlock()->LastInstruction();
        ASSERT_NE(exportInst, nullptr) << what;
        EXPECT_EQ(exportInst->GetOperand(0)->regType, kTypeParameter) << what;
        EXPECT_EQ(exportInst->GetOperand(0)->regNum, c.number) << what;
        EXPECT_EQ(WriteMaskLetters(exportInst->GetOperand(0)->component), "wDDD") << what;
        EXPECT_EQ(exportInst->GetOperand(1)->regType, kTypePrimitiveIndex) << what;
        EXPECT_EQ(exportInst->GetOperand(1)->regNum, 0) << what;
        EXPECT_EQ(exportInst->GetOperand(1)->component, 0u) << what << ": x";
        EXPECT_EQ(exportInst->KindData(0), 0x100000u + static_cast<uint32_t>(c.number)) << what;
        EXPECT_TRUE(exportInst->Flags() & IRInst::kFlagMarked) << what;
        // The index is read: the export is one of its uses.
        VRegInfo* index = h.cfg()->FindVReg(kTypePrimitiveIndex, 0);
        ASSERT_NE(index, nullptr) << what;
        EXPECT_EQ(index->UseCount(), 1u) << what;
        EXPECT_TRUE(index->HasUse(exportInst)) << what;
        // The graph goes on through the value form and every later phase
        // to the missing translator.
        EXPECT_EQ(h.compiler()->RunGuarded([&] { h.compiler()->RunFrontEndPath(); }), CompilerBase::kErrorNotSupported)
            << what;
        EXPECT_STREQ(h.compiler()->LastRefusal(), "front-end translation") << what;
        EXPECT_TRUE(h.cfg()->VerifyValueForm()) << what;
        EXPECT_TRUE(exportInst->Flags() & IRInst::kFlagLive) << what << ": the sweep keeps the export";
    }
}

// Numbers already taken by a parameter register of the graph or given
// before are passed over.
TEST(PrimitiveIndexExports, ParameterNumbersSkipWhatIsTaken) {
    StageInterface s(11, 0);
    s.cfg()->NoteOutputNumber(1);
    s.cfg()->FindOrCreateVReg(kTypeParameter, 3, 0);
    EXPECT_EQ(s.cfg()->NextParameterExport(), 2);
    EXPECT_EQ(s.cfg()->NextParameterExport(), 4);
    EXPECT_EQ(s.cfg()->NextParameterExport(), 5);
}

// A pixel shader whose record asks for the primitive index reads it from
// an input of its own (flat, kind 3, semantic 16) in place of the component
// of the declaration that named it: every read of the declared register
// reads a temporary made of the declaration and the new input's x.
TEST(PrimitiveIndexExports, PixelShadersReadTheIndexFromAnInputOfTheirOwn) {
    for (bool asked : {false, true}) {
        StageInterface s(11, 1);
        ShaderInput input{};
        CompileParams params{};
        params.flags = asked ? kFlagPrimitiveIndex : 0;
        params.hwStage = 5;
        input.params = &params;
        s.h.compiler()->SetStageEntry(1, &input);
        // PIVO 0: generic x and y, the primitive index in z.
        IRInst* decl = s.Decl(kTypeParameter, 0, 23, {Word(1, 6, 0), Word(1, 6, 1), Word(1, 16, 0), 0}, 0x44777777u);
        decl->SetLocationWord(7);
        decl->SetInterpFlagsA(0x1A);
        VRegInfo* declared = decl->GetDstValue();
        Block* body = s.cfg()->NewBlockBefore(s.cfg()->ExitBlock());
        s.cfg()->EntryBlock()->AddSuccessor(body);
        body->AddSuccessor(s.cfg()->ExitBlock());
        IRInst* reader = IRInst::Create(IrMovFloat, s.h.compiler(), false);
        reader->SetOperandVReg(0, s.cfg()->FindOrCreateVReg(0, 5, 0), s.h.compiler());
        reader->SetOperandSwizzle(0, IRInst::kWriteAll);
        reader->SetOperandVReg(1, declared, s.h.compiler());
        reader->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
        s.cfg()->AppendInst(reader, body);
        ASSERT_EQ(s.Run([&] { s.hw()->ExportVertexPrimitiveIndex(s.cfg()); }), 0);
        VRegInfo* index = s.cfg()->FindVReg(kTypeParameter, 1);
        if (!asked) {
            EXPECT_EQ(index, nullptr);
            EXPECT_EQ(reader->GetOperand(1)->vreg, declared);
            EXPECT_EQ(decl->KindData(2), Word(1, 16, 0));
            EXPECT_EQ(s.cfg()->ExportStageMarker(), 0);
            continue;
        }
        ASSERT_NE(index, nullptr) << "the next free parameter number";
        IRInst* indexDecl = index->FirstDef();
        ASSERT_NE(indexDecl, nullptr);
        EXPECT_EQ(indexDecl->Opcode(), IrLoadInterp);
        EXPECT_EQ(indexDecl->KindData(0), Word(3, 16, 1));
        EXPECT_EQ(indexDecl->InputRegisterType(), 23u);
        EXPECT_EQ(indexDecl->LocationWord(), 7u);
        EXPECT_EQ(indexDecl->InterpFlagsA(), (0x1A & 0xE7) | 5);
        // The declaration keeps x and y; z no longer names the index.
        EXPECT_EQ(decl->KindData(2), 0x60000u);
        EXPECT_EQ(decl->KindData(0), Word(1, 6, 0));
        // The reader reads the temporary: a whole copy of the declaration,
        // then z from the new input's x, both at the end of the entry block.
        VRegInfo* merged = reader->GetOperand(1)->vreg;
        ASSERT_NE(merged, declared);
        IRInst* part = s.cfg()->EntryBlock()->LastInstruction();
        ASSERT_EQ(part->Opcode(), IrMovFloat);
        EXPECT_EQ(part->GetDstValue(), merged);
        EXPECT_EQ(WriteMaskLetters(part->GetOperand(0)->component), "DDwD");
        EXPECT_EQ(part->GetOperand(1)->vreg, index);
        EXPECT_EQ(part->GetOperand(1)->component, 0u);
        IRInst* copy = static_cast<IRInst*>(part->prev);
        ASSERT_EQ(copy->Opcode(), IrMovFloat);
        EXPECT_EQ(copy->GetDstValue(), merged);
        EXPECT_EQ(copy->GetOperand(1)->vreg, declared);
        EXPECT_EQ(WriteMaskLetters(copy->GetOperand(0)->component), "wwww");
        EXPECT_EQ(s.cfg()->ExportStageMarker(), 3);
        const char* fault = "";
        EXPECT_TRUE(s.cfg()->Verify(true, &fault)) << fault;
        // In the value form the reader reads the z the new input gives.
        bool linked = false;
        ASSERT_EQ(s.Run([&] { linked = s.cfg()->RunSSAPipeline(); }), 0);
        ASSERT_TRUE(linked);
        EXPECT_TRUE(s.cfg()->VerifyValueForm(&fault)) << fault;
        EXPECT_EQ(reader->GetOperand(1)->def, part);
        EXPECT_EQ(part->GetOperand(1)->def, indexDecl);
    }
}

// A declaration whose only component was the index leaves nothing to
// copy: the temporary is the index alone, read from the first parameter
// number no register has.
TEST(PrimitiveIndexExports, AnIndexAloneInItsDeclarationNeedsNoCopy) {
    StageInterface s(11, 1);
    ShaderInput input{};
    CompileParams params{};
    params.flags = kFlagPrimitiveIndex;
    params.hwStage = 5;
    input.params = &params;
    s.h.compiler()->SetStageEntry(1, &input);
    s.Decl(kTypeParameter, 2, 23, {Word(1, 16, 0), 0, 0, 0}, 0x44444477u);
    ASSERT_EQ(s.Run([&] { s.hw()->ExportVertexPrimitiveIndex(s.cfg()); }), 0);
    IRInst* part = s.cfg()->EntryBlock()->LastInstruction();
    ASSERT_EQ(part->Opcode(), IrMovFloat);
    EXPECT_EQ(WriteMaskLetters(part->GetOperand(0)->component), "wDDD");
    EXPECT_EQ(part->GetOperand(1)->vreg, s.cfg()->FindVReg(kTypeParameter, 0));
    EXPECT_NE(static_cast<IRInst*>(part->prev)->Opcode(), IrMovFloat);
}

} // namespace
