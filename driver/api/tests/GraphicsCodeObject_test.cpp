// The platform device makes its graphics pipeline of the code object the
// compile bridge wrote for a vertex and a pixel shader of the corpus, and
// hands back each stage's program as the bridge placed it, with the debug
// layers on and off.
#include "CorpusShaders.h"
#include "DriverFixture.h"

#include "api/Device.h"
#include "api/Shader.h"
#include "api/bridge/CompileContext.h"
#include "api/bridge/CompileInputs.h"
#include "core/CodeObjectReader.h"
#include "core/Device.h"
#include "core/GraphicsPipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace apitest;

// Keeps the tokens and handles of the shaders a test makes, so that the test can use them freely
// and the teardown destroys them.
class GraphicsCodeObjectTest : public WithLayeredDevice {
protected:
    GR_SHADER Shader(const char* name) {
        tokens.push_back(CorpusShader(name));
        // The size is in bytes, hence four for each 32-bit token. The data pointer refers to the
        // copy kept in tokens, not to a temporary.
        const GR_SHADER_CREATE_INFO info{tokens.back().size() * 4, tokens.back().data(), 0};
        GR_SHADER shader = nullptr;
        // A function that returns a value cannot use the ASSERT macros, so a failure is recorded
        // here and the handle is returned regardless.
        EXPECT_EQ(Core(device, 40, &info, &shader), GR_RESULT_SUCCESS);
        shaders.push_back(shader);
        return shader;
    }
    // The shaders are destroyed before the base teardown, while the device they were made on still
    // exists.
    void TearDown() override {
        for (GR_OBJECT object : shaders) {
            EXPECT_EQ(Core(object, 19), GR_RESULT_SUCCESS);
        }
        WithDevice::TearDown();
    }
    std::vector<std::vector<uint32_t>> tokens;
    std::vector<GR_OBJECT> shaders;
};

// Compares two routes to the same program bytes: the pipeline's GetShaderCode, and a separate
// reader parsing the code object directly.
TEST_P(GraphicsCodeObjectTest, PlatformPipelineOfThePair) {
    Gr::Device* core = Gr::ObjectAs<Gr::Device>(device);
    Gr::CompileContext* context = core->Compiler();
    ASSERT_NE(context, nullptr);
    Gr::GraphicsCompileInput input{};
    input.name = "pair";
    input.vs.shader = Gr::ObjectAs<Gr::Shader>(Shader("vs_passthrough"))->Il();
    input.ps.shader = Gr::ObjectAs<Gr::Shader>(Shader("ps_literal_color"))->Il();
    input.primitiveType = 2;
    void* code = nullptr;
    size_t codeSize = 0;
    ASSERT_EQ(context->CompileGraphicsPipeline(input, &code, &codeSize), Platform::Success);

    Platform::IDevice* platform = core->Gpu()->platformDevice;
    Platform::Result sized = -1;
    const size_t size = platform->GetGraphicsPipelineSize(&sized);
    ASSERT_EQ(sized, Platform::Success);
    ASSERT_GT(size, 0u);
    // The pipeline is built in storage the caller provides, sized by the query above. That storage
    // must outlive the pipeline, so Destroy is called before the end of the scope releases it.
    std::unique_ptr<uint8_t[]> placement(new uint8_t[size]);
    Platform::GraphicsPipelineCreateInfo info{};
    info.codeObject = code;
    info.codeObjectSize = codeSize;
    info.topologyClass = 2;
    info.targets[0].format = 10;
    info.targets[0].writeMask = 0xF;
    Platform::Pipeline* pipeline = nullptr;
    ASSERT_EQ(platform->CreateGraphicsPipeline(info, placement.get(), &pipeline), Platform::Success);
    ASSERT_NE(pipeline, nullptr);

    Platform::AllocCallbacks callbacks = Platform::DefaultAllocCallbacks();
    Platform::CodeObjectReader reader(&callbacks);
    ASSERT_EQ(reader.Parse(code, codeSize), Platform::Success);
    // With no geometry shader in the input, the vertex shader runs on the hardware VS, so both
    // stages pair with their namesakes.
    const struct {
        uint32_t apiStage;
        uint32_t hwStage;
    } stages[] = {{Platform::ApiStageVs, Platform::HwStageVs}, {Platform::ApiStagePs, Platform::HwStagePs}};
    for (const auto& s : stages) {
        const Platform::PipelineSymbol* main = reader.Symbol(Platform::SymbolEntryPoint(s.hwStage));
        ASSERT_NE(main, nullptr) << s.hwStage;
        uint64_t programSize = 0;
        // Called twice: a null buffer yields the size, then a buffer of that size receives the
        // program.
        ASSERT_EQ(pipeline->GetShaderCode(s.apiStage, &programSize, nullptr), Platform::Success) << s.apiStage;
        EXPECT_EQ(programSize, main->size) << s.apiStage;
        std::vector<uint8_t> program(programSize);
        ASSERT_EQ(pipeline->GetShaderCode(s.apiStage, &programSize, program.data()), Platform::Success);
        // The symbol's value is the program's offset within the text section.
        EXPECT_EQ(0, std::memcmp(program.data(), reader.Text()->data + main->value, programSize)) << s.apiStage;
    }
    uint64_t none = 0;
    // The input bound no geometry shader, so asking for that stage is refused.
    EXPECT_EQ(pipeline->GetShaderCode(Platform::ApiStageGs, &none, nullptr), Platform::ErrorUnavailable);
    pipeline->Destroy();
    // The code object came from the context and goes back to it, after the last comparison that
    // reads it.
    context->FreeMemory(code);
}

INSTANTIATE_TEST_SUITE_P(Layers, GraphicsCodeObjectTest, ::testing::Bool(), LayerNames);

} // namespace
