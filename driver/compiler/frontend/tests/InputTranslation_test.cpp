#include "TranslationHarness.h"

#include "frontend/IROpcodes.h"
#include "ir/SCShaderInfo.h"
#include "ir/SCShaderInfoPS.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

// Two records of the stage's input or output table are the same.
void ExpectSameRecord(const SCShaderIoRecord& got, const SCShaderIoRecord& want, const std::string& what) {
    EXPECT_EQ(got.usage, want.usage) << what;
    EXPECT_EQ(got.usageIndex, want.usageIndex) << what;
    EXPECT_EQ(got.inputSlot, want.inputSlot) << what;
    EXPECT_EQ(got.componentCount, want.componentCount) << what;
    EXPECT_EQ(got.exportSlot, want.exportSlot) << what;
    EXPECT_EQ(got.channelFlags, want.channelFlags) << what;
    EXPECT_EQ(got.valid, want.valid) << what;
    EXPECT_EQ(got.paramSlot, want.paramSlot) << what;
}

// A vertex shader's fetched attributes become the direct path's fetches at
// the start of the program, each gathered into the value its readers read:
// registers in declaration order whatever the registers' numbers, the input
// table's entries, the vertex buffers' interface set up; the parameters the
// program writes go into the output table as on the direct path. The same
// machine IR and code words on an older family and the newest.
TEST(VertexInputTranslation, FetchedAttributesMatchTheDirectPath) {
    const std::string programs[] = {
        "il_vs_2_0\ndcl_input_position v0\ndcl_input_generic v1\ndcl_output_position o0\ndcl_output_generic o1\n"
        "mov o0, v0\nmov r0, v1\nmad o1, r0, v1, r0\nendmain\nend\n",
        // Declared out of their numbers' order, one never read.
        "il_vs_2_0\ndcl_input_generic v3\ndcl_input_position v1\ndcl_input_generic v0\ndcl_output_position o0\n"
        "dcl_output_generic o2\ndcl_output_generic o1\nmul o0, v1, v3.wzyx\nadd o2, v3, v3\nmov o1, v3.yxwz\n"
        "endmain\nend\n",
    };
    for (const std::string& program : programs) {
        for (uint32_t chip : {11u, 16u}) {
            CompareTranslation(program, chip, true, [&](const SCShaderInfo* want, const SCShaderInfo* got) {
                EXPECT_EQ(got->inputsUsed, want->inputsUsed) << program;
                ASSERT_EQ(got->inputCount, want->inputCount) << program;
                for (uint32_t i = 0; i < want->inputCount; ++i)
                    ExpectSameRecord(got->inputs[i], want->inputs[i], program + " input " + std::to_string(i));
                ASSERT_EQ(got->outputCount, want->outputCount) << program;
                for (uint32_t i = 0; i < want->outputCount; ++i)
                    ExpectSameRecord(got->outputs[i], want->outputs[i], program + " output " + std::to_string(i));
            });
        }
        ExpectTheDirectPathsCode(program);
    }
}

// A vertex input other than a fetched attribute (the vertex id) is not
// built yet: the compile ends naming the load, never a program reading
// nothing.
TEST(VertexInputTranslation, InputsNotBuiltEndTheCompileNamingThem) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage("il_vs_2_0\ndcl_input_vertexid v0\ndcl_output_position o0\nitof o0, v0.xxxx\n"
                           "endmain\nend\n"),
              0);
    EXPECT_EQ(h.compiler()->RunGuarded([&] { h.compiler()->RunFrontEndPath(); }), CompilerBase::kErrorNotSupported);
    EXPECT_STREQ(h.compiler()->LastRefusal(), "front-end translation");
}

} // namespace

