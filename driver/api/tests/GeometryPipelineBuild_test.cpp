// Graphics pipelines with a geometry shader on the newest generation: the
// vertex and geometry shaders compiled as one merged program in the GS slot,
// its copy program as the hardware VS, the ring words and records the
// pipeline derives from them, the retry without the on-chip layout, and the
// sizing arithmetic at its edges.
#include "CompileFixture.h"
#include "CorpusShaders.h"
#include "api/bridge/BridgeResults.h"
#include "api/bridge/CompileInputs.h"
#include "api/bridge/GeometrySizing.h"
#include "core/CodeObjectReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using apitest::CodeObject;
using apitest::Register;
using apitest::ShaderHolder;

struct GeometryPipeline : apitest::PipelineShaders {
    GeometryPipeline(const char* vs, const char* gs, const char* ps) {
        input.name = "geometry";
        input.vs.shader = Shader(vs);
        input.gs.shader = Shader(gs);
        input.ps.shader = Shader(ps);
        input.primitiveType = 2;
        input.fixedFunction[2] = 0xFFFFFFFFu;
    }
};

// The corpus geometry program behind the pass-through vertex shader: the
// GS slot holds the merged program and the VS the copy program, each with
// its symbol and table; the ring, stream and subgroup words agree with
// what the slot's compile reported.
TEST(GeometryPipelineBuild, TheGsSlotAndItsCopyProgram) {
    GeometryPipeline pipeline("vs_passthrough", "gs_passthrough", "ps_blend");
    ASSERT_EQ(pipeline.holder.result, Platform::Success);
    apitest::CompiledPipeline compiled(pipeline.holder.context);
    ASSERT_TRUE(pipeline.Compile(&compiled));
    const apitest::CodeObject& code = compiled.code;
    Platform::CodeObjectReader& reader = compiled.reader;

    uint32_t metadata = 0;
    ASSERT_TRUE(reader.MetadataValue(0x52, &metadata));
    EXPECT_EQ(metadata, 0x0800u) << "the vertex shader runs in the GS slot";
    ASSERT_TRUE(reader.MetadataValue(0x53, &metadata));
    EXPECT_EQ(metadata, 0x2018u) << "the geometry shader in the GS slot and as the copy program";
    for (uint32_t key : {16u, 17u, 18u, 19u}) {
        EXPECT_TRUE(reader.MetadataValue(key, &metadata)) << "the geometry stage's hash word " << key;
    }
    EXPECT_FALSE(reader.MetadataValue(0x4F, &metadata)) << "the ring is in memory";
    // No user data spills: a threshold of 0 would send every entry the
    // application sets through the spill table.
    ASSERT_TRUE(reader.MetadataValue(0x20, &metadata));
    EXPECT_EQ(metadata, 0xFFFFu);

    const Platform::PipelineSymbol* gsMain = reader.Symbol(Platform::SymbolEntryPoint(Platform::HwStageGs));
    const Platform::PipelineSymbol* copyMain = reader.Symbol(Platform::SymbolEntryPoint(Platform::HwStageVs));
    ASSERT_NE(gsMain, nullptr);
    ASSERT_NE(copyMain, nullptr);
    EXPECT_GT(gsMain->size, 0u);
    EXPECT_GT(copyMain->size, 0u);
    EXPECT_EQ(copyMain->value % 256, 0u);
    EXPECT_GE(copyMain->value, gsMain->value + gsMain->size);
    // Each program ends in its own end of program: the merged one after
    // the geometry half, the copy program after its exports.
    const Platform::ElfSection* text = reader.Text();
    ASSERT_NE(text, nullptr);
    for (const Platform::PipelineSymbol* program : {gsMain, copyMain}) {
        ASSERT_LE(program->value + program->size, text->size);
        uint32_t last = 0;
        std::memcpy(&last, text->data + program->value + program->size - 4, sizeof last);
        EXPECT_EQ(last, 0xBF810000u) << program->value;
    }
    const std::string symbols = apitest::ReadElf(code.image, code.size, "-W -s");
    for (const char* name : {"_raruri_gs_main", "_raruri_gs_shdr_intrl_tbl", "_raruri_vs_main"}) {
        EXPECT_NE(symbols.find(name), std::string::npos) << name << "\n" << symbols;
    }

    // Three vertices of one position each: four dwords a vertex, 12 a
    // primitive; 64 primitives a subgroup off chip, 192 export vertices
    // less the two a last strip may still start.
    EXPECT_EQ(Register(reader, 0xA2CE), 3u);
    EXPECT_EQ(Register(reader, 0xA2D7), 4u);
    EXPECT_EQ(Register(reader, 0xA2D8), 0u);
    EXPECT_EQ(Register(reader, 0xA298), 12u);
    EXPECT_EQ(Register(reader, 0xA299), 12u);
    EXPECT_EQ(Register(reader, 0xA2AC), 12u);
    const uint32_t e = Register(reader, 0xA2AB);
    ASSERT_GT(e, 0u);
    const uint32_t a290 = Register(reader, 0xA290);
    EXPECT_EQ(a290 & 7u, 3u);
    EXPECT_EQ(a290 >> 19 & 0xFu, 0x6u) << "bits 20-21: the ring in memory";
    EXPECT_EQ(a290 >> 4 & 3u, 3u) << "at most 128 vertices out";
    const uint32_t a291 = Register(reader, 0xA291);
    const uint32_t primitives = a291 >> 11 & 0x7FFu;
    EXPECT_EQ(primitives, 64u);
    EXPECT_EQ(a291 & 0x7FFu, std::min(e * 192, 255 * e) / e + 1 - 3);
    // The instance field as the slot gives it: 0 for a program without
    // instancing.
    const uint32_t instances = Register(reader, 0xA2E4) >> 2 & 0x7Fu;
    EXPECT_EQ(a291 >> 22, instances * primitives);
    EXPECT_EQ(Register(reader, 0xA2A5), instances * primitives * 3);
    EXPECT_EQ(Register(reader, 0xA297), 2u);
    const uint32_t total = (e * 192 + 127) / 128;
    EXPECT_EQ(Register(reader, 0x2C8B) >> 19 & 0xFFu, total) << "local data in 128-dword units";
    const uint32_t a2d5 = Register(reader, 0xA2D5);
    EXPECT_EQ(a2d5 & 0xF8u, 0xB0u) << "bits 4, 5 and 7 set, 3 and 6 clear";
    EXPECT_NE(Register(reader, 0x2C8A) & (1u << 21), 0u);
    // The GS-VS stream record behind the three stages' tables: stream 0's
    // 48 bytes a primitive at offset 0, the empty streams behind its 256
    // primitives.
    const Platform::ElfSection* data = reader.Data();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->size, 3 * 16 + 32u);
    uint32_t streams[8];
    std::memcpy(streams, data->data + 48, sizeof streams);
    const uint32_t expected[8] = {48, 0, 0, 3072, 0, 3072, 0, 3072};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(streams[i], expected[i]) << i;
    }
    // The copy program's resource words sit on the VS.
    EXPECT_NE(Register(reader, 0x2C4A) & (1u << 21), 0u);
    Register(reader, 0x2C4B);
    Register(reader, 0xA207);
}

