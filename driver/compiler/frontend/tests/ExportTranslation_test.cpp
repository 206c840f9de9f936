#include "TranslationHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "ir/SCShaderInfoPS.h"
#include "ir/SCShaderInfoVS.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

constexpr int32_t kTypePosition = 6;
constexpr int32_t kTypeParameter = 41;

// A vertex program over the literal l0 = (1.0, 0.5, 0.0, 2.0) with `body`
// as its main and `declarations` before it.
std::string LiteralVertexProgram(const std::string& declarations, const std::string& body) {
    return "il_vs_2_0\n" + declarations + "dcl_literal l0, 0x3F800000, 0x3F000000, 0x00000000, 0x40000000\n" + body +
           "endmain\nend\n";
}

// The translation gives the direct path's machine IR and output table
// (export slot, register and channels of each entry), on an older family
// and the newest.
void ExpectTheDirectPathsOutputTable(const std::string& program, bool sameListing = true) {
    for (uint32_t chip : {11u, 16u}) {
        CompareTranslation(program, chip, sameListing, [&](const SCShaderInfo* want, const SCShaderInfo* got) {
            ASSERT_EQ(got->outputCount, want->outputCount) << program;
            for (uint32_t i = 0; i < want->outputCount; ++i) {
                EXPECT_EQ(got->outputs[i].exportSlot, want->outputs[i].exportSlot) << program << i;
                EXPECT_EQ(got->outputs[i].usageIndex, want->outputs[i].usageIndex) << program << i;
                EXPECT_EQ(got->outputs[i].channelFlags, want->outputs[i].channelFlags) << program << i;
            }
        });
    }
}

// The front-end exports of the exit block, as the register type and number
// each writes, the channels it carries and the register its value is.
std::string ExitExports(CFG* cfg) {
    std::string out;
    for (IRInst* inst : InstructionsOf(cfg, IrExportFloat)) {
        VRegInfo* reg = inst->GetOperand(0)->vreg;
        if (!out.empty()) out += ' ';
        out += "t" + std::to_string(reg->RegType()) + "n" + std::to_string(reg->RegNum()) + ":" +
               WriteMaskLetters(inst->GetOperand(0)->component);
    }
    return out;
}

// A vertex stage's declared outputs reach the exit as value exports on the
// front-end path: the position's register stands for the position export,
// a parameter's exports itself, and the writes and reads of either go to
// the value the export carries. Before, the graph made the default
// position and the program's outputs reached nothing.
TEST(VertexExportValues, DeclaredOutputsBecomeValueExports) {
    const std::string program = LiteralVertexProgram("dcl_output_position o2\ndcl_output_generic o0\n",
                                                     "mov o2.xyz_, l0\nmov o0.x_z_, l0.wwww\nadd r0, o2, o0\n"
                                                     "mov o2.___w, r0.y\n");
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(program), 0);
    EXPECT_EQ(h.cfg()->Alias(CFG::kPositionAlias), 2);
    EXPECT_EQ(h.cfg()->Declarations().parameterOutputs, 1u);
    EXPECT_EQ(ExitExports(h.cfg()), "t41n0:wDwD t6n0:wwww");
    for (IRInst* inst : InstructionsOf(h.cfg(), IrExportFloat)) {
        VRegInfo* reg = inst->GetOperand(0)->vreg;
        ASSERT_NE(reg->ValueTemp(), nullptr);
        EXPECT_EQ(reg->ExportInst(), inst);
        // Nothing but the export writes the output register itself.
        EXPECT_EQ(reg->DefinitionCount(), 1u) << reg->RegType();
    }
    // The program's writes and reads name the values.
    VRegInfo* named = h.cfg()->FindVReg(kTypeParameter, 2);
    EXPECT_TRUE(!named || named->DefinitionCount() == 0);
    EXPECT_NE(h.cfg()->FindVReg(kTypePosition, 0), nullptr);
}

