// Graphics pipelines through the API as an application makes them: a
// vertex and a pixel shader of the corpus, a graphics pipeline compiled from
// the pair, bound at the graphics point and drawn with; the command stream
// loads both stages' programs and register words before the draw. What
// creation refuses, each with its result. With both debug layers on and off.
#include "CorpusShaders.h"
#include "DrawStream.h"
#include "DriverFixture.h"

#include "api/CmdBuffer.h"
#include "api/GraphicsPipeline.h"
#include "core/CodeObjectReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace apitest;

constexpr uint32_t kSetSh = 0x76;
constexpr uint32_t kShBase = 0x2C00;
constexpr uint32_t kDrawIndexAuto = 0x2D;

class GraphicsPipelineTest : public WithLayeredDevice {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        InitLayeredGpu();
        ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &queue), GR_RESULT_SUCCESS);
    }
    void TearDown() override {
        for (GR_OBJECT object : objects) {
            EXPECT_EQ(Core(object, 19), GR_RESULT_SUCCESS);
        }
        WithDevice::TearDown();
    }
    GR_SHADER Shader(const char* name) {
        tokens.push_back(CorpusShader(name));
        const GR_SHADER_CREATE_INFO info{tokens.back().size() * 4, tokens.back().data(), 0};
        GR_SHADER shader = nullptr;
        EXPECT_EQ(Core(device, 40, &info, &shader), GR_RESULT_SUCCESS);
        objects.push_back(shader);
        return shader;
    }
    // The plain pair drawing triangles into one blended 8-bit RGBA target.
    GR_GRAPHICS_PIPELINE_CREATE_INFO PairInfo(GR_SHADER vs, GR_SHADER ps) const {
        GR_GRAPHICS_PIPELINE_CREATE_INFO info{};
        for (GR_PIPELINE_SHADER* stage : {&info.vs, &info.hs, &info.ds, &info.gs, &info.ps}) {
            stage->dynamicMemoryViewMapping.slotObjectType = GR_SLOT_UNUSED;
        }
        info.vs.shader = vs;
        info.ps.shader = ps;
        info.topology = 0x2003;
        info.logicOp = 0x2C00;
        info.target[0].blendEnable = 1;
        info.target[0].format = {8, 1}; // R8G8B8A8 UNORM
        info.target[0].channelWriteMask = 0xF;
        return info;
    }
    GR_RESULT CreatePipeline(const GR_GRAPHICS_PIPELINE_CREATE_INFO& info, GR_PIPELINE* pipeline) {
        const GR_RESULT result = Core(device, 41, &info, pipeline);
        if (result == GR_RESULT_SUCCESS) {
            objects.insert(objects.begin(), *pipeline);
        }
        return result;
    }
    GR_QUEUE queue = nullptr;
    std::vector<std::vector<uint32_t>> tokens;
    std::vector<GR_OBJECT> objects;
};