// Fixed-function word 2 asks for the on-chip layout. Where it fits, the
// ring stays on chip and metadata 0x4F gives its export data; where the
// local data limit is too small for it the slot is compiled once more
// without the request, and the words are those of the ring in memory.
TEST(GeometryPipelineBuild, TheOnChipRequestAndItsRetry) {
    const struct {
        const char* what;
        uint32_t limit;
        bool onChip;
    } cases[] = {{"room for the ring", 0, true}, {"no room", 256, false}};
    for (const auto& c : cases) {
        GeometryPipeline pipeline("vs_passthrough", "gs_passthrough", "ps_blend");
        pipeline.input.fixedFunction[2] = 16;
        pipeline.input.fixedFunction[4] = c.limit;
        apitest::CompiledPipeline compiled(pipeline.holder.context);
        ASSERT_TRUE(pipeline.Compile(&compiled)) << c.what;
        const apitest::CodeObject& code = compiled.code;
        Platform::CodeObjectReader& reader = compiled.reader;
        const uint32_t mode = Register(reader, 0xA290) >> 19 & 0xFu;
        uint32_t exportDwords = 0;
        EXPECT_EQ(reader.MetadataValue(0x4F, &exportDwords), c.onChip) << c.what;
        EXPECT_EQ(mode, c.onChip ? 0xCu : 0x6u) << c.what;
        if (c.onChip) {
            EXPECT_EQ(exportDwords % 4, 0u);
            EXPECT_GT(exportDwords, 0u);
        }
    }
}

