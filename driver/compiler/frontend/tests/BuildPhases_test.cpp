/*
 * Checks how a stage's exports are completed once its graph exists: default pixel and position
 * exports, the filling of a partial position mask, and the splitting of one export into several.
 * Tests either build a stage from a short IL text, or place an export by hand and call one step
 * under RunGuarded, which returns 0 or the error code that stopped it. Describe then turns the
 * block into one line of text, so that instruction order, register type and write mask are
 * compared together. Mask and MaskText convert between the four-letter masks in the tables and the
 * packed form operands hold.
 */
#include "FrontEndHarness.h"

#include "frontend/Block.h"
#include "frontend/HwLimits.h"
#include "frontend/ILReader.h"
#include "frontend/IROpcodes.h"
#include "frontend/IRInst.h"
#include "frontend/OpcodeInfo.h"
#include "frontend/VRegInfo.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

// Register type numbers as operands carry them. The expected strings repeat them as digits, 10 for
// kTypeEC or 6 for kTypeEP, so a changed number has to be changed there too.
constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeEP = 6;
constexpr int32_t kTypeES = 7;
constexpr int32_t kTypeEZ = 8;
constexpr int32_t kTypeEC = 10;
constexpr int32_t kTypeK = 13;

// Component 0 sits in the lowest byte, and each byte is a letter: 'w' for a written component, 'D'
// for one left alone. 0x44447777 therefore reads "wwDD".
std::string MaskText(uint64_t mask) {
    std::string text;
    for (int c = 0; c < 4; ++c) text += static_cast<char>(mask >> (8 * c));
    return text;
}

// The inverse of MaskText. The text must have at least four characters, since four are read
// without looking for its end.
uint64_t Mask(const char* text) {
    uint64_t mask = 0;
    // The byte is made unsigned and widened before the shift, so a negative char cannot spread
    // ones into the components above it.
    for (int c = 0; c < 4; ++c) mask |= uint64_t{static_cast<uint8_t>(text[c])} << (8 * c);
    return mask;
}

// The instructions of a block as "class:type:mask" words.
std::string Describe(const Block* block) {
    std::string out;
    // An empty block gives null here, while a filled one ends at its exit marker, which is linked
    // into the same list.
    for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
         inst = static_cast<IRInst*>(inst->next)) {
        if (!out.empty()) out += ' ';
        // Adding 2 skips the first two characters of the class name. Operand 0 is the destination,
        // so every instruction described must have one.
        out += std::string(inst->Info()->ClassName() + 2) + ":" + std::to_string(inst->GetOperand(0)->regType) + ":" +
               MaskText(inst->GetOperand(0)->component);
    }
    return out;
}

TEST(CFGBuild, PixelShaderWithoutExportGetsTheDefaultOne) {
    struct Case {
        const char* name;
        const char* declarations;
        const char* exitBlock;
    };
    const Case cases[] = {
        {"colour", "", "ExportFloat:10:wwww"},
        {"depth with resource 0", "dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n",
         "ExportFloat:8:wDDD"},
        {"colour with resource 1 only", "dcl_resource_id(1)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n",
         "ExportFloat:10:wwww"},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(std::string("il_ps_2_0\n") + c.declarations + "mov r0, r1\nendmain\nend\n"), 0)
            << c.name;
        CFG* cfg = h.cfg();
        EXPECT_EQ(Describe(cfg->ExitBlock()), c.exitBlock) << c.name;
        IRInst* made = cfg->ExitBlock()->FirstInstruction();
        ASSERT_NE(made, nullptr) << c.name;
        const bool depth = made->GetOperand(0)->regType == kTypeEZ;
        EXPECT_EQ(cfg->Export(depth ? CFG::kDepthExport : CFG::kColourExport), made) << c.name;
        EXPECT_EQ(cfg->DefaultDepthExportMade(), depth) << c.name;
        EXPECT_EQ(made->KindData(0), depth ? 8u : 10u) << c.name;
        // The value is the shared literal (0, 0, 0, 0).
        ASSERT_NE(made->GetSrcValue(0), nullptr);
        EXPECT_EQ(made->GetSrcValue(0)->RegType(), kTypeK) << c.name;
        // Starts at 1 so that a read which stored nothing could not pass for the expected 0.
        uint32_t value = 1;
        EXPECT_TRUE(made->ReadsConstant(1, Mask("wwww"), &value)) << c.name;
        EXPECT_EQ(value, 0u) << c.name;
    }
}

TEST(CFGBuild, ExistingExportRecordsKeepTheDefaultOut) {
    // Each record is tried alone in a fresh graph: a single filled one is enough to keep the
    // default out.
    for (CFG::ExportRecord record :
         {CFG::kColourExport, CFG::kDepthExport, CFG::kSampleMaskExport, CFG::kStencilExport, CFG::kExtraExport}) {
        FrontEndHarness h;
        IRInst* existing = IRInst::Create(IrMovFloat, h.compiler(), true);
        // The instruction is recorded but put into no block, so an empty exit block afterwards
        // means that nothing was added.
        h.cfg()->SetExport(record, existing);
        ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->AddDefaultPixelExport(); }), 0);
        EXPECT_EQ(h.cfg()->ExitBlock()->FirstInstruction(), nullptr) << record;
    }
}