// The main road: the draw is preceded by the vertex and pixel programs'
// addresses and their resource words as the code object gives them.
TEST_P(GraphicsPipelineTest, ADrawLoadsBothStagesOfTheBoundPipeline) {
    GR_PIPELINE pipeline = nullptr;
    ASSERT_EQ(CreatePipeline(PairInfo(Shader("vs_passthrough"), Shader("ps_blend")), &pipeline), GR_RESULT_SUCCESS);
    auto* core = Gr::ObjectAs<Gr::GraphicsPipeline>(pipeline);
    ASSERT_NE(core->PlatformObject(), nullptr);
    EXPECT_EQ(core->TopologyIndex(), 3u);

    Platform::AllocCallbacks callbacks = Platform::DefaultAllocCallbacks();
    Platform::CodeObjectReader reader(&callbacks);
    ASSERT_EQ(reader.Parse(core->CodeObject(), core->CodeObjectSize()), Platform::Success);
    const struct {
        const char* stage;
        uint32_t program;
        uint32_t rsrc1;
    } stages[] = {{"vertex", 0x2C48, 0x2C4A}, {"pixel", 0x2C08, 0x2C0A}};
    uint32_t rsrc[2][2] = {};
    for (int s = 0; s < 2; ++s) {
        ASSERT_TRUE(reader.RegisterValue(stages[s].rsrc1, &rsrc[s][0])) << stages[s].stage;
        ASSERT_TRUE(reader.RegisterValue(stages[s].rsrc1 + 1, &rsrc[s][1])) << stages[s].stage;
    }

    GR_CMD_BUFFER cb = nullptr;
    const GR_CMD_BUFFER_CREATE_INFO info{GR_QUEUE_UNIVERSAL, 0};
    ASSERT_EQ(Core(device, 59, &info, &cb), GR_RESULT_SUCCESS);
    objects.push_back(cb);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 63, GR_ENUM{GR_PIPELINE_BIND_POINT_GRAPHICS}, static_cast<GR_OBJECT>(pipeline));
    Core<void>(cb, 71, GR_UINT32{0}, GR_UINT32{3}, GR_UINT32{0}, GR_UINT32{1});
    EndSubmitAndWait(cb, queue);

    const std::vector<PlatformTest::WalkedPacket> packets =
        DrawStreamPackets(Gr::ObjectAs<Gr::CmdBuffer>(cb)->PlatformCmdBuffer());
    int program[2] = {-1, -1};
    int resources[2] = {-1, -1};
    int draw = -1;
    for (size_t i = 0; i < packets.size(); ++i) {
        const PlatformTest::WalkedPacket& p = packets[i];
        if (p.Opcode() == kSetSh && p.dwords.size() >= 3) {
            // A packet sets a run of registers from its first one on.
            const uint32_t first = p.dwords[1] + kShBase;
            const auto value = [&](uint32_t reg, uint32_t* out) {
                if (reg < first || reg - first + 2 >= p.dwords.size()) {
                    return false;
                }
                *out = p.dwords[reg - first + 2];
                return true;
            };
            for (int s = 0; s < 2; ++s) {
                uint32_t word = 0;
                uint32_t second = 0;
                if (program[s] < 0 && value(stages[s].program, &word)) {
                    program[s] = static_cast<int>(i);
                    EXPECT_NE(word, 0u) << stages[s].stage;
                }
                if (resources[s] < 0 && value(stages[s].rsrc1, &word) && value(stages[s].rsrc1 + 1, &second)) {
                    resources[s] = static_cast<int>(i);
                    EXPECT_EQ(word, rsrc[s][0]) << stages[s].stage;
                    EXPECT_EQ(second, rsrc[s][1]) << stages[s].stage;
                }
            }
        } else if (p.Opcode() == kDrawIndexAuto && draw < 0) {
            draw = static_cast<int>(i);
            ASSERT_GE(p.dwords.size(), 2u);
            EXPECT_EQ(p.dwords[1], 3u);
        }
    }
    ASSERT_GE(draw, 0) << "no draw";
    for (int s = 0; s < 2; ++s) {
        ASSERT_GE(program[s], 0) << "no " << stages[s].stage << " program address";
        ASSERT_GE(resources[s], 0) << "no " << stages[s].stage << " resource words";
        EXPECT_LT(program[s], draw) << stages[s].stage;
        EXPECT_LT(resources[s], draw) << stages[s].stage;
    }
}