// Pipelines the GS variant refuses end with the result of the step that
// refused, with nothing handed back: a geometry binding holding another
// kind of shader, and a geometry program the compiler does not take.
TEST(GeometryPipelineBuild, RefusedGeometryPipelines) {
    GeometryPipeline pipeline("vs_passthrough", "gs_passthrough", "ps_blend");
    Gr::GraphicsCompileInput wrongKind = pipeline.input;
    wrongKind.gs.shader = pipeline.input.vs.shader;
    void* image = &pipeline;
    size_t size = 5;
    EXPECT_EQ(pipeline.holder.context->CompileGraphicsPipeline(wrongKind, &image, &size), Gr::BridgeWrongShaderKind);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(size, 0u);

    // A geometry program reading a constant past the largest buffer an
    // application can bind, which the compiler refuses.
    const std::vector<uint32_t> refused =
        apitest::AssembleIl("il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
                            "dcl_max_output_vertex_count(1)\ndcl_output_position o0\ndcl_cb cb0[8]\nmov r0, cb0[4096]\n"
                            "mov o0, r0\nemit\nendmain\nend\n");
    ShaderHolder geometry(pipeline.holder.context, refused);
    ASSERT_EQ(geometry.result, Platform::Success);
    Gr::GraphicsCompileInput failing = pipeline.input;
    failing.gs.shader = geometry.shader;
    image = &pipeline;
    size = 5;
    EXPECT_EQ(pipeline.holder.context->CompileGraphicsPipeline(failing, &image, &size), Gr::BridgeCompileFailed);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(size, 0u);
}

// Every geometry program of the corpus behind the pass-through vertex
// shader: a pipeline the platform's reader takes, or the compiler's refusal
// as the bridge's result, with nothing handed back.
TEST(GeometryPipelineBuild, CorpusGeometryPrograms) {
    const struct {
        const char* name;
        Platform::Result expected;
    } cases[] = {{"gs_passthrough", Platform::Success},
                 {"gs_clip_distances", Platform::Success},
                 {"gs_streams", Platform::Success},
                 {"gs_stream_out", Platform::Success}};
    for (const auto& c : cases) {
        GeometryPipeline pipeline("vs_passthrough", c.name, "ps_blend");
        CodeObject code{pipeline.holder.context};
        EXPECT_EQ(pipeline.holder.context->CompileGraphicsPipeline(pipeline.input, &code.image, &code.size), c.expected)
            << c.name;
        if (c.expected != Platform::Success) {
            EXPECT_EQ(code.image, nullptr) << c.name;
            continue;
        }
        Platform::AllocCallbacks callbacks = Platform::DefaultAllocCallbacks();
        Platform::CodeObjectReader reader(&callbacks);
        ASSERT_EQ(reader.Parse(code.image, code.size), Platform::Success) << c.name;
        EXPECT_NE(reader.Symbol(Platform::SymbolEntryPoint(Platform::HwStageGs)), nullptr) << c.name;
    }
}

Gr::GeometrySlotFacts Slot(uint32_t instances, uint32_t flags = 0) {
    Gr::GeometrySlotFacts slot{};
    slot.flags = flags;
    slot.a2e4 = instances << 2;
    slot.exportVertexSize = 4;
    slot.outputSize = 12;
    slot.maxVertices = 3;
    slot.streamItemSizes[0] = 4;
    return slot;
}

// The subgroup's primitive bound outside the merged single-stage path
// (255 alone, 127 / instances with instancing or adjacency), the merged
// path's first switch on triangles, and the local data limit cutting the
// count.
TEST(GeometrySizing, SubgroupBounds) {
    const struct {
        const char* what;
        uint32_t instances;
        bool adjacency;
        uint32_t flags;
        uint32_t target; // fixed-function word 3
        uint32_t limit; // fixed-function word 4
        uint32_t primitives;
    } cases[] = {
        {"one instance", 1, false, 0, 1000, 0, 255},
        {"four instances", 4, false, 0, 1000, 0, 31},
        {"adjacency", 1, true, 0, 1000, 0, 127},
        {"two instances", 2, false, 0, 1000, 0, 63},
        {"the default target", 1, false, 0, 0, 0, 64},
        {"merged, first switch, triangles", 1, false, 6, 0, 0, 84},
        // 255 primitives of 3 vertices are capped at 255 vertices of 4
        // dwords, 1,020 dwords: a limit of 897 rounds up to 1,024 and keeps
        // them; 896 is the first that cuts, to 896 / 12 = 74 primitives.
        {"limit rounded up to the export data", 1, false, 0, 1000, 897, 255},
        {"limit below it", 1, false, 0, 1000, 896, 74},
    };
    const uint32_t vertices[] = {3, 3, 6, 3, 3, 3, 3, 3};
    for (size_t n = 0; n < sizeof cases / sizeof cases[0]; ++n) {
        const auto& c = cases[n];
        uint32_t state[16] = {};
        state[3] = c.target;
        state[4] = c.limit;
        Gr::GeometrySubgroup group{};
        EXPECT_FALSE(Gr::SizeGeometryGroup(state, false, 0, vertices[n], c.adjacency, Slot(c.instances, c.flags),
                                           {0, false, false}, &group));
        EXPECT_EQ(group.primitives, c.primitives) << c.what;
        EXPECT_LE(group.totalDwords, c.limit != 0 ? (c.limit + 127) / 128 * 128 : 8192u) << c.what;
    }
}