namespace {

// A pixel shader's interpolated attributes: each declared one's parameters
// and barycentric pair at the start of the program whatever it reads, each
// read one interpolated in the entry block in the order the program first
// reads it, the input table and interpolation modes as on the direct path.
// The same machine IR and code words on an older family and the newest.
TEST(PixelInputTranslation, InterpolatedAttributesMatchTheDirectPath) {
    const std::string programs[] = {
        "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\nmov o0, v0\nendmain\nend\n",
        // Read out of declaration order, one flat, one never read, one
        // without perspective.
        "il_ps_2_0\ndcl_input_generic_interp(linear) v2\ndcl_input_generic_interp(constant) v0\n"
        "dcl_input_generic_interp(linear) v3\ndcl_input_generic_interp(linear_noperspective) v1\n"
        "dcl_output_generic o0\nmul r0, v0, v1.wzyx\nadd o0, r0, v2\nendmain\nend\n",
    };
    for (const std::string& program : programs) {
        for (uint32_t chip : {11u, 16u}) {
            CompareTranslation(program, chip, true, [&](const SCShaderInfo* want, const SCShaderInfo* got) {
                EXPECT_EQ(static_cast<const SCShaderInfoPS*>(got)->interpolationModes,
                          static_cast<const SCShaderInfoPS*>(want)->interpolationModes)
                    << program;
                ASSERT_EQ(got->inputCount, want->inputCount) << program;
                for (uint32_t i = 0; i < want->inputCount; ++i)
                    ExpectSameRecord(got->inputs[i], want->inputs[i], program + " input " + std::to_string(i));
            });
        }
        ExpectTheDirectPathsCode(program);
    }
}

// The position, a system value in vector registers, is read through one
// copy per dword at each reading instruction, as on the direct path: the
// same listing, position record and code words.
TEST(PixelInputTranslation, PositionInputsMatchTheDirectPath) {
    const std::string programs[] = {
        "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\nmov o0, v0\nendmain\nend\n",
        "il_ps_2_0\ndcl_input_generic_interp(linear) v1\ndcl_input_position v0\ndcl_output_generic o0\n"
        "mul r0, v0, v1\nadd o0, r0, v0.yxwz\nendmain\nend\n",
    };
    for (const std::string& program : programs) {
        for (uint32_t chip : {11u, 16u}) {
            CompareTranslation(program, chip, true, [&](const SCShaderInfo* want, const SCShaderInfo* got) {
                const auto* wantPs = static_cast<const SCShaderInfoPS*>(want);
                const auto* gotPs = static_cast<const SCShaderInfoPS*>(got);
                EXPECT_EQ(gotPs->positionComponents, wantPs->positionComponents) << program;
                EXPECT_EQ(gotPs->sampleMode, wantPs->sampleMode) << program;
                EXPECT_EQ(gotPs->interpolationModes, wantPs->interpolationModes) << program;
            });
        }
        ExpectTheDirectPathsCode(program);
    }
}

// A bit field of the ancillary value (the sample index) is not built yet:
// the compile ends naming the input load, read or not, never a program
// without its definition.
TEST(PixelInputTranslation, AncillaryInputsEndTheCompileNamingTheLoad) {
    for (const char* body : {"mov o0, v0.xxxx\n", "mov o0, v1\n"}) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(std::string("il_ps_2_0\ndcl_input_sampleindex v0.x___\n"
                                           "dcl_input_generic_interp(linear) v1\ndcl_output_generic o0\n") +
                               body + "endmain\nend\n"),
                  0);
        EXPECT_EQ(h.compiler()->RunGuarded([&] { h.compiler()->RunFrontEndPath(); }), CompilerBase::kErrorNotSupported)
            << body;
        EXPECT_EQ(h.compiler()->Control()->frontEndConstruct, IrLoadInterp) << body;
    }
}

// Corpus pixel programs that read interpolated attributes (one with a
// depth and colour targets, one shading through ifs) compile on the
// front-end path to the direct path's code words.
TEST(PixelInputTranslation, CorpusPixelProgramsCompileToTheDirectPathsCode) {
    for (const char* name : {"ps_depth_targets", "ps_shade"}) {
        SCOPED_TRACE(name);
        const std::string text = CorpusProgramText(name);
        ASSERT_FALSE(text.empty());
        ExpectTheDirectPathsCode(text);
    }
}

} // namespace