// A register of any other kind, or a stage whose outputs go to a ring,
// keeps no value export of its own; the pixel stage's interpolated inputs,
// of the same class, are not outputs at all.
TEST(VertexExportValues, OnlyTheHardwareVertexStagesDeclaredOutputsAreExported) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(LiteralVertexProgram("dcl_output_position o0\ndcl_output_generic o1\n"
                                                "dcl_output_rendertarget_array_index o3\n",
                                                "mov o0, l0\nmov o1, l0\nmov o3, l0\n")),
              0);
    EXPECT_EQ(h.cfg()->Declarations().otherOutputs, 8u);
    EXPECT_EQ(ExitExports(h.cfg()), "t41n1:wwww t6n0:wwww");
    VRegInfo* index = h.cfg()->FindVReg(kTypeParameter, 3);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(h.cfg()->ExportedVertexOutput(index), nullptr);

    FrontEndHarness p;
    ASSERT_EQ(p.BuildStage(LinearPixelProgram("mov o0, v0\n")), 0);
    for (uint32_t i = 0; i < p.cfg()->VRegCount(); ++i)
        EXPECT_EQ(p.cfg()->ExportedVertexOutput(p.cfg()->VRegAt(i)), nullptr);
}

const char* const kPositionAndParameters = "dcl_output_generic o3\ndcl_output_position o1\ndcl_output_generic o0\n";
const char* const kPositionAndParametersBody = "mul r0, l0.xyzz, l0.yyyy\nmov o3.xy__, r0\nmov o1.xyz_, r0\n"
                                               "mov o1.___w, l0.x\nmad o0, r0, l0.wwww, r0.yxzw\nmov o3.__zw, l0\n";

// The position and the parameters become the direct path's exports: the
// same opcodes, channels, numbering (position 0, parameters in register
// order, each in the stage's output table) and placement (in the order the
// program first wrote them), on an older family and the newest; the
// defaults come where the program writes no parameter.
TEST(VertexExportTranslation, PositionAndParametersMatchTheDirectPath) {
    const std::string programs[] = {
        LiteralVertexProgram(kPositionAndParameters, kPositionAndParametersBody),
        LiteralVertexProgram("dcl_output_position o0\n", "mul o0, l0.xyzz, l0.yyyy\n"),
        LiteralVertexProgram("dcl_output_position o0\ndcl_output_generic o1\n",
                             "mul r0, l0.xyzz, l0.yyyy\nmov o0.xyz_, r0\nmov o0.___w, l0.x\ndp3 r1.x___, l0, l0\n"
                             "rcp_zeroop(infinity) o1, r1.x\n"),
    };
    for (const std::string& program : programs) {
        ExpectTheDirectPathsOutputTable(program);
    }
}

// The same program compiles to the same code words on both paths, the
// vertex record's parameter table included; so do parameters written a few
// channels at a time, in registers out of order, with a channel left
// unwritten.
TEST(VertexExportTranslation, PositionAndParametersCompileToTheDirectPathsCode) {
    ExpectTheDirectPathsCode(LiteralVertexProgram(kPositionAndParameters, kPositionAndParametersBody));
    ExpectTheDirectPathsCode(
        LiteralVertexProgram("dcl_output_position o0\ndcl_output_generic o3\ndcl_output_generic o1\n",
                             "mov o3.x_z_, l0.w\nmov o0, l0\nmov o1._y_w, l0.zyxw\n"
                             "mov o3._y__, l0.x\n"));
}

// A pixel program's colour targets past the first, as written in any order
// and any channels, leave as the direct path sends them: exports numbered
// in target order, placed in the order the program first wrote them, and
// the pixel record's target of each export number.
TEST(ColourExportTranslation, TargetsPastTheFirstMatchTheDirectPath) {
    const char* const literal = "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n";
    const std::string programs[] = {
        std::string("il_ps_2_0\ndcl_output_generic o3\n") + literal + "add o3, l0, l0.yxzw\nendmain\nend\n",
        std::string("il_ps_2_0\ndcl_output_generic o0\ndcl_output_generic o3\n") + literal +
            "add o3, l0, l0.yxzw\nmov o0, l0\nendmain\nend\n",
        std::string("il_ps_2_0\ndcl_output_generic o1\ndcl_output_generic o2\ndcl_output_generic o7\n") + literal +
            "mul o7.xy__, l0, l0.wwww\nmov o2.x_z_, l0.yyyy\nadd o1, l0, l0.zzzz\nmov o7.__zw, l0\nendmain\nend\n",
    };
    for (const std::string& program : programs) {
        for (uint32_t chip : {11u, 16u}) {
            CompareTranslation(program, chip, true, [&](const SCShaderInfo* want, const SCShaderInfo* got) {
                const auto* expected = static_cast<const SCShaderInfoPS*>(want);
                const auto* info = static_cast<const SCShaderInfoPS*>(got);
                EXPECT_EQ(info->colorExportCount, expected->colorExportCount) << program << chip;
                for (uint32_t n = 0; n < expected->colorExportCount; ++n)
                    EXPECT_EQ(info->renderTargetMap[n], expected->renderTargetMap[n]) << program << chip << " " << n;
            });
        }
        ExpectTheDirectPathsCode(program);
    }
}

} // namespace