// The on-chip request: met with room for the ring; retried at word 2's
// count when the first layout does not fit; not met when neither fits.
TEST(GeometrySizing, OnChipLayout) {
    uint32_t state[16] = {};
    state[2] = 16;
    Gr::GeometrySubgroup group{};
    ASSERT_TRUE(Gr::SizeGeometryGroup(state, true, 0, 3, false, Slot(1), {0, false, false}, &group));
    EXPECT_EQ(group.primitives, 64u);
    EXPECT_EQ(group.totalDwords, (12u * 64 + 4 * 192 + 127) / 128 * 128);
    // Those 1,536 dwords fit a limit that rounds up to them (1,409) and not
    // the one below (1,408), where word 2's 16 primitives are taken.
    for (const uint32_t limit : {1409u, 1408u}) {
        state[4] = limit;
        ASSERT_TRUE(Gr::SizeGeometryGroup(state, true, 0, 3, false, Slot(1), {0, false, false}, &group));
        EXPECT_EQ(group.primitives, limit == 1409 ? 64u : 16u) << limit;
    }
    state[4] = 512; // 64 primitives need 1,536 dwords; 16 need 192 + 256
    ASSERT_TRUE(Gr::SizeGeometryGroup(state, true, 0, 3, false, Slot(1), {0, false, false}, &group));
    EXPECT_EQ(group.primitives, 16u);
    EXPECT_EQ(group.totalDwords, 16u * 12 + 256);
    state[4] = 384;
    EXPECT_FALSE(Gr::SizeGeometryGroup(state, true, 0, 3, false, Slot(1), {0, false, false}, &group));
    EXPECT_EQ(group.primitives, 32u) << "the off-chip count stays";
    EXPECT_FALSE(Gr::SizeGeometryGroup(state, false, 0, 3, false, Slot(1), {0, false, false}, &group))
        << "no request, nothing met";
}

// Zero sizes, which no compile reports, size an empty subgroup instead of
// dividing by zero.
TEST(GeometrySizing, ZeroSizesGiveAnEmptySubgroup) {
    uint32_t state[16] = {};
    state[4] = 128;
    Gr::GeometrySlotFacts slot = Slot(1);
    slot.exportVertexSize = 0;
    slot.ldsBytes = 4096;
    Gr::GeometrySubgroup group{};
    Gr::SizeGeometryGroup(state, false, 0, 0, false, slot, {0, false, false}, &group);
    EXPECT_EQ(group.exportVertices, 0u);
}

// Stream 0's ring offset is 0; each later stream starts behind the one
// before it, 256 vertices of its item size per output vertex.
TEST(GeometrySizing, StreamRecord) {
    Gr::GeometrySlotFacts slot = Slot(1);
    slot.maxVertices = 2;
    const uint32_t sizes[4] = {4, 8, 0, 12};
    std::memcpy(slot.streamItemSizes, sizes, sizeof sizes);
    uint32_t record[8] = {};
    Gr::CalcGsVsRingOffsets(slot, record);
    const uint32_t expected[8] = {32, 0, 64, 2048, 0, 6144, 96, 6144};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(record[i], expected[i]) << i;
    }
}

// The ring words: the merged path takes the ring of the primitive class and
// launches one instance's primitives; otherwise the slot's ring word and
// the instance field times the primitives.
TEST(GeometrySizing, RingWords) {
    const Gr::GeometrySubgroup group{189, 63, 756, 768};
    Gr::GeometrySlotFacts slot = Slot(4);
    slot.ringWord = 7;
    slot.resourceWord2 = 0xFFFFFFFFu;
    Gr::GsRingWords words{};
    words.a297 = 0xFFu;
    Gr::SetGsRingWords(2, group, slot, &words);
    EXPECT_EQ(words.a29b, 7u);
    EXPECT_EQ(words.a291, 189u | 63u << 11 | (4u * 63) << 22);
    EXPECT_EQ(words.a2a5, 4u * 63 * 3);
    EXPECT_EQ(words.r2c8b, (0xFFFFFFFFu & ~(0xFFu << 19)) | 6u << 19);
    EXPECT_EQ(words.a297, 0xF2u);
    const uint32_t rings[6] = {0, 1, 2, 3, 3, 2};
    for (uint32_t k = 0; k < 6; ++k) {
        Gr::SetGsRingWords(k, group, Slot(1, 2), &words);
        EXPECT_EQ(words.a29b, rings[k]) << k;
        EXPECT_EQ(words.a291 >> 22, 63u) << k;
    }
}

} // namespace
