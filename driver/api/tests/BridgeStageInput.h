#pragma once
// The compile input the bridge makes for one shader on a context of a
// generation (its options and the user data it gives the stage), and a
// compiler of a chip, each freed with its holder.
#include "CompileFixture.h"
#include "api/bridge/IlPrescan.h"
#include "api/bridge/StageProgram.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "session/CompilerInterface.h"
#include "tools/FakeClient.h"

#include <cstdint>
#include <vector>

namespace apitest {

// A chip of each compiler family 1-7 and the generation of its context.
struct BridgeChip {
    uint32_t chip;
    uint32_t generation;
};
inline constexpr BridgeChip kBridgeChips[] = {{11, 1}, {12, 2}, {13, 2}, {14, 3}, {15, 3}, {17, 4}, {16, 5}};

// The hardware stage the bridge compiles a shader of the IL stage alone as.
inline uint32_t HwStageOf(uint32_t stage) {
    switch (stage) {
    case Gr::IlStageCompute: return sc::kHwCompute;
    case Gr::IlStageHull: return sc::kHwHull;
    case Gr::IlStageGeometry: return sc::kHwGeometry;
    case Gr::IlStagePixel: return sc::kHwPixel;
    default: return sc::kHwVertex;
    }
}

struct BridgeInput {
    BridgeInput(const std::vector<uint32_t>& tokens, uint32_t generation, uint32_t revision = 1)
        : holder(generation, revision), shader(holder.context, tokens) {
        EXPECT_EQ(shader.result, Platform::Success);
        Gr::ShaderBinding binding{};
        binding.shader = shader.shader;
        const uint32_t stage = shader.shader->GetStage();
        const uint32_t hwStage = HwStageOf(stage);
        Gr::StageProgram::FillInput(holder.context, binding, hwStage,
                                    Gr::StageProgram::DriverUserData(generation, stage, hwStage), 0, &params, &input);
    }
    ContextHolder holder;
    ShaderHolder shader;
    sc::CompileParams params;
    sc::ShaderInput input;
};

struct ChipCompiler {
    explicit ChipCompiler(uint32_t chip) : compiler(client.Create(chip)) {}
    ~ChipCompiler() { sc::DestroyCompiler(compiler); }
    sc::FakeClient client;
    sc::Compiler* compiler;
};

} // namespace apitest
