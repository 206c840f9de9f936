#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

// A stage compiled on the front-end path alone (option 178 off), as far as
// it goes: the answer, the last step that ran and the refusal it ended with.
struct FrontEndRun {
    int32_t code = 0;
    std::string last;
    const char* refusal = nullptr;
    uint64_t leaked = 0;
};

FrontEndRun RunFrontEndPath(const std::vector<uint32_t>& tokens, uint32_t chip) {
    FrontEndRun run;
    FakeClient client;
    Compiler* compiler = client.Create(chip);
    EXPECT_NE(compiler, nullptr);
    if (!compiler) return run;
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    compiler->ResetArenas(true);
    compiler->ResetCompileState();
    compiler->SetCurrentStage(ShaderInput::GetStage(&input));
    // Declarations read data from the program through the stage's input.
    compiler->SetStageEntry(compiler->CurrentStage(), &input);
    compiler->BuildStageOptions(nullptr);
    compiler->ClearOption(178);
    compiler->InitialiseControl();
    compiler->SetCompileRecorder(
        [](void* context, const char* step, bool ran) {
            if (ran) *static_cast<std::string*>(context) = step;
        },
        &run.last);
    run.code = compiler->RunGuarded([&] {
        compiler->ExpandStage(&input);
        compiler->RunFrontEndPath();
    });
    run.refusal = compiler->LastRefusal();
    compiler->Reset(false);
    DestroyCompiler(compiler);
    run.leaked = client.LiveAllocations();
    return run;
}

std::vector<uint32_t> Assemble(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    EXPECT_TRUE(assembler.Assemble(text, tokens, error)) << error;
    return tokens;
}

// The immediate constant buffer (10, 11, 12, 13, 20, 21) declared after the
// header: the text assembler has no form for it.
std::vector<uint32_t> WithImmediateBuffer(const std::string& text) {
    const std::vector<uint32_t> declaration = {118u | (1u << 31), 6, 10, 11, 12, 13, 20, 21};
    std::vector<uint32_t> tokens = Assemble(text);
    tokens.insert(tokens.begin() + 2, declaration.begin(), declaration.end());
    return tokens;
}

// The memory operands of the loop register and the immediate constant
// buffer go through every phase of the front-end path to the translator,
// which does not build them yet (the geometry messages' it does), with
// nothing left allocated.
TEST(FrontEndPathForms, ProgramsReachTheTranslator) {
    struct Case {
        const char* name;
        std::vector<uint32_t> tokens;
        bool translated = false;
    };
    const Case cases[] = {
        {"a constant relative to the loop register",
         Assemble("il_vs_2_0\ndcl_input_position v0\ndcl_output_position o0\ndcl_cb cb0[8]\n"
                  "def i0, 3, 1, 2, 0\nmov r0, v0\nloop i0\nadd r0, r0, cb0[al+2]\nendloop\n"
                  "mov o0, r0\nendmain\nend\n")},
        {"immediate constants",
         WithImmediateBuffer("il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                             "ftoi r1, v0\nadd o0, icb[1], icb[r1.x+1]\nendmain\nend\n")},
        {"stream forms of the geometry messages",
         Assemble("il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
                  "dcl_max_output_vertex_count(3)\ndcl_output_position o0\n"
                  "mov o0, vicp[0][0]\nemit_stream 0\nmov o0, vicp[1][0]\nemit_stream 1\n"
                  "cut_stream 0\nendmain\nend\n"),
         true},
        {"hull phases: rounds, a guard and the barriers between phases",
         Assemble("il_hs_2_0\ndcl_num_ocp 2\nhs_cp_phase\nmov o0, r0\nendphase\n"
                  "hs_fork_phase 5\nmov r1, vOutputControlPointID\nendphase\n"
                  "hs_join_phase 4\nmov r2, r1\nendphase\nendmain\nend\n")},
    };
    for (const Case& c : cases) {
        for (uint32_t chip : {14u, 17u}) {
            const FrontEndRun run = RunFrontEndPath(c.tokens, chip);
            EXPECT_EQ(run.code, c.translated ? CompilerBase::kErrorNone : CompilerBase::kErrorNotSupported)
                << c.name << " chip " << chip;
            EXPECT_STREQ(run.refusal, c.translated ? nullptr : "front-end translation") << c.name << " chip " << chip;
            EXPECT_EQ(run.last, "front-end translation") << c.name << " chip " << chip;
            EXPECT_EQ(run.leaked, 0u) << c.name;
        }
    }
}

} // namespace
