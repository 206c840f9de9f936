// The per-stage compile driver through the entry points: stage order of
// pipelines, the caller's floating-point environment, user-data counts the
// target cannot hold, the user data in the record and the code handed to the
// driver.
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "core/target/TargetInfos.h"
#include "ir/SCTargetInfo.h"
#include "session/ChipFamily.h"
#include "session/ShaderOutput.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>
#include <vector>

namespace sc {
namespace {

std::vector<uint32_t> Tokens(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    EXPECT_TRUE(assembler.Assemble(text, tokens, error)) << error;
    return tokens;
}

const char* const kColour = "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\n"
                            "mov o0, l0\nendmain\nend\n";

void RecordStages(void* context, const char* step, bool) {
    const std::string name(step);
    if (name.rfind("stage ", 0) == 0) *static_cast<std::string*>(context) += name.substr(6) + " ";
}

// Pipelines compile their stages from the last input to the first: a local
// vertex stage and a hull stage as a pair, hull first; a vertex stage that
// exports, a geometry and a pixel stage as a group, pixel first. The order
// is recorded up to the stage that ends the compile. A local vertex stage
// moves the compile to the front-end path, which restarts it once.
TEST(CompileDriver, PipelineStagesCompileFromTheLastInput) {
    struct Case {
        const char* what;
        const char* texts[5]; // vertex, hull, domain, geometry, pixel
        uint32_t vertexHardwareStage;
        const char* order;
        int codes; // outputs that receive code; 0: the compile fails
    };
    const Case cases[] = {
        {"local vertex and hull pair",
         {"il_vs_2_0\nendmain\nend\n", "il_hs_2_0\nendmain\nend\n", nullptr, nullptr, nullptr},
         0,
         "hull vertex hull ",
         0},
        {"export vertex, geometry and pixel group",
         {"il_vs_2_0\nendmain\nend\n", nullptr, nullptr, "il_gs_2_0\nendmain\nend\n", kColour},
         2,
         "pixel geometry ",
         0},
        {"vertex and pixel stages: pixel first, then the vertex stage",
         {"il_vs_2_0\ndcl_output_position o0\nmov o0, r0\nendmain\nend\n", nullptr, nullptr, nullptr, kColour},
         4,
         "pixel vertex ",
         2},
        {"pixel stage alone", {nullptr, nullptr, nullptr, nullptr, kColour}, 5, "pixel ", 1},
    };
    for (const Case& c : cases) {
        FakeClient client;
        Compiler* compiler = client.Create(14);
        std::vector<uint32_t> tokens[5];
        ShaderInput inputs[5] = {};
        CompileParams params[5] = {};
        ShaderInput* pointers[5] = {};
        for (int i = 0; i < 5; ++i) {
            if (!c.texts[i]) continue;
            tokens[i] = Tokens(c.texts[i]);
            inputs[i].tokens = tokens[i].data();
            inputs[i].tokenCount = static_cast<uint32_t>(tokens[i].size());
            params[i].hwStage = i == 0 ? c.vertexHardwareStage : 5;
            params[i].userDataRegisterCount = 12;
            inputs[i].params = &params[i];
            pointers[i] = &inputs[i];
        }
        ShaderOutput outputs[6] = {};
        ShaderOutput* outputPointers[6];
        for (int i = 0; i < 6; ++i) outputPointers[i] = &outputs[i];
        std::string order;
        compiler->SetCompileRecorder(RecordStages, &order);
        EXPECT_EQ(CompilePipeline(compiler, pointers, outputPointers) == 0, c.codes > 0) << c.what;
        EXPECT_EQ(order, c.order) << c.what;
        if (c.codes > 0) {
            int withCode = 0;
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(outputs[i].chip, 14u) << c.what << " " << i;
                withCode += outputs[i].programCode != nullptr ? 1 : 0;
            }
            EXPECT_EQ(withCode, c.codes) << c.what;
        }
        DestroyCompiler(compiler);
    }
}

// Whatever the compile does, the caller's rounding mode and raised flags
// are as they were: after a compile that succeeds and after one that
// unwinds.
TEST(CompileDriver, FloatingPointEnvironmentIsTheCallers) {
    const char* const texts[] = {kColour,
                                 "il_ps_2_0\ndcl_literal l0, 1, 0, 0, 0\nif_logicalnz l0.x\nendif\nendmain\nend\n"};
    for (const char* text : texts) {
        FakeClient client;
        Compiler* compiler = client.Create(14);
        std::vector<uint32_t> tokens = Tokens(text);
        ShaderInput input{};
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        ShaderOutput output{};
        std::fenv_t saved;
        std::fegetenv(&saved);
        std::fesetround(FE_UPWARD);
        std::feclearexcept(FE_ALL_EXCEPT);
        std::feraiseexcept(FE_INEXACT);
        CompileShader(compiler, &input, &output);
        const int round = std::fegetround();
        const int raised = std::fetestexcept(FE_ALL_EXCEPT);
        std::fesetenv(&saved);
        EXPECT_EQ(round, FE_UPWARD) << text;
        EXPECT_EQ(raised, FE_INEXACT) << text;
        DestroyCompiler(compiler);
    }
}

// The user-data count the driver gives: at least the target's reserved
// registers, at most its slots after them; outside that the compile ends
// rather than laying out past them.
TEST(CompileDriver, UserDataCountOutsideTheTargetsRangeIsRefused) {
    std::vector<uint32_t> tokens = Tokens(kColour);
    for (uint32_t chip : {11u, 14u, 17u}) {
        FakeClient client;
        Compiler* probe = client.Create(chip);
        SCTargetInfo* target = CreateTargetInfo(*probe->EnsureArena(CompilerBase::kArenaMachineIR), probe->Family());
        const uint32_t reserved = target->ReservedUserDataRegisters(1, 5);
        const uint32_t slots = target->UserDataSlotCount();
        DestroyCompiler(probe);
        for (uint32_t count : {reserved - 1, reserved, reserved + slots, reserved + slots + 1}) {
            Compiler* compiler = client.Create(chip);
            ShaderInput input{};
            input.tokens = tokens.data();
            input.tokenCount = static_cast<uint32_t>(tokens.size());
            CompileParams params{};
            params.hwStage = 5;
            params.userDataRegisterCount = count;
            input.params = &params;
            ShaderOutput output{};
            const bool fits = count >= reserved && count <= reserved + slots;
            EXPECT_EQ(CompileShader(compiler, &input, &output), fits ? 0 : 1) << chip << " " << count;
            EXPECT_EQ(output.programCode != nullptr, fits) << chip << " " << count;
            DestroyCompiler(compiler);
        }
    }
}

// The code is in a buffer of the driver's, which outlives the compiler's
// arenas: it still reads the same after the next compile.
TEST(CompileDriver, CodeIsCopiedIntoTheDriversBuffer) {
    std::vector<uint32_t> tokens = Tokens(kColour);
    FakeClient client;
    Compiler* compiler = client.Create(14);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    ShaderOutput first{};
    CodeBufferDesc descriptor{};
    first.code = &descriptor;
    ASSERT_EQ(CompileShader(compiler, &input, &first), 0);
    ASSERT_NE(first.programCode, nullptr);
    EXPECT_EQ(first.stageKind, 1u);
    EXPECT_EQ(first.chip, 14u);
    EXPECT_EQ(descriptor.buffer, first.programCode);
    EXPECT_GE(descriptor.length, first.codeLenInByte);
    const std::vector<uint32_t> words(static_cast<const uint32_t*>(first.programCode),
                                      static_cast<const uint32_t*>(first.programCode) + first.codeLenInByte / 4);
    ShaderOutput second{};
    ASSERT_EQ(CompileShader(compiler, &input, &second), 0);
    EXPECT_NE(second.programCode, first.programCode);
    EXPECT_EQ(std::vector<uint32_t>(static_cast<const uint32_t*>(first.programCode),
                                    static_cast<const uint32_t*>(first.programCode) + first.codeLenInByte / 4),
              words);
    EXPECT_EQ(words.back(), 0xBF810000u);
    DestroyCompiler(compiler);
}

// The user data a stage laid out reaches its record: the count of user-data
// registers the program starts with (its system inputs follow them). The
// internal table's pointer takes s[0:1]; a constant buffer's descriptor the
// next four aligned registers; a vertex stage's fetch shader and vertex
// buffer pointers go before the internal table's.
TEST(CompileDriver, UserDataCountReachesTheRecord) {
    const char* const tint = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\ndcl_cb cb0[2]\n"
                             "mul r0, v0, cb0[0]\nadd o0, r0, cb0[1]\nendmain\nend\n";
    const char* const transform = "il_vs_2_0\ndcl_input_position v0\ndcl_output_position o0\ndcl_cb cb0[1]\n"
                                  "dp4 r0.x___, v0, cb0[0]\nmov o0, r0.xxxx\nendmain\nend\n";
    struct Case {
        const char* what;
        const char* text;
        uint32_t userSgprs;
    };
    const Case cases[] = {
        {"pixel stage without user data of its own", kColour, 2},
        {"pixel stage reading a constant buffer", tint, 8},
        {"vertex stage reading a constant buffer", transform, 12},
    };
    for (uint32_t family : {1u, 7u}) {
        uint32_t chip = 1;
        while (chip < 64 && MapChipFamily(chip) != family) ++chip;
        ASSERT_LT(chip, 64u) << family;
        for (const Case& c : cases) {
            std::vector<uint32_t> tokens = Tokens(c.text);
            FakeClient client;
            Compiler* compiler = client.Create(chip);
            ShaderInput input{};
            input.tokens = tokens.data();
            input.tokenCount = static_cast<uint32_t>(tokens.size());
            ShaderOutput output{};
            ASSERT_EQ(CompileShader(compiler, &input, &output), 0) << c.what << ", family " << family;
            EXPECT_EQ(output.userSgprCount, c.userSgprs) << c.what << ", family " << family;
            DestroyCompiler(compiler);
        }
    }
}

} // namespace
} // namespace sc