namespace {

// A pixel program over the literal l0 = (1.0, 2.0, 0.5, 3.0) with `body`
// as its main and one colour output o0.
std::string DepthProgram(const std::string& body) {
    return "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n" + body +
           "endmain\nend\n";
}

// The depth, its bounded forms, the stencil value and the sample mask
// leave through the direct path's one depth export: each in its channel
// from the x of its value, zeros in the others, the pixel record's flags
// and depth mode as the direct path sets them; with a depth and no colour
// written no zero colour is made. Where the front end gathered several of
// them into one value, the moves that gather it stay in the machine IR and
// the back end folds them: the code words are the direct path's.
TEST(DepthExportTranslation, DepthStencilAndSampleMaskMatchTheDirectPath) {
    const struct {
        std::string program;
        bool gathered;
    } cases[] = {
        {DepthProgram("add o0, l0, l0.yxzw\nmov oDepth.x___, l0.z\n"), false},
        {DepthProgram("mov oDepth.x___, l0.w\n"), false},
        {DepthProgram("mul r0, l0, l0.zzzz\nmov oStencil.x___, l0.y\nmov oDepth.x___, r0.w\nmov o0, r0\n"
                      "mov oMask.x___, l0.x\n"),
         true},
        {DepthProgram("mov oMask.x___, l0.y\nmov o0, l0\nmov oStencil.x___, l0.z\n"), true},
        {DepthProgram("mov oMask.x___, l0.y\nmov o0, l0\n"), false},
        {DepthProgram("mov oStencil.x___, l0.w\n"), false},
        {DepthProgram("mov oDepthLE.x___, l0.z\nmov o0, l0\n"), false},
        {DepthProgram("mov o0, l0\nmov oDepthGE.x___, l0.z\n"), false},
    };
    for (const auto& c : cases) {
        const std::string& program = c.program;
        for (uint32_t chip : {11u, 16u}) {
            CompareTranslation(program, chip, !c.gathered, [&](const SCShaderInfo* want, const SCShaderInfo* got) {
                const auto* expected = static_cast<const SCShaderInfoPS*>(want);
                const auto* info = static_cast<const SCShaderInfoPS*>(got);
                EXPECT_TRUE(expected->exportsDepth || expected->exportsStencilValue || expected->exportsSampleMask);
                EXPECT_EQ(info->exportsDepth, expected->exportsDepth) << program;
                EXPECT_EQ(info->exportsStencilValue, expected->exportsStencilValue) << program;
                EXPECT_EQ(info->exportsSampleMask, expected->exportsSampleMask) << program;
                EXPECT_EQ(info->depthMode, expected->depthMode) << program;
                EXPECT_EQ(info->colorExportCount, expected->colorExportCount) << program;
            });
        }
        ExpectTheDirectPathsCode(program);
    }
}

} // namespace

