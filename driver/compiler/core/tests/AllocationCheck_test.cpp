// The register allocation of whole compiles, checked by the allocator's
// independent checker: IL programs go through the compile entry, the
// checker takes its snapshot right before allocation and checks the
// allocated program right after (no two live values share a register
// dword, ties, alignments and the parallel copies hold, the counts cover
// every register used).
#include "AllocationChecker.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "core/ExternalOptions.h"
#include "ir/SCCFG.h"
#include "ir/SCShaderInfo.h"
#include "ir/SCTargetInfo.h"
#include "session/ShaderOutput.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace sc {
namespace {

struct CheckedCompile {
    Compiler* compiler = nullptr;
    std::unique_ptr<AllocationChecker> checker;
    std::string fault;
    bool checked = false;
};

void Observe(void* context, const char* step, bool) {
    CheckedCompile& run = *static_cast<CheckedCompile*>(context);
    SCCFG* cfg = run.compiler->MachineCFG();
    if (cfg == nullptr) return;
    if (std::strcmp(step, "register allocation") == 0) {
        run.checker = std::make_unique<AllocationChecker>(*cfg, !run.compiler->TargetInfo()->HasOpcode(743));
        return;
    }
    // The step recorded next runs right after the allocation.
    if (run.checker == nullptr || run.checked) return;
    run.checked = true;
    const SCShaderInfo* info = run.compiler->ShaderInfo();
    run.fault = run.checker->Check(info->numSgprs, info->numVgprs);
}

struct Program {
    const char* what;
    const char* text;
};

const Program kPrograms[] = {
    {"constant colour", "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\n"
                        "mov o0, l0\nendmain\nend\n"},
    {"a temporary written three times",
     "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0x40000000, 0, 0x3F800000\nmov r0, l0\n"
     "add r0, r0, r0\nmul r0.x___, r0, l0.y\nmov o0, r0\nendmain\nend\n"},
    {"position arithmetic", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\nftoi r0, v0\n"
                            "imin r2, r0, r0.yxwz\nitof o0, r2\nendmain\nend\n"},
    {"interpolated dot product", "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                 "dp3_sat r0.x___, v0, v0\nmov o0, r0.x\nendmain\nend\n"},
    {"if/else", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\n"
                "lt r1, v0, l0.y\nif_logicalnz r1.x\nadd r0, r0, r0\nelse\nmov r0, l0.y\nendif\n"
                "mov o0, r0\nendmain\nend\n"},
    {"loop", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
             "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\n"
             "whileloop\nlt r2, r0.x, v0.x\nbreak_logicalz r2.x\nadd r0, r0, r0\nendloop\n"
             "mov o0, r0\nendmain\nend\n"},
    // r0 undefined on the lanes that stay in the case's if.
    {"case left from inside an if",
     "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0x40000000, 0x41000000, "
     "0x40800000\nftoi r1, v0\nswitch r1.x\ncase 0\nmov r0, l0.x\nbreak\ncase 1\nif_logicalnz r1.y\nmov r0, "
     "l0.w\nbreak\nendif\nmov r0, l0.y\nbreak\ndefault\nmov r0, l0.z\nbreak\nendswitch\nmov o0, r0\nendmain\nend\n"},
    {"constant-buffer transform",
     "il_vs_2_0\ndcl_input_position v0\ndcl_input_generic v1\ndcl_output_position o0\n"
     "dcl_output_generic o1\ndcl_cb cb0[8]\ndp4 r0.x___, v0, cb0[0]\ndp4 r0._y__, v0, cb0[1]\n"
     "dp4 r0.__z_, v0, cb0[2]\ndp4 r0.___w, v0, cb0[3]\nmov o0, r0\nmov o1, v1\nendmain\nend\n"},
    {"atomics on a loaded value",
     "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(0)\ndcl_raw_uav_id(1)\n"
     "dcl_literal l0, 2, 1, 0, 4\nuav_raw_load_id(1) r3.x___, l0.z\nishl r0.x___, r3.x, l0.x\n"
     "uav_read_add_id(0) r1.x___, l0.z, l0.y\nuav_raw_store_id(1) mem0.x___, r0.x, r1.x\n"
     "uav_umax_id(0) l0.w, r3.x\nuav_read_cmp_xchg_id(0) r2.x___, l0.x, r0.x, l0.z\n"
     "uav_raw_store_id(1) mem0.x___, r0.x, r2.x\nendmain\nend\n"},
    // The returned values are written over copies of one-dword data (a pair
    // for the compare-exchange) while the results are four dwords wide,
    // beside constant addresses still held.
    {"atomics of constant addresses",
     "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(0)\ndcl_raw_uav_id(1)\n"
     "dcl_literal l0, 2, 1, 0, 4\nuav_read_add_id(0) r1.x___, l0.z, l0.y\nuav_umax_id(0) l0.w, l0.x\n"
     "uav_read_cmp_xchg_id(0) r2.x___, l0.x, l0.y, l0.z\nuav_raw_store_id(1) mem0.x___, r1.x, r2.x\n"
     "endmain\nend\n"},
};

// Compiles the IL text on the chip with the checker around allocation.
CheckedCompile CompileChecked(const std::string& text, uint32_t chip, int32_t& result, bool keepCalls = false) {
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    CheckedCompile run;
    if (!assembler.Assemble(text, tokens, error)) {
        run.fault = "IL: " + error;
        result = -1;
        return run;
    }
    FakeClient client;
    run.compiler = client.Create(chip);
    run.compiler->SetCompileRecorder(Observe, &run);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    if (keepCalls) input.optionWords[SCOption_KEEP_CALLS / 32] |= 1u << (SCOption_KEEP_CALLS % 32);
    ShaderOutput output{};
    result = CompileShader(run.compiler, &input, &output);
    DestroyCompiler(run.compiler);
    run.compiler = nullptr;
    return run;
}

TEST(AllocationCheck, CompiledProgramsHoldOnTheOldestAndNewestGenerations) {
    for (const uint32_t chip : {11u, 16u}) {
        for (const Program& p : kPrograms) {
            int32_t result = 0;
            const CheckedCompile run = CompileChecked(p.text, chip, result);
            EXPECT_EQ(result, 0) << p.what << " on " << chip;
            EXPECT_TRUE(run.checked) << p.what << " on " << chip;
            EXPECT_EQ(run.fault, "") << p.what << " on " << chip;
        }
    }
}

// Every shader of the IL corpus whose compile reaches register allocation
// (the others stop earlier at what is not built yet) is allocated soundly,
// its calls inlined and kept (values then flow through each callee, whose
// entry receives the call's inputs and whose exit hands back its results).
TEST(AllocationCheck, CorpusShadersThatReachAllocationHold) {
    uint32_t checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(IL_CORPUS_DIR)) {
        if (entry.path().extension() != ".il") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        for (const bool keepCalls : {false, true}) {
            for (const uint32_t chip : {11u, 16u}) {
                int32_t result = 0;
                const CheckedCompile run = CompileChecked(text.str(), chip, result, keepCalls);
                EXPECT_EQ(run.fault, "") << entry.path().filename() << " on " << chip
                                         << (keepCalls ? ", calls kept" : "");
                if (run.checked) ++checked;
            }
        }
    }
    // The pixel and vertex shaders of the corpus get this far.
    EXPECT_GT(checked, 0u);
}

} // namespace
} // namespace sc