TEST(CFGBuild, DefaultPixelExportAlsoReadsTheKillRegister) {
    FrontEndHarness h;
    // The register only has to be present in the graph before the call; no instruction here writes
    // it.
    VRegInfo* kill = h.cfg()->FindOrCreateVReg(36, 0, 0);
    ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->AddDefaultPixelExport(); }), 0);
    IRInst* made = h.cfg()->ExitBlock()->FirstInstruction();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetSrcValue(made->OperandCount() - 1), kill);
}

// A vertex shader that rasterises and writes no position gets (0, 0, 0, 1)
// in position 0; one that writes it keeps its own.
TEST(CFGBuild, VertexShaderWithoutPositionGetsTheDefault) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage("il_vs_2_0\nmov r0, r1\nendmain\nend\n"), 0);
    IRInst* position = h.cfg()->Export(CFG::kPositionExport);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->Opcode(), IrExportFloat);
    EXPECT_EQ(position->GetOperand(0)->regType, kTypeEP);
    EXPECT_EQ(MaskText(position->GetOperand(0)->component), "wwww");
    // The default is the value the export carries.
    IRInst* value = position->GetOperand(1)->vreg ? position->GetOperand(1)->vreg->FirstDef() : nullptr;
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Opcode(), IrMovFloat);
    uint32_t values[4] = {};
    ASSERT_TRUE(value->LiteralComponents(1, 2, values, 4));
    EXPECT_EQ(values[0], 0u);
    // 0x3f800000 is the bit pattern of 1.0f.
    EXPECT_EQ(values[3], 0x3f800000u);
}

TEST(CFGBuild, DirectPathLeavesTheStageGraphAlone) {
    FrontEndHarness h;
    // With this mode bit cleared, ExpandStage leaves the front-end graph without an export,
    // although the same shader text gets a default one in the first test.
    h.compiler()->Control()->modeFlags &= ~static_cast<uint32_t>(kModeFrontEnd);
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    ASSERT_TRUE(assembler.Assemble("il_ps_2_0\nmov r0, r1\nendmain\nend\n", tokens, error)) << error;
    ShaderInput input{};
    // Only a pointer into the vector is stored, so tokens must stay alive and unchanged until
    // ExpandStage has returned.
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    ASSERT_EQ(h.compiler()->RunGuarded([&] { h.compiler()->ExpandStage(&input); }), 0);
    CFG* cfg = h.compiler()->GetFrontEndCFG();
    EXPECT_EQ(cfg->ExitBlock()->FirstInstruction(), nullptr);
    EXPECT_EQ(cfg->Export(CFG::kColourExport), nullptr);
}

TEST(CFGBuild, BaseHardwareObjectRefusesAStageWithoutPosition) {
    FrontEndHarness h;
    HwLimits base(h.compiler());
    // With no export passed in, the base object makes no default but stops the stage; the code
    // comes out through RunGuarded, not as a result of the call itself.
    EXPECT_EQ(h.compiler()->RunGuarded([&] { base.EnsurePositionExport(nullptr, h.cfg(), h.compiler()); }),
              CompileSession::kErrorNoPositionExport);
}

// The position export completes its mask from (0, 0, 0, 1) through a move
// at the start of its block.
TEST(CFGBuild, PositionExportWritesAllFourComponents) {
    struct Case {
        const char* mask;
        const char* block;
    };
    // The move's mask is the complement of the export's: "wwDD" lacks z and w, so the move writes
    // "DDww" with 0 and 1.0. A full mask needs no move.
    const Case cases[] = {
        {"wwww", "ExportFloat:6:wwww"},
        {"wwDD", "MovFloat:6:DDww ExportFloat:6:wwww"},
        {"DDDw", "MovFloat:6:wwwD ExportFloat:6:wwww"},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        Block* block = Block::Create(Block::Kind::kSimple, h.cfg(), h.compiler());
        h.cfg()->AddBlock(block);
        IRInst* exportInst = IRInst::Create(IrExportFloat, h.compiler(), true);
        exportInst->SetFlags2(IRInst::kFlag2Destination);
        exportInst->SetDstValue(h.cfg()->FindOrCreateVReg(kTypeEP, 0, 0), h.compiler());
        exportInst->SetOperandSwizzle(0, Mask(c.mask));
        exportInst->SetSrcValue(0, h.cfg()->FindOrCreateVReg(kTypeR, 1, 0), h.compiler());
        h.cfg()->AppendInst(exportInst, block);
        ASSERT_EQ(h.compiler()->RunGuarded([&] {
            HwLimits base(h.compiler());
            base.EnsurePositionExport(exportInst, h.cfg(), h.compiler());
        }),
                  0);
        EXPECT_EQ(Describe(block), c.block) << c.mask;
        if (IRInst* move = block->FirstInstruction(); move != exportInst) {
            uint32_t values[4] = {};
            ASSERT_TRUE(move->LiteralComponents(1, 2, values, 4));
            for (int k = 0; k < 4; ++k)
                if (MaskText(move->GetOperand(0)->component)[k] == 'w')
                    EXPECT_EQ(values[k], k == 3 ? 0x3f800000u : 0u) << c.mask << k;
            // The move must write the very register the export writes, or the filled components
            // would not belong to the same position.
            EXPECT_EQ(move->GetDstValue(), exportInst->GetDstValue());
        }
    }
}