namespace {

// Clip and cull distances and the point size leave as the direct path
// sends them: the point size in x of the miscellaneous vector (position
// export 1), the distances position exports after them in register order
// (channels of kind 7 and 8, the stage's clip and cull masks by vector),
// each also a parameter of its register for the pixel stage, in the output
// table with its kind.
// The corpus program of distances, written a few channels at a time, gives
// the direct path's code words.
TEST(VertexExportTranslation, CorpusDistancesProgramCompilesToTheDirectPathsCode) {
    const std::string text = CorpusProgramText("vs_clip_distances");
    ASSERT_FALSE(text.empty());
    ExpectTheDirectPathsCode(text);
}

// A domain stage the hardware runs as its vertex stage exports its
// position and parameters as a vertex stage does: the same output table on
// both paths. The front end computes its location in the patch itself (a
// move through the hardware's swizzle, then 1 - (u + v) as an add of the
// negated sum), so the code differs from the direct path's; the values
// are compared lane by lane (DomainLocationValues).
TEST(VertexExportTranslation, DomainStagesExportAsTheDirectPathDoes) {
    const std::string programs[] = {
        CorpusProgramText("ds_domain"),
        "il_ds_2_0\ndcl_output_position o0\ndcl_output_generic o1\nmov o0, vDomain.xyzx\n"
        "mul o1, vDomain.zyxx, vDomain.x\nendmain\nend\n",
        "il_ds_2_0\ndcl_output_generic o2\ndcl_output_position o0\nmov o2.x_z_, vDomain.y\nmov o0, vDomain\n"
        "endmain\nend\n",
    };
    for (const std::string& program : programs) {
        ASSERT_FALSE(program.empty());
        ExpectTheDirectPathsOutputTable(program, false);
    }
    // Without the location the code is the direct path's, word for word.
    const std::string exportsOnly = "il_ds_2_0\ndcl_output_generic o1\ndcl_output_position o0\n"
                                    "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
                                    "mov o0, l0\nmul o1, l0.wzyx, l0.y\nendmain\nend\n";
    ExpectTheDirectPathsCode(exportsOnly,
                             [](StageRun& run) { run.compiler->SetStageEntry(kTableVertexOutput, &run.output); });
    ExpectTheDirectPathsOutputTable(exportsOnly);
}

TEST(VertexExportTranslation, DistancesAndPointSizeMatchTheDirectPath) {
    const struct {
        std::string program;
        bool sameListing;
    } cases[] = {
        {"il_vs_2_0\ndcl_input_position v0\ndcl_input_generic v1\ndcl_output_position o0\ndcl_output_generic o1\n"
         "dcl_output_clipdistance o2\ndcl_output_culldistance o3\nmov o0, v0\nmov o1, v1\nmul o2, v0, v1\n"
         "add o3, v1, v0.wzyx\nendmain\nend\n",
         true},
        {"il_vs_2_0\ndcl_input_position v0\ndcl_output_culldistance o4\ndcl_output_position o1\n"
         "dcl_output_clipdistance o0\nmov o1, v0\nmov o4, v0.yxwz\nmul o0, v0, v0\nendmain\nend\n",
         true},
        // The point size is the miscellaneous vector, position export 1,
        // before the distances. The front end moves the point size's x into
        // the value its export reads; the back end folds the move, so the
        // code words are the direct path's.
        {"il_vs_2_0\ndcl_input_position v0\ndcl_output_position o0\ndcl_output_clipdistance o2\n"
         "dcl_output_pointsize o1\nmov o0, v0\nmul o2, v0, v0.wzyx\nmov o1.x___, v0.z\nendmain\nend\n",
         false},
        {"il_vs_2_0\ndcl_output_pointsize o3\ndcl_output_position o0\ndcl_output_generic o1\n"
         "dcl_literal l0, 0x3F800000, 0x3F000000, 0x00000000, 0x40000000\nmov o3.x___, l0.w\nmov o0, l0\n"
         "mov o1, l0.yyyy\nendmain\nend\n",
         false},
    };
    for (const auto& c : cases) {
        const std::string& program = c.program;
        for (uint32_t chip : {11u, 16u}) {
            CompareTranslation(program, chip, c.sameListing, [&](const SCShaderInfo* want, const SCShaderInfo* got) {
                const auto* expected = static_cast<const SCShaderInfoVS*>(want);
                const auto* info = static_cast<const SCShaderInfoVS*>(got);
                EXPECT_EQ(info->clipDistanceMask, expected->clipDistanceMask) << program << chip;
                EXPECT_EQ(info->miscVectorExport, expected->miscVectorExport) << program << chip;
                EXPECT_EQ(info->writesPointSize, expected->writesPointSize) << program << chip;
                EXPECT_EQ(info->cullDistanceMask, expected->cullDistanceMask) << program << chip;
                ASSERT_EQ(got->outputCount, want->outputCount) << program;
                for (uint32_t i = 0; i < want->outputCount; ++i) {
                    EXPECT_EQ(got->outputs[i].usage, want->outputs[i].usage) << program << i;
                    EXPECT_EQ(got->outputs[i].exportSlot, want->outputs[i].exportSlot) << program << i;
                    EXPECT_EQ(got->outputs[i].usageIndex, want->outputs[i].usageIndex) << program << i;
                    EXPECT_EQ(got->outputs[i].channelFlags, want->outputs[i].channelFlags) << program << i;
                }
            });
        }
        ExpectTheDirectPathsCode(program);
    }
}

} // namespace
