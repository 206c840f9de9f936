// Graphics pipelines through the API as an application makes them: a
// vertex and a pixel shader of the corpus, a graphics pipeline compiled from
// the pair, bound at the graphics point and drawn with; the command stream
// loads both stages' programs and register words before the draw. What
// creation refuses, each with its result. With both debug layers on and off.
#include "CorpusShaders.h"
#include "DrawStream.h"
#include "PipelineFixture.h"

#include "api/CmdBuffer.h"
#include "api/GpuMemory.h"
#include "api/GraphicsPipeline.h"
#include "api/Shader.h"
#include "api/Translation.h"
#include "core/CodeObjectReader.h"
#include "newest/GraphicsPipeline.h"
#include "newest/GraphicsPipelineRegs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace apitest;

constexpr uint32_t kDrawIndexAuto = 0x2D;

int FirstPacket(const std::vector<PlatformTest::WalkedPacket>& packets, uint32_t opcode) {
    for (size_t i = 0; i < packets.size(); ++i) {
        if (packets[i].Opcode() == opcode) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

class GraphicsPipelineTest : public WithPipelineDevice {
protected:
    GR_SHADER Shader(const char* name) {
        tokens.push_back(CorpusShader(name));
        GR_SHADER shader = nullptr;
        EXPECT_EQ(CreateShader(tokens.back(), 0, &shader), GR_RESULT_SUCCESS);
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
        return CreatePipelineAt(41, info, pipeline);
    }
    // The packets the GPU ran for the pipeline bound and one triangle drawn.
    std::vector<PlatformTest::WalkedPacket> DrawnPackets(GR_PIPELINE pipeline) {
        GR_CMD_BUFFER cb = BegunCmdBuffer();
        if (cb == nullptr) {
            return {};
        }
        Core<void>(cb, 63, GR_ENUM{GR_PIPELINE_BIND_POINT_GRAPHICS}, static_cast<GR_OBJECT>(pipeline));
        Core<void>(cb, 71, GR_UINT32{0}, GR_UINT32{3}, GR_UINT32{0}, GR_UINT32{1});
        EndSubmitAndWait(cb, queue);
        return DrawStreamPackets(Gr::ObjectAs<Gr::CmdBuffer>(cb)->PlatformCmdBuffer());
    }
    std::vector<std::vector<uint32_t>> tokens;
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

    const std::vector<PlatformTest::WalkedPacket> packets = DrawnPackets(pipeline);
    const int draw = FirstPacket(packets, kDrawIndexAuto);
    ASSERT_GE(draw, 0) << "no draw";
    ASSERT_GE(packets[draw].dwords.size(), 2u);
    EXPECT_EQ(packets[draw].dwords[1], 3u);
    for (int s = 0; s < 2; ++s) {
        std::vector<uint32_t> words;
        const int program = FindShRegisters(packets, stages[s].program, 1, &words);
        ASSERT_GE(program, 0) << "no " << stages[s].stage << " program address";
        EXPECT_NE(words[0], 0u) << stages[s].stage;
        EXPECT_LT(program, draw) << stages[s].stage;
        const int resources = FindShRegisters(packets, stages[s].rsrc1, 2, &words);
        ASSERT_GE(resources, 0) << "no " << stages[s].stage << " resource words";
        EXPECT_EQ(words, std::vector<uint32_t>(rsrc[s], rsrc[s] + 2)) << stages[s].stage;
        EXPECT_LT(resources, draw) << stages[s].stage;
    }
}

// A stage's dynamic memory view: a pixel shader reading UAV 0 through it
// gets the view's entries in the registers of the descriptor its load
// uses, in the platform pipeline's pixel layout. A half of a merged
// program (the vertex shader beside a geometry or hull shader, the
// geometry shader) gets them in the merged program's hardware stage, one
// register per entry however many halves read the view. Halves reading
// two buffers through the one view would need two registers per entry,
// and a buffer the compiler moved into a table of its own is loaded by
// nothing: those pipelines are refused.
TEST_P(GraphicsPipelineTest, AStagesDynamicViewReachesTheRegistersOfItsHardwareStage) {
    tokens.push_back(AssembleIl("il_ps_2_0\n"
                                "dcl_output_generic o0\n"
                                "dcl_raw_uav_id(0)\n"
                                "dcl_literal l0, 0, 0, 0, 0\n"
                                "uav_raw_load_id(0) r1.x___, l0.x\n"
                                "mov o0, r1.x\n"
                                "endmain\n"
                                "end\n"));
    GR_SHADER reader = nullptr;
    ASSERT_EQ(CreateShader(tokens.back(), 0, &reader), GR_RESULT_SUCCESS);
    GR_GRAPHICS_PIPELINE_CREATE_INFO info = PairInfo(Shader("vs_passthrough"), reader);
    info.ps.dynamicMemoryViewMapping = {GR_SLOT_SHADER_UAV, 0};
    GR_PIPELINE pipeline = nullptr;
    ASSERT_EQ(CreatePipeline(info, &pipeline), GR_RESULT_SUCCESS);
    auto* core = Gr::ObjectAs<Gr::GraphicsPipeline>(pipeline);
    const auto* platform = dynamic_cast<const Ardo4::GraphicsPipeline*>(core->PlatformObject());
    ASSERT_NE(platform, nullptr);
    const uint16_t* regs = platform->UserData().stage[Ardo4::UserDataPs].regs;
    EXPECT_GE(regs[0], 0x2C0E) << "past the driver's two tables";
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(regs[i], i < 4 ? regs[0] + i : 0) << i;
    }
    uint32_t used = 0;
    Platform::AllocCallbacks callbacks = Platform::DefaultAllocCallbacks();
    Platform::CodeObjectReader code(&callbacks);
    ASSERT_EQ(code.Parse(core->CodeObject(), core->CodeObjectSize()), Platform::Success);
    EXPECT_TRUE(code.MetadataValue(0x1A, &used));
    EXPECT_EQ(used, 4u);

    // Shaders loading one dword of raw UAV `uav` into their position.
    auto reading = [&](const std::string& head, const std::string& position, uint32_t uav, const std::string& rest) {
        const std::string id = std::to_string(uav);
        tokens.push_back(AssembleIl(head + "dcl_raw_uav_id(" + id + ")\ndcl_literal l0, 0, 0, 0, 0\nuav_raw_load_id(" +
                                    id + ") r1.x___, l0.x\nitof r1.x___, r1.x\nadd r0, " + position +
                                    ", r1.xxxx\nmov o0, r0\n" + rest + "endmain\nend\n"));
        GR_SHADER shader = nullptr;
        EXPECT_EQ(CreateShader(tokens.back(), 0, &shader), GR_RESULT_SUCCESS);
        return shader;
    };
    auto vertex = [&](uint32_t uav) {
        return reading("il_vs_2_0\ndcl_input_position v0\ndcl_output_position o0\n", "v0", uav, "");
    };
    auto geometry = [&](uint32_t uav) {
        return reading("il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
                       "dcl_max_output_vertex_count(3)\ndcl_output_position o0\n",
                       "vicp[0][0]", uav, "emit\nmov o0, vicp[1][0]\nemit\nmov o0, vicp[2][0]\nemit\ncut\n");
    };
    const struct {
        const char* what;
        int vertexUav; // -1: the corpus pass-through, no view
        int geometryUav; // -1: no geometry shader, -2: the corpus one
        bool tessellated;
        uint32_t stage;
        GR_RESULT result;
    } cases[] = {
        {"vertex half beside a geometry shader", 0, -2, false, Ardo4::UserDataGs, GR_RESULT_SUCCESS},
        {"geometry half", -1, 0, false, Ardo4::UserDataGs, GR_RESULT_SUCCESS},
        {"both halves reading one buffer", 0, 0, false, Ardo4::UserDataGs, GR_RESULT_SUCCESS},
        // The hull half's values fill the stage's registers: the vertex
        // half's buffer goes into a table of the compiler's, which nothing
        // fills.
        {"vertex half beside a hull shader", 0, -1, true, Ardo4::UserDataHs, GR_RESULT_ERROR_BAD_SHADER_CODE},
        {"both halves reading two buffers", 0, 1, false, Ardo4::UserDataGs, GR_RESULT_ERROR_BAD_SHADER_CODE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GR_GRAPHICS_PIPELINE_CREATE_INFO merged =
            PairInfo(c.vertexUav < 0 ? Shader("vs_passthrough") : vertex(c.vertexUav), Shader("ps_blend"));
        if (c.vertexUav >= 0) {
            merged.vs.dynamicMemoryViewMapping = {GR_SLOT_SHADER_UAV, static_cast<GR_UINT32>(c.vertexUav)};
        }
        if (c.geometryUav == -2) {
            merged.gs.shader = Shader("gs_passthrough");
        } else if (c.geometryUav >= 0) {
            merged.gs.shader = geometry(c.geometryUav);
            merged.gs.dynamicMemoryViewMapping = {GR_SLOT_SHADER_UAV, static_cast<GR_UINT32>(c.geometryUav)};
        }
        if (c.tessellated) {
            merged.hs.shader = Shader("hs_constant");
            merged.ds.shader = Shader("ds_domain");
            merged.topology = 0x200C;
            merged.patchControlPoints = 3;
        }
        GR_PIPELINE made = nullptr;
        ASSERT_EQ(CreatePipeline(merged, &made), c.result);
        if (c.result != GR_RESULT_SUCCESS) {
            continue;
        }
        const auto* merge =
            dynamic_cast<const Ardo4::GraphicsPipeline*>(Gr::ObjectAs<Gr::GraphicsPipeline>(made)->PlatformObject());
        ASSERT_NE(merge, nullptr);
        const uint16_t* stageRegs = merge->UserData().stage[c.stage].regs;
        EXPECT_NE(stageRegs[0], 0u);
        for (uint32_t i = 0; i < 16; ++i) {
            EXPECT_EQ(stageRegs[i], i < 4 ? stageRegs[0] + i : 0) << i;
        }
        // Drawn as an application would: the view's descriptor is in those
        // registers when the draw starts.
        constexpr uint64_t kMemorySize = 4096;
        GR_GPU_MEMORY mem = NewMemory(kMemorySize);
        ASSERT_NE(mem, nullptr);
        const GR_MEMORY_VIEW_ATTACH_INFO view{mem, 256, 0, 4, 0, GR_MEMORY_STATE_GRAPHICS_SHADER_READ_WRITE};
        GR_CMD_BUFFER cb = BegunCmdBuffer();
        ASSERT_NE(cb, nullptr);
        Core<void>(cb, 66, GR_ENUM{GR_PIPELINE_BIND_POINT_GRAPHICS}, &view);
        Core<void>(cb, 63, GR_ENUM{GR_PIPELINE_BIND_POINT_GRAPHICS}, static_cast<GR_OBJECT>(made));
        Core<void>(cb, 71, GR_UINT32{0}, GR_UINT32{3}, GR_UINT32{0}, GR_UINT32{1});
        EndSubmitAndWait(cb, queue);
        const Platform::CmdBuffer* recorded = Gr::ObjectAs<Gr::CmdBuffer>(cb)->PlatformCmdBuffer();
        const uint64_t va = Gr::ObjectAs<Gr::GpuMemory>(mem)->PlatformMemory()->GpuVirtAddr();
        const std::vector<std::vector<uint32_t>> atDraw =
            ShRegistersAt(DrawStreamPackets(recorded), kDrawIndexAuto, stageRegs[0], 4);
        ASSERT_EQ(atDraw.size(), 1u);
        EXPECT_EQ(atDraw[0], UntypedViewDescriptor(recorded->GetDevice(), va + 256, kMemorySize - 256, 4));
        EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
    }
}

// Pipelines with a geometry shader, with hull and domain shaders, and with
// all three: before the draw the GS slot's merged program and the copy
// program on the VS, and the merged HS program, are loaded with the code
// object's resource words.
TEST_P(GraphicsPipelineTest, GeometryAndTessellatedPipelinesDrawThroughTheirStages) {
    struct Run {
        uint32_t reg;
        uint32_t count;
        // Word index and the code object's register it equals; the run's
        // first word is the program address when `program` is set.
        std::vector<std::pair<uint32_t, uint32_t>> fromCodeObject;
        bool program;
    };
    const struct {
        const char* what;
        const char* gs;
        const char* hs;
        const char* ds;
        std::vector<Run> runs;
    } cases[] = {
        {"geometry",
         "gs_passthrough",
         nullptr,
         nullptr,
         {{0x2C8A, 2, {{1, 0x2C8B}}, false}, {0x2C48, 4, {{2, 0x2C4A}, {3, 0x2C4B}}, true}}},
        {"tessellation",
         nullptr,
         "hs_constant",
         "ds_domain",
         {{0x2D04, 2, {}, true}, {0x2D0A, 2, {{0, 0x2D0A}, {1, 0x2D0B}}, false}}},
        {"tessellation and geometry",
         "gs_passthrough",
         "hs_constant",
         "ds_domain",
         {{0x2D04, 2, {}, true},
          {0x2D0A, 2, {{0, 0x2D0A}, {1, 0x2D0B}}, false},
          {0x2C8A, 2, {{1, 0x2C8B}}, false},
          {0x2C48, 4, {{2, 0x2C4A}, {3, 0x2C4B}}, true}}},
    };
    for (const auto& c : cases) {
        GR_GRAPHICS_PIPELINE_CREATE_INFO info = PairInfo(Shader("vs_passthrough"), Shader("ps_blend"));
        info.gs.shader = c.gs != nullptr ? Shader(c.gs) : nullptr;
        info.hs.shader = c.hs != nullptr ? Shader(c.hs) : nullptr;
        info.ds.shader = c.ds != nullptr ? Shader(c.ds) : nullptr;
        if (c.hs != nullptr) {
            info.topology = 0x200C;
            info.patchControlPoints = 3;
        }
        GR_PIPELINE pipeline = nullptr;
        ASSERT_EQ(CreatePipeline(info, &pipeline), GR_RESULT_SUCCESS) << c.what;
        auto* core = Gr::ObjectAs<Gr::GraphicsPipeline>(pipeline);
        Platform::AllocCallbacks callbacks = Platform::DefaultAllocCallbacks();
        Platform::CodeObjectReader reader(&callbacks);
        ASSERT_EQ(reader.Parse(core->CodeObject(), core->CodeObjectSize()), Platform::Success) << c.what;

        const std::vector<PlatformTest::WalkedPacket> packets = DrawnPackets(pipeline);
        const int draw = FirstPacket(packets, kDrawIndexAuto);
        ASSERT_GE(draw, 0) << c.what << ": no draw";
        for (const Run& run : c.runs) {
            std::vector<uint32_t> words;
            const int at = FindShRegisters(packets, run.reg, run.count, &words);
            ASSERT_GE(at, 0) << c.what << std::hex << ": no run at " << run.reg;
            EXPECT_LT(at, draw) << c.what << std::hex << " " << run.reg;
            if (run.program) {
                EXPECT_NE(words[0], 0u) << c.what << std::hex << " " << run.reg;
            }
            for (const auto& [index, reg] : run.fromCodeObject) {
                uint32_t value = 0;
                ASSERT_TRUE(reader.RegisterValue(reg, &value)) << c.what << std::hex << " " << reg;
                EXPECT_EQ(words[index], value) << c.what << std::hex << " " << reg;
            }
        }
    }
}

// A geometry program the compiler refuses (a constant past the largest
// buffer an application can bind) fails the creation as bad shader code
// and makes no pipeline.
TEST_P(GraphicsPipelineTest, AGeometryProgramTheCompilerRefuses) {
    GR_GRAPHICS_PIPELINE_CREATE_INFO info = PairInfo(Shader("vs_passthrough"), Shader("ps_blend"));
    tokens.push_back(AssembleIl("il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
                                "dcl_max_output_vertex_count(1)\ndcl_output_position o0\ndcl_cb cb0[8]\n"
                                "mov r0, cb0[4096]\nmov o0, r0\nemit\nendmain\nend\n"));
    GR_SHADER refused = nullptr;
    ASSERT_EQ(CreateShader(tokens.back(), 0, &refused), GR_RESULT_SUCCESS);
    GR_GRAPHICS_PIPELINE_CREATE_INFO geometry = info;
    geometry.gs.shader = refused;
    GR_PIPELINE pipeline = nullptr;
    EXPECT_EQ(CreatePipeline(geometry, &pipeline), GR_RESULT_ERROR_BAD_SHADER_CODE);
    EXPECT_EQ(pipeline, nullptr);
}

// Binding a graphics pipeline sets the draw's topology to the pipeline's: each
// draw is preceded by the primitive type of the pipeline bound before it, the
// first and last topology of a pipeline without tessellation included, and a
// rebind changes it for the next draw. Primitive restart is reset to index 0.
TEST_P(GraphicsPipelineTest, BindingSetsThePipelinesTopology) {
    constexpr uint32_t kSetUconfig = 0x79;
    constexpr uint32_t kSetContext = 0x69;
    constexpr uint32_t kPrimitiveTypeSlot = 1u << 28 | (0xC242 - 0xC000);
    constexpr uint32_t kRestartIndexSlot = 0xA103 - 0xA000;
    const struct {
        uint32_t topology;
        uint32_t primitiveType; // the hardware's code
    } cases[] = {{0x2000, 1}, {0x2003, 4}, {0x2004, 6}, {0x200B, 13}, {0x2003, 4}};
    GR_SHADER vs = Shader("vs_passthrough");
    GR_SHADER ps = Shader("ps_blend");
    std::vector<GR_PIPELINE> pipelines;
    for (const auto& c : cases) {
        GR_GRAPHICS_PIPELINE_CREATE_INFO info = PairInfo(vs, ps);
        info.topology = c.topology;
        GR_PIPELINE pipeline = nullptr;
        ASSERT_EQ(CreatePipeline(info, &pipeline), GR_RESULT_SUCCESS) << std::hex << c.topology;
        EXPECT_EQ(Gr::ObjectAs<Gr::GraphicsPipeline>(pipeline)->TopologyIndex(), c.topology - 0x2000);
        pipelines.push_back(pipeline);
    }

    GR_CMD_BUFFER cb = BegunCmdBuffer();
    ASSERT_NE(cb, nullptr);
    for (GR_PIPELINE pipeline : pipelines) {
        Core<void>(cb, 63, GR_ENUM{GR_PIPELINE_BIND_POINT_GRAPHICS}, static_cast<GR_OBJECT>(pipeline));
        Core<void>(cb, 71, GR_UINT32{0}, GR_UINT32{3}, GR_UINT32{0}, GR_UINT32{1});
    }
    // Unbinding records no topology of its own.
    Core<void>(cb, 63, GR_ENUM{GR_PIPELINE_BIND_POINT_GRAPHICS}, static_cast<GR_OBJECT>(nullptr));
    EndSubmitAndWait(cb, queue);

    std::vector<uint32_t> typeAtDraw;
    uint32_t type = 0;
    uint32_t typeWrites = 0;
    uint32_t restartIndex = 0xFFFFFFFF;
    for (const PlatformTest::WalkedPacket& p :
         DrawStreamPackets(Gr::ObjectAs<Gr::CmdBuffer>(cb)->PlatformCmdBuffer())) {
        if (p.Opcode() == kSetUconfig && p.dwords.size() >= 3 && p.dwords[1] == kPrimitiveTypeSlot) {
            type = p.dwords[2];
            ++typeWrites;
        } else if (p.Opcode() == kSetContext && p.dwords.size() >= 3 && p.dwords[1] == kRestartIndexSlot) {
            restartIndex = p.dwords[2];
        } else if (p.Opcode() == kDrawIndexAuto) {
            typeAtDraw.push_back(type);
        }
    }
    ASSERT_EQ(typeAtDraw.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(typeAtDraw[i], cases[i].primitiveType) << "draw " << i;
    }
    EXPECT_EQ(typeWrites, std::size(cases));
    EXPECT_EQ(restartIndex, 0u);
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
             i.target[1].channelWriteMask = 0xF;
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
    // An object of another kind in a stage is never read as a shader.
    for (GR_PIPELINE_SHADER GR_GRAPHICS_PIPELINE_CREATE_INFO::*stage :
         {&GR_GRAPHICS_PIPELINE_CREATE_INFO::vs, &GR_GRAPHICS_PIPELINE_CREATE_INFO::ps}) {
        Messages().clear();
        GR_GRAPHICS_PIPELINE_CREATE_INFO info = pair;
        (info.*stage).shader = device;
        EXPECT_EQ(CreatePipeline(info, &pipeline), GR_RESULT_ERROR_INVALID_HANDLE);
        EXPECT_EQ(pipeline, nullptr);
        EXPECT_TRUE(Messages().empty());
    }
    EXPECT_EQ(Core(device, 41, static_cast<const GR_GRAPHICS_PIPELINE_CREATE_INFO*>(nullptr), &pipeline),
              GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Core(device, 41, &pair, static_cast<GR_PIPELINE*>(nullptr)), GR_RESULT_ERROR_INVALID_POINTER);
    // The last values of each range pass.
    Messages().clear();
    GR_GRAPHICS_PIPELINE_CREATE_INFO edges = pair;
    edges.logicOp = 0x2C0F;
    edges.target[0].blendEnable = 0;
    edges.target[0].format = {8, 3}; // a logic operation wants an integer target
    edges.flags = 1;
    EXPECT_EQ(CreatePipeline(edges, &pipeline), GR_RESULT_SUCCESS);
    EXPECT_TRUE(Messages().empty());
    edges = pair;
    edges.topology = 0x200B;
    EXPECT_EQ(CreatePipeline(edges, &pipeline), GR_RESULT_SUCCESS);
}

// The core builds from a copy of the create information in which each
// stage names its shader's core object; every other word is the
// application's, and absent stages and objects of another kind are null.
TEST_P(GraphicsPipelineTest, TheCopiedInfoNamesEachStagesShader) {
    GR_SHADER vs = Shader("vs_passthrough");
    GR_SHADER ps = Shader("ps_blend");
    GR_GRAPHICS_PIPELINE_CREATE_INFO info = PairInfo(vs, ps);
    info.gs.shader = device;
    info.patchControlPoints = 7;
    info.target[3].channelWriteMask = 0x5;
    const GR_LINK_CONST_BUFFER constants{2, 16, nullptr};
    info.ps.linkConstBufferCount = 1;
    info.ps.pLinkConstBufferInfo = &constants;
    const Gr::GraphicsPipelineInfo copy = Gr::CopyGraphicsPipelineInfo(info);
    EXPECT_EQ(copy.shaders[0], Gr::ObjectAs<Gr::Shader>(vs));
    EXPECT_EQ(copy.shaders[1], nullptr);
    EXPECT_EQ(copy.shaders[2], nullptr);
    EXPECT_EQ(copy.shaders[3], nullptr) << "the device is no shader";
    EXPECT_EQ(copy.shaders[4], Gr::ObjectAs<Gr::Shader>(ps));
    EXPECT_EQ(copy.given.gs.shader, device) << "the handles stay as given";
    EXPECT_EQ(copy.given.ps.pLinkConstBufferInfo, &constants);
    EXPECT_EQ(copy.given.ps.linkConstBufferCount, 1u);
    EXPECT_EQ(copy.given.topology, info.topology);
    EXPECT_EQ(copy.given.patchControlPoints, 7u);
    EXPECT_EQ(copy.given.logicOp, info.logicOp);
    EXPECT_EQ(copy.given.target[3].channelWriteMask, 0x5u);
    EXPECT_EQ(copy.given.target[0].format.numericFormat, info.target[0].format.numericFormat);
}

// Where the formats of the targets and the depth-stencil buffer may be used,
// each tried at the edge of what the feature table allows: the last format
// taken and the first refused, with the messages (and their targets) the
// refusal reports; a refused pipeline is never handed out.
TEST_P(GraphicsPipelineTest, FormatCapabilityEdges) {
    const GR_GRAPHICS_PIPELINE_CREATE_INFO pair = PairInfo(Shader("vs_passthrough"), Shader("ps_blend"));
    struct Target {
        uint32_t index;
        GR_FORMAT format;
        GR_BOOL blend;
    };
    struct Case {
        const char* what;
        GR_FORMAT depth;
        GR_ENUM logicOp;
        std::vector<Target> targets;
        GR_RESULT result;
        std::vector<std::pair<GR_ENUM, GR_UINT64>> messages; // code, location
    };
    const GR_FORMAT rgba8 = {8, 1};
    const Case cases[] = {
        {"16-bit depth", {13, 7}, 0x2C00, {}, GR_RESULT_SUCCESS, {}},
        {"8-bit stencil alone", {6, 7}, 0x2C00, {}, GR_RESULT_SUCCESS, {}},
        {"32-bit depth with stencil, the last depth channel", {21, 7}, 0x2C00, {}, GR_RESULT_SUCCESS, {}},
        {"shared exponent as depth", {22, 7}, 0x2C00, {}, GR_RESULT_ERROR_INVALID_FORMAT, {{96, 0}}},
        {"16-bit depth read as a colour", {13, 1}, 0x2C00, {}, GR_RESULT_ERROR_INVALID_FORMAT, {{96, 0}}},
        {"16-bit YUV, the last numeric format", {13, 8}, 0x2C00, {}, GR_RESULT_ERROR_INVALID_FORMAT, {{96, 0}}},
        {"numeric format beyond the list", {13, 9}, 0x2C00, {}, GR_RESULT_ERROR_INVALID_FORMAT, {{42, 0}}},
        {"a refused depth leaves the targets unchecked",
         {13, 1},
         0x2C00,
         {{0, {1, 1}, 0}},
         GR_RESULT_ERROR_INVALID_FORMAT,
         {{96, 0}}},
        {"four 4-bit channels as a target", {}, 0x2C00, {{1, {2, 1}, 1}}, GR_RESULT_SUCCESS, {}},
        {"two 4-bit channels as a target", {}, 0x2C00, {{1, {1, 1}, 0}}, GR_RESULT_ERROR_INVALID_FORMAT, {{97, 1}}},
        {"float 11:11:10 blended", {}, 0x2C00, {{0, {11, 5}, 1}}, GR_RESULT_SUCCESS, {}},
        {"float shared exponent as a target", {}, 0x2C00, {{0, {22, 5}, 0}}, GR_RESULT_ERROR_INVALID_FORMAT, {{97, 0}}},
        {"depth format as a target", {}, 0x2C00, {{2, {13, 7}, 0}}, GR_RESULT_ERROR_INVALID_FORMAT, {{97, 2}}},
        {"a refused target blended reports both",
         {},
         0x2C00,
         {{0, {1, 1}, 1}},
         GR_RESULT_ERROR_INVALID_FORMAT,
         {{97, 0}, {99, 0}}},
        {"a refused target stops the later targets",
         {},
         0x2C00,
         {{0, {1, 1}, 0}, {1, {22, 5}, 0}},
         GR_RESULT_ERROR_INVALID_FORMAT,
         {{97, 0}}},
        {"sRGB blended", {}, 0x2C00, {{0, {8, 6}, 1}}, GR_RESULT_SUCCESS, {}},
        {"snorm blended, the last blended numeric format before the integers",
         {},
         0x2C00,
         {{0, {8, 2}, 1}},
         GR_RESULT_SUCCESS,
         {}},
        {"uint blended", {}, 0x2C00, {{3, {8, 3}, 1}}, GR_RESULT_ERROR_INVALID_FORMAT, {{99, 3}}},
        {"sint blended", {}, 0x2C00, {{0, {14, 4}, 1}}, GR_RESULT_ERROR_INVALID_FORMAT, {{99, 0}}},
        {"uint with the first logic operation", {}, 0x2C01, {{0, {8, 3}, 0}}, GR_RESULT_SUCCESS, {}},
        {"sint with a logic operation", {}, 0x2C0F, {{0, {8, 4}, 0}}, GR_RESULT_SUCCESS, {}},
        {"snorm with a logic operation", {}, 0x2C01, {{0, {8, 2}, 0}}, GR_RESULT_ERROR_INVALID_FORMAT, {{227, 0}}},
        {"float with a logic operation", {}, 0x2C01, {{0, {16, 5}, 0}}, GR_RESULT_ERROR_INVALID_FORMAT, {{227, 0}}},
        {"unorm blended with a logic operation",
         {},
         0x2C01,
         {{0, rgba8, 1}},
         GR_RESULT_ERROR_INVALID_FORMAT,
         {{227, 0}}},
        {"uint blended with a logic operation",
         {},
         0x2C01,
         {{0, {8, 3}, 1}},
         GR_RESULT_ERROR_INVALID_VALUE,
         {{100, 0}}},
    };
    for (const Case& c : cases) {
        Messages().clear();
        GR_GRAPHICS_PIPELINE_CREATE_INFO info = pair;
        info.depthStencilFormat = c.depth;
        info.logicOp = c.logicOp;
        info.target[0].blendEnable = 0;
        for (const Target& t : c.targets) {
            info.target[t.index].format = t.format;
            info.target[t.index].blendEnable = t.blend;
            info.target[t.index].channelWriteMask = 0xF;
        }
        GR_PIPELINE untouched = reinterpret_cast<GR_PIPELINE>(uintptr_t{0x5A5A0});
        GR_PIPELINE pipeline = untouched;
        EXPECT_EQ(CreatePipeline(info, &pipeline), c.result) << c.what;
        if (c.result != GR_RESULT_SUCCESS) {
            EXPECT_EQ(pipeline, untouched) << c.what;
        } else {
            EXPECT_NE(pipeline, untouched) << c.what;
        }
        std::vector<std::pair<GR_ENUM, GR_UINT64>> codes;
        for (const Message& m : Messages()) {
            codes.emplace_back(m.code, m.location);
            EXPECT_EQ(m.severity, GR_ENUM{GR_DBG_MSG_ERROR}) << c.what;
        }
        EXPECT_EQ(codes, c.messages) << c.what;
    }

    // The texts, with the format's names.
    const struct {
        GR_ENUM code;
        void (*change)(GR_GRAPHICS_PIPELINE_CREATE_INFO&);
        const char* text;
    } texts[] = {
        {96,
         [](auto& i) {
             i.depthStencilFormat = {22, 7};
         },
         "(GR_CH_FMT_R9G9B9E5, GR_NUM_FMT_DS) isn't an allowed depth-stencil format."},
        {97,
         [](auto& i) {
             i.target[0] = {0, {1, 1}, 0xF};
         },
         "(GR_CH_FMT_R4G4, GR_NUM_FMT_UNORM) isn't an allowed color target format."},
        {99,
         [](auto& i) {
             i.target[2] = {1, {8, 3}, 0xF};
         },
         "Color target 2 format (GR_CH_FMT_R8G8B8A8, GR_NUM_FMT_UINT) specified in grCreateGraphicsPipeline cannot "
         "be used with blending."},
        {227,
         [](auto& i) {
             i.logicOp = 0x2C03;
             i.target[0].blendEnable = 0;
             i.target[1] = {0, {16, 5}, 0xF};
             i.target[0].format = {8, 3};
         },
         "Color target 1 format (GR_CH_FMT_R32, GR_NUM_FMT_FLOAT) specified in grCreateGraphicsPipeline cannot be "
         "used with logic operation. Only UINT and SINT numeric formats can be used when logic op is enabled."},
    };
    for (const auto& t : texts) {
        Messages().clear();
        GR_GRAPHICS_PIPELINE_CREATE_INFO info = pair;
        t.change(info);
        GR_PIPELINE pipeline = nullptr;
        EXPECT_EQ(CreatePipeline(info, &pipeline), GR_RESULT_ERROR_INVALID_FORMAT) << t.code;
        ASSERT_EQ(Messages().size(), 1u) << t.code;
        EXPECT_EQ(Messages()[0].code, t.code);
        EXPECT_EQ(Messages()[0].text, t.text);
        EXPECT_EQ(Messages()[0].object, device) << t.code;
    }
}

// A target that writes no channel is still made, with a warning naming it;
// one channel is enough to keep quiet, and an unused target says nothing.
TEST_P(GraphicsPipelineTest, ZeroWriteMaskWarns) {
    const GR_GRAPHICS_PIPELINE_CREATE_INFO pair = PairInfo(Shader("vs_passthrough"), Shader("ps_blend"));
    GR_GRAPHICS_PIPELINE_CREATE_INFO info = pair;
    info.target[1] = {0, {15, 5}, 0};
    GR_PIPELINE pipeline = nullptr;
    EXPECT_EQ(CreatePipeline(info, &pipeline), GR_RESULT_SUCCESS);
    EXPECT_NE(pipeline, nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].severity, GR_ENUM{GR_DBG_MSG_WARNING});
    EXPECT_EQ(Messages()[0].code, 384u);
    EXPECT_EQ(Messages()[0].location, 1u);
    EXPECT_EQ(Messages()[0].text, "Color target 1 uses format (GR_CH_FMT_R16G16B16A16, GR_NUM_FMT_FLOAT), however a "
                                  "zero channel write mask is specified. At least one valid channel has to be "
                                  "enabled.");

    // A refused format reports its refusal, not the mask.
    Messages().clear();
    info.target[1].format = {22, 5};
    EXPECT_EQ(CreatePipeline(info, &pipeline), GR_RESULT_ERROR_INVALID_FORMAT);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 97u);

    for (const GR_PIPELINE_CB_TARGET_STATE& quiet :
         {GR_PIPELINE_CB_TARGET_STATE{0, {15, 5}, 0x1}, GR_PIPELINE_CB_TARGET_STATE{0, {0, 0}, 0}}) {
        Messages().clear();
        info = pair;
        info.target[1] = quiet;
        EXPECT_EQ(CreatePipeline(info, &pipeline), GR_RESULT_SUCCESS);
        EXPECT_TRUE(Messages().empty()) << quiet.channelWriteMask;
    }
}

INSTANTIATE_TEST_SUITE_P(Layers, GraphicsPipelineTest, ::testing::Bool(), LayerNames);

} // namespace
