// The hardware workarounds and bounds checks the bridge's options ask the
// compiler for, per family, and every corpus program compiled with the
// bridge's options on every family: the workarounds change code, never
// whether a program compiles.
#include "CompileFixture.h"
#include "CorpusShaders.h"
#include "api/bridge/CompileInputs.h"
#include "api/bridge/IlPrescan.h"
#include "api/bridge/StageProgram.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "core/ExternalOptionNames.h"
#include "session/CompilerInterface.h"
#include "session/ShaderOutput.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using apitest::ContextHolder;
using apitest::ShaderHolder;

constexpr uint32_t kStoreCoalescing = 119;
constexpr uint32_t kScratchBounds = 194;
constexpr uint32_t kMinMaxDenormals = 202;
constexpr const char* kScratchBoundsName = "SCOption_ARDO4_ADD_SCRATCH_BOUNDS_CHECK";
constexpr const char* kStoreCoalescingName = "SCOption_KEL50_STORE_COALESCE_WORKAROUND_BUG452151";
constexpr const char* kMinMaxDenormalsName = "SCOption_MIN_MAX_DENORM_WORKAROUND";
// A chip of each compiler family 1-7.
constexpr uint32_t kChips[] = {11, 12, 13, 14, 15, 16, 17};

uint32_t HwStageOf(uint32_t stage) {
    switch (stage) {
    case Gr::IlStageCompute: return sc::kHwCompute;
    case Gr::IlStageHull: return sc::kHwHull;
    case Gr::IlStageGeometry: return sc::kHwGeometry;
    case Gr::IlStagePixel: return sc::kHwPixel;
    default: return sc::kHwVertex;
    }
}

void SetNamed(uint32_t (&words)[7], const char* name, bool on) {
    for (uint32_t n = 0; n < sc::kExternalOptionCount; ++n)
        if (std::strcmp(sc::kExternalOptionNames[n], name) == 0) {
            if (on)
                words[n / 32] |= 1u << (n % 32);
            else
                words[n / 32] &= ~(1u << (n % 32));
            return;
        }
    ADD_FAILURE() << name;
}

// The compile input the bridge makes for a corpus program, on a context of
// the newest generation (the options it sets do not depend on the chip).
struct BridgeInput {
    explicit BridgeInput(const std::string& name) : shader(holder.context, apitest::CorpusShader(name)) {
        EXPECT_EQ(shader.result, Platform::Success) << name;
        Gr::ShaderBinding binding{};
        binding.shader = shader.shader;
        Gr::StageProgram::FillInput(holder.context, binding, HwStageOf(shader.shader->GetStage()), 4, 0, &params,
                                    &input);
    }
    ContextHolder holder{5};
    ShaderHolder shader;
    sc::CompileParams params;
    sc::ShaderInput input;
};

// A compiler of the chip, destroyed with the holder.
struct ChipCompiler {
    explicit ChipCompiler(uint32_t chip) : compiler(client.Create(chip)) {}
    ~ChipCompiler() { sc::DestroyCompiler(compiler); }
    sc::FakeClient client;
    sc::Compiler* compiler;
};

// The bridge asks for the scratch bounds checks, and every family takes
// them; neither the store-coalescing workaround nor the min-max fix-up is
// asked for anywhere.
TEST(BridgeWorkarounds, TheBridgeAsksForTheScratchBoundsChecksOnEveryFamily) {
    BridgeInput bridge("cs_add");
    for (uint32_t chip : kChips) {
        ChipCompiler c(chip);
        c.compiler->ResetArenas(true);
        c.compiler->ResetCompileState();
        c.compiler->BuildStageOptions(bridge.input.optionWords);
        EXPECT_TRUE(c.compiler->TestOption(kScratchBounds)) << "chip " << chip;
        EXPECT_FALSE(c.compiler->TestOption(kStoreCoalescing)) << "chip " << chip;
        EXPECT_FALSE(c.compiler->TestOption(kMinMaxDenormals)) << "chip " << chip;
        c.compiler->Reset(false);
    }
}

// The bridge's input compiled by a compiler of the chip. The bridge's four
// user-data registers are the newest family's; the older families' stages
// but the vertex stage begin with eight.
int32_t Compile(uint32_t chip, sc::ShaderInput input, const char** refusal, uint32_t* bytes) {
    ChipCompiler c(chip);
    sc::CompileParams params = *input.params;
    if (c.compiler->Family() != 7 && params.hwStage != sc::kHwVertex) params.userDataRegisterCount = 8;
    input.params = &params;
    sc::ShaderOutput output{};
    sc::CodeBufferDesc code{}, copy{};
    output.code = &code;
    output.copyShaderCode = &copy;
    output.size = sizeof(output);
    const int32_t result = sc::CompileShader(c.compiler, &input, &output);
    *refusal = c.compiler->LastRefusal();
    *bytes = result == 0 ? output.codeLenInByte : 0;
    return result;
}

// Every corpus program on every family ends alike with the bridge's options
// without the bounds checks, with them, and with the two other workarounds
// added: a program they change compiles with them, and none is refused by
// one of their names.
TEST(BridgeWorkarounds, EveryCorpusProgramEndsAsWithoutTheWorkarounds) {
    int compiled = 0, changed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(IL_CORPUS_DIR)) {
        if (entry.path().extension() != ".il") continue;
        const std::string name = entry.path().stem().string();
        BridgeInput bridge(name);
        sc::ShaderInput without = bridge.input;
        SetNamed(without.optionWords, kScratchBoundsName, false);
        sc::ShaderInput all = bridge.input;
        SetNamed(all.optionWords, kStoreCoalescingName, true);
        SetNamed(all.optionWords, kMinMaxDenormalsName, true);
        for (uint32_t chip : kChips) {
            const char* refusal = nullptr;
            uint32_t baseBytes = 0, bytes = 0;
            const int32_t base = Compile(chip, without, &refusal, &baseBytes);
            for (const sc::ShaderInput* input : {&bridge.input, &all}) {
                const int32_t result = Compile(chip, *input, &refusal, &bytes);
                changed += bytes != baseBytes;
                EXPECT_EQ(result, base) << name << " on chip " << chip << (input == &all ? " with all three" : "");
                if (refusal != nullptr)
                    for (const char* pass :
                         {"store coalescing workaround", "scratch bounds checks", "min-max denormal workaround"})
                        EXPECT_STRNE(refusal, pass) << name << " on chip " << chip;
            }
            compiled += base == 0;
        }
    }
    EXPECT_GT(compiled, 0);
    // The store bounds checks and the min-max fix-up change some of them.
    EXPECT_GT(changed, 0);
}

} // namespace