// What creation refuses, each with its result and message (the texts the
// application reads for two of them); the output stays untouched and the
// edges of each range are tried.
TEST_P(GraphicsPipelineTest, CreationRefusals) {
    GR_SHADER vs = Shader("vs_passthrough");
    GR_SHADER ps = Shader("ps_blend");
    const GR_GRAPHICS_PIPELINE_CREATE_INFO pair = PairInfo(vs, ps);
    struct Case {
        const char* what;
        void (*change)(GR_GRAPHICS_PIPELINE_CREATE_INFO&, GR_SHADER vs, GR_SHADER ps);
        GR_RESULT result;
        std::vector<GR_ENUM> messages;
    };
    const Case cases[] = {
        {"no vertex shader",
         [](auto& i, GR_SHADER, GR_SHADER) { i.vs.shader = nullptr; },
         GR_RESULT_ERROR_INVALID_HANDLE,
         {251}},
        {"hull without domain",
         [](auto& i, GR_SHADER vs, GR_SHADER) { i.hs.shader = vs; },
         GR_RESULT_ERROR_INVALID_HANDLE,
         {92}},
        {"domain alone, no vertex shader",
         [](auto& i, GR_SHADER vs, GR_SHADER) {
             i.ds.shader = vs;
             i.vs.shader = nullptr;
         },
         GR_RESULT_ERROR_INVALID_HANDLE,
         {251, 92}},
        {"undefined flag", [](auto& i, GR_SHADER, GR_SHADER) { i.flags = 3; }, GR_RESULT_ERROR_INVALID_FLAGS, {41}},
        {"topology below",
         [](auto& i, GR_SHADER, GR_SHADER) { i.topology = 0x1FFF; },
         GR_RESULT_ERROR_INVALID_VALUE,
         {26}},
        {"topology above",
         [](auto& i, GR_SHADER, GR_SHADER) { i.topology = 0x200D; },
         GR_RESULT_ERROR_INVALID_VALUE,
         {26}},
        {"patches untessellated",
         [](auto& i, GR_SHADER, GR_SHADER) { i.topology = 0x200C; },
         GR_RESULT_ERROR_INVALID_VALUE,
         {94}},
        {"logic operation above",
         [](auto& i, GR_SHADER, GR_SHADER) { i.logicOp = 0x2C10; },
         GR_RESULT_ERROR_INVALID_VALUE,
         {37}},
        {"malformed depth and logic operation",
         [](auto& i, GR_SHADER, GR_SHADER) {
             i.depthStencilFormat = {0xFFFF, 0};
             i.logicOp = 0x2BFF;
         },
         GR_RESULT_ERROR_INVALID_VALUE,
         {42, 37}},
        {"malformed target format",
         [](auto& i, GR_SHADER, GR_SHADER) {
             i.target[1].format = {0xFFFF, 0};
         },
         GR_RESULT_ERROR_INVALID_FORMAT,
         {42}},
        {"dual source without blending",
         [](auto& i, GR_SHADER, GR_SHADER) {
             i.dualSourceBlendEnable = 1;
             i.target[0].blendEnable = 0;
         },
         GR_RESULT_ERROR_INVALID_VALUE,
         {225}},
        {"dual source with a second target",
         [](auto& i, GR_SHADER, GR_SHADER) {
             i.dualSourceBlendEnable = 1;
             i.target[1].format = i.target[0].format;
         },
         GR_RESULT_ERROR_INVALID_VALUE,
         {226}},
        {"pixel shader as vertex",
         [](auto& i, GR_SHADER, GR_SHADER ps) { i.vs.shader = ps; },
         GR_RESULT_ERROR_UNSUPPORTED_SHADER_IL_VERSION,
         {116}},
        {"vertex shader as pixel",
         [](auto& i, GR_SHADER vs, GR_SHADER) { i.ps.shader = vs; },
         GR_RESULT_ERROR_UNSUPPORTED_SHADER_IL_VERSION,
         {116}},
    };
    for (const Case& c : cases) {
        Messages().clear();
        GR_GRAPHICS_PIPELINE_CREATE_INFO info = pair;
        c.change(info, vs, ps);
        GR_PIPELINE pipeline = nullptr;
        EXPECT_EQ(CreatePipeline(info, &pipeline), c.result) << c.what;
        EXPECT_EQ(pipeline, nullptr) << c.what;
        std::vector<GR_ENUM> codes;
        for (const Message& m : Messages()) {
            codes.push_back(m.code);
        }
        EXPECT_EQ(codes, c.messages) << c.what;
        if (c.messages == std::vector<GR_ENUM>{41}) {
            EXPECT_EQ(Messages()[0].text, "Invalid flags (0x2) are specified in grCreateGraphicsPipeline.");
        } else if (std::string(c.what) == "vertex shader as pixel") {
            EXPECT_EQ(Messages()[0].text, "VERTEX shader code is used for PIXEL shader stage.");
        }
    }
    GR_PIPELINE pipeline = nullptr;
    EXPECT_EQ(Core(device, 41, static_cast<const GR_GRAPHICS_PIPELINE_CREATE_INFO*>(nullptr), &pipeline),
              GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Core(device, 41, &pair, static_cast<GR_PIPELINE*>(nullptr)), GR_RESULT_ERROR_INVALID_POINTER);
    // The last values of each range pass.
    Messages().clear();
    GR_GRAPHICS_PIPELINE_CREATE_INFO edges = pair;
    edges.logicOp = 0x2C0F;
    edges.target[0].blendEnable = 0;
    edges.flags = 1;
    EXPECT_EQ(CreatePipeline(edges, &pipeline), GR_RESULT_SUCCESS);
    EXPECT_TRUE(Messages().empty());
    edges = pair;
    edges.topology = 0x200B;
    EXPECT_EQ(CreatePipeline(edges, &pipeline), GR_RESULT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Layers, GraphicsPipelineTest, ::testing::Bool(), LayerNames);

} // namespace