// The options that ask for export splitting are outside every family's
// option mask today, so a compile never splits.
TEST(CFGBuild, NoFamilySplitsExports) {
    for (uint32_t chip : {14u, 11u}) {
        FakeClient client;
        Compiler* compiler = client.Create(chip);
        compiler->ResetArenas(true);
        compiler->BuildStageOptions(nullptr);
        // Set after BuildStageOptions and before the graph is made, so both are in place whether
        // the mode is worked out at construction or on the query.
        compiler->SetOption(151);
        compiler->SetOption(153);
        CFG* cfg = compiler->EnsureArena(CompilerBase::kArenaFrontEnd)->New<CFG>(compiler);
        EXPECT_EQ(cfg->ExportSplitMode(), CFG::ExportSplit::kNone) << chip;
        compiler->Reset(false);
        DestroyCompiler(compiler);
    }
}

// Exports of the exit block split by component: the fourth component
// apart, or each written component in an export of its own, the last
// written one staying in the original.
TEST(CFGBuild, SplitExportsByMode) {
    using Split = CFG::ExportSplit;
    struct Case {
        Split option;
        int32_t type;
        const char* mask;
        const char* exitBlock;
    };
    // The fourth component is split off only from type 10, and only when another component is
    // written with it. Splitting by component also applies to type 6, while type 7 stays whole in
    // both modes. With kEachComponent, "wwDw" gives three exports, for x, y and w in that order.
    const Case cases[] = {
        {Split::kFourthApart, kTypeEC, "wwww", "ExportFloat:10:wwwD ExportFloat:10:DDDw"},
        {Split::kFourthApart, kTypeEC, "DwDw", "ExportFloat:10:DwDD ExportFloat:10:DDDw"},
        {Split::kFourthApart, kTypeEC, "DDDw", "ExportFloat:10:DDDw"},
        {Split::kFourthApart, kTypeEC, "wwwD", "ExportFloat:10:wwwD"},
        {Split::kFourthApart, kTypeEP, "wwww", "ExportFloat:6:wwww"},
        {Split::kFourthApart, kTypeES, "wwww", "ExportFloat:7:wwww"},
        {Split::kEachComponent, kTypeEC, "wwDw", "ExportFloat:10:wDDD ExportFloat:10:DwDD ExportFloat:10:DDDw"},
        {Split::kEachComponent, kTypeEP, "wwww",
         "ExportFloat:6:wDDD ExportFloat:6:DwDD ExportFloat:6:DDwD ExportFloat:6:DDDw"},
        {Split::kEachComponent, kTypeEC, "DwDD", "ExportFloat:10:DwDD"},
        {Split::kEachComponent, kTypeES, "wwww", "ExportFloat:7:wwww"},
        {Split::kNone, kTypeEC, "wwww", "ExportFloat:10:wwww"},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        IRInst* exportInst = IRInst::Create(IrExportFloat, h.compiler(), true);
        exportInst->SetFlags2(IRInst::kFlag2Destination);
        exportInst->SetDstValue(h.cfg()->FindOrCreateVReg(c.type, 0, 0), h.compiler());
        exportInst->SetOperandSwizzle(0, Mask(c.mask));
        exportInst->SetSrcValue(0, h.cfg()->FindOrCreateVReg(kTypeR, 1, 0), h.compiler());
        h.cfg()->AppendInst(exportInst, h.cfg()->ExitBlock());
        // The mode is passed in directly, because ExportSplitMode() answers kNone even with the
        // options set.
        ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->SplitExports(c.option); }), 0);
        EXPECT_EQ(Describe(h.cfg()->ExitBlock()), c.exitBlock) << static_cast<int>(c.option) << " " << c.mask;
        // Every piece is kept and reads the exported value.
        for (IRInst* inst = h.cfg()->ExitBlock()->FirstInstruction();
             inst && inst != h.cfg()->ExitBlock()->ExitMarker(); inst = static_cast<IRInst*>(inst->next)) {
            EXPECT_TRUE(h.cfg()->IsMarked(inst)) << static_cast<int>(c.option) << " " << c.mask;
            EXPECT_EQ(inst->GetSrcValue(0), exportInst->GetSrcValue(0));
        }
    }
}

} // namespace
