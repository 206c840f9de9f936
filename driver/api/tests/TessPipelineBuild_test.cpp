// Tessellated graphics pipelines on the newest generation: the vertex and
// hull shaders compiled as the merged HS program, the domain shader as the
// hardware VS, the hull and tessellation words, the layout record, and the
// patch sizing at its edges.
#include "CompileFixture.h"
#include "CorpusShaders.h"
#include "api/bridge/BridgeResults.h"
#include "api/bridge/CompileInputs.h"
#include "api/bridge/HsStageBuild.h"
#include "api/bridge/TessSizing.h"
#include "core/CodeObjectReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using apitest::Register;

struct TessPipeline : apitest::PipelineShaders {
    TessPipeline(const char* vs, const char* hs, const char* ds, const char* ps) {
        input.name = "tessellated";
        input.vs.shader = Shader(vs);
        input.hs.shader = Shader(hs);
        input.ds.shader = Shader(ds);
        input.ps.shader = Shader(ps);
        input.primitiveType = 5;
        input.patchControlPoints = 3;
        input.fixedFunction[2] = 0xFFFFFFFFu;
    }
};

uint32_t FloatWord(float f) { return std::bit_cast<uint32_t>(f); }

// Three control points in and out, 16 bytes a vertex and 32 an output
// point, one patch constant, all off chip.
constexpr Gr::HullLayout kTriangles = {16, 3, 32, 3, 16, 0, 3 * 32 + 16, 16};

TEST(TessSizing, PatchesPerGroupAtTheirBounds) {
    const struct {
        const char* what;
        Gr::HullLayout hull;
        uint32_t word6;
        uint32_t word7;
        uint32_t tessWord;
        uint32_t expected;
    } cases[] = {
        {"the default limit of 16", kTriangles, 0, 0, 0, 16},
        {"64 with a distribution value", kTriangles, 0, 0, 1u << 17, 64},
        {"a wave of threads over three points", kTriangles, 200, 0, 0, 85},
        {"the state's limit", kTriangles, 7, 0, 0, 7},
        // 65,536 off-chip bytes hold 16 patches of 4,096; less the 64 the
        // group's own words take, 15.
        {"the off-chip share less the group's words", {16, 3, 32, 3, 16, 0, 4096, 16}, 0, 0, 0, 15},
        {"local data of 1,024 bytes a patch", {256, 3, 32, 3, 256, 0, 112, 16}, 200, 0, 0, 32},
        {"four bytes held back", {256, 3, 32, 3, 256, 0, 112, 16}, 200, 0x10, 0, 31},
        {"zero sizes bound nothing", {}, 0, 0, 0, 16},
    };
    for (const auto& c : cases) {
        uint32_t state[16] = {};
        state[6] = c.word6;
        state[7] = c.word7;
        EXPECT_EQ(Gr::CalcPatchesPerGroup(state, c.hull, c.tessWord, Gr::kNewestTessLimits), c.expected) << c.what;
    }
}

TEST(TessSizing, LayoutRecordAndLocalData) {
    uint32_t state[16] = {};
    uint32_t record[9] = {};
    Gr::CalcTessLayout(state, kTriangles, 16, record);
    const uint32_t offChip[9] = {16, 16, 16, 0, 16, 16 * 48, 48, 0xFF800000u, 16};
    for (uint32_t w = 0; w < 9; ++w) {
        EXPECT_EQ(record[w], offChip[w]) << "off chip, word " << w;
    }
    // (48 + 16) bytes a patch, 16 patches: 256 dwords, two units.
    EXPECT_EQ(Gr::SetHsLdsSize(state, kTriangles, 16, 0xFFFFFFFFu), 0xFE02FFFFu);

    Gr::HullLayout held = kTriangles;
    held.localPoints = 3;
    Gr::CalcTessLayout(state, held, 16, record);
    EXPECT_EQ(record[1], 3u);
    EXPECT_EQ(record[6], 96u);
    EXPECT_EQ(record[3], 0u);
    EXPECT_EQ(record[5], 16u * 96);
    state[7] = 1u << 1; // the copy mode that keeps the inputs beside the outputs
    Gr::CalcTessLayout(state, held, 16, record);
    EXPECT_EQ(record[3], 16u * 48);
    EXPECT_EQ(record[5], 16u * 48 + 16 * 96);
    // (48 + 96 + 16) bytes a patch: 2,560 bytes, 640 dwords, five units;
    // the held-back word makes 644, six.
    EXPECT_EQ(Gr::SetHsLdsSize(state, held, 16, 0) >> 16, 5u);
    state[7] |= 0x10;
    EXPECT_EQ(Gr::SetHsLdsSize(state, held, 16, 0) >> 16, 6u);
}

TEST(HsStageBuild, LargestFactorFromTheHullAndTheState) {
    const struct {
        float declared;
        float state;
        float expected;
    } cases[] = {{0, 0, 64},  {16, 100, 16},     {16, 8, 8},   {0, 100, 64},
                 {0, 64, 64}, {0, 63.5f, 63.5f}, {16, -1, 64}, {0, -1, 64}};
    for (const auto& c : cases) {
        EXPECT_EQ(Gr::LargestTessFactorWord(c.declared, FloatWord(c.state)), FloatWord(c.expected))
            << c.declared << " " << c.state;
    }
}

// The corpus hull and domain programs behind the pass-through vertex
// shader: the merged HS program and the domain program as the VS, each
// with its symbol; the hull words and the layout record agree with the
// hull's declarations.
TEST(TessPipelineBuild, TheMergedHullAndTheDomainProgram) {
    TessPipeline pipeline("vs_passthrough", "hs_constant", "ds_domain", "ps_literal_color");
    ASSERT_EQ(pipeline.holder.result, Platform::Success);
    apitest::CompiledPipeline compiled(pipeline.holder.context);
    ASSERT_TRUE(pipeline.Compile(&compiled));
    const apitest::CodeObject& code = compiled.code;
    Platform::CodeObjectReader& reader = compiled.reader;

    uint32_t metadata = 0;
    ASSERT_TRUE(reader.MetadataValue(0x52, &metadata));
    EXPECT_EQ(metadata, 0x10020200u) << "vertex and hull in the HS, domain as the VS";
    ASSERT_TRUE(reader.MetadataValue(0x53, &metadata));
    EXPECT_EQ(metadata, 0x2000u);
    for (uint32_t stage : {Platform::HwStageHs, Platform::HwStageVs}) {
        const Platform::PipelineSymbol* main = reader.Symbol(Platform::SymbolEntryPoint(stage));
        ASSERT_NE(main, nullptr) << stage;
        EXPECT_GT(main->size, 0u) << stage;
    }
    const uint32_t rsrc1 = Register(reader, 0x2D0A);
    EXPECT_NE(rsrc1 & (1u << 21), 0u);
    EXPECT_EQ(Register(reader, 0xA287), FloatWord(1.0f));
    EXPECT_EQ(Register(reader, 0xA286), FloatWord(64.0f)) << "no factor declared nor given";
    EXPECT_FALSE(reader.RegisterValue(0xA2DB, &metadata)) << "an isoline domain, integer steps, points: all 0";
    // The program declares no control points: sixteen patches, the
    // default limit.
    EXPECT_EQ(Register(reader, 0xA2D6), 16u);
    const uint32_t a2d5 = Register(reader, 0xA2D5);
    EXPECT_EQ(a2d5 & 0xC7u, 0x45u) << "bits 0, 2 and 6 set, 1 and 7 clear";
    const std::string symbols = apitest::ReadElf(code.image, code.size, "-W -s");
    for (const char* name : {"_raruri_hs_main", "_raruri_hs_shdr_intrl_tbl", "_raruri_vs_main"}) {
        EXPECT_NE(symbols.find(name), std::string::npos) << name << "\n" << symbols;
    }
}

// The merged HS program's record lists the user data of both halves: the
// vertex half's fetch-shader pointer and the hull half's constant buffer,
// each in registers of its own (as the listing of the pipeline says).
TEST(TessPipelineBuild, TheMergedHullProgramListsTheUserDataOfBothHalves) {
    TessPipeline pipeline("vs_passthrough", "hs_constant", "ds_domain", "ps_literal_color");
    ASSERT_EQ(pipeline.holder.result, Platform::Success);
    pipeline.input.flags = 1u << 1; // the listing section
    apitest::CompiledPipeline compiled(pipeline.holder.context);
    ASSERT_TRUE(pipeline.Compile(&compiled));
    const std::string listing = apitest::ReadElf(compiled.code.image, compiled.code.size, "-W -p .RARURI.disasm");
    // Each program's list, as (name, first register, last register).
    struct Element {
        std::string name;
        uint32_t first;
        uint32_t last;
    };
    std::vector<std::vector<Element>> lists;
    const std::regex line(R"(userElements\[(\d+)\]\s*=\s*([A-Z_]+)[^\n]*?s\[(\d+):(\d+)\])");
    for (auto m = std::sregex_iterator(listing.begin(), listing.end(), line); m != std::sregex_iterator(); ++m) {
        if ((*m)[1] == "0") {
            lists.emplace_back();
        }
        lists.back().push_back(
            {(*m)[2], static_cast<uint32_t>(std::stoul((*m)[3])), static_cast<uint32_t>(std::stoul((*m)[4]))});
    }
    const auto merged = std::find_if(lists.begin(), lists.end(), [](const std::vector<Element>& list) {
        return std::any_of(list.begin(), list.end(), [](const Element& e) { return e.name == "SUB_PTR_FETCH_SHADER"; });
    });
    ASSERT_NE(merged, lists.end()) << listing;
    EXPECT_TRUE(std::any_of(merged->begin(), merged->end(), [](const Element& e) {
        return e.name == "IMM_CONST_BUFFER";
    })) << listing;
    for (size_t i = 0; i < merged->size(); ++i) {
        for (size_t j = i + 1; j < merged->size(); ++j) {
            const Element& a = (*merged)[i];
            const Element& b = (*merged)[j];
            EXPECT_TRUE(a.last < b.first || b.last < a.first) << a.name << " and " << b.name;
        }
    }
}

// The hull's declared domain, partitioning and output primitive reach the
// tessellation word, the primitive's winding turned by binding flag 6; the
// state's factor bound and distribution value reach theirs.
TEST(TessPipelineBuild, TheHullsDeclarationsMakeTheTessellationWord) {
    const std::string hull =
        "il_hs_2_0\ndcl_num_icp 3\ndcl_num_ocp 3\ndcl_ts_domain_id(1)\ndcl_ts_partition_id(2)\n"
        "dcl_ts_output_primitive_id(3)\nhs_cp_phase\ndcl_output o0\nmov o0, vicp[0][0]\nendphase\n"
        "hs_fork_phase 1\ndcl_output_edge_tessfactor o0.x___\nmov o0.x___, vocp[1][0].y\nendphase\nendmain\nend\n";
    for (const bool reversed : {false, true}) {
        TessPipeline pipeline("vs_passthrough", "hs_constant", "ds_domain", "ps_literal_color");
        pipeline.input.hs.shader = pipeline.Shader(apitest::AssembleIl(hull), "hull");
        pipeline.input.hs.flags = reversed ? 1u << 6 : 0u;
        pipeline.input.fixedFunction[5] = FloatWord(8.0f);
        pipeline.input.fixedFunction[7] = 1;
        pipeline.input.fixedFunction[9] = 2;
        apitest::CompiledPipeline compiled(pipeline.holder.context);
        ASSERT_TRUE(pipeline.Compile(&compiled));
        Platform::CodeObjectReader& reader = compiled.reader;
        const uint32_t topology = reversed ? 2 : 3;
        EXPECT_EQ(Register(reader, 0xA2DB), 1u | 2u << 2 | topology << 5 | 1u << 14 | 2u << 17) << reversed;
        EXPECT_EQ(Register(reader, 0xA286), FloatWord(8.0f));
        // The distribution value lifts the patch limit to 64 (the wave's
        // 256 threads over three points would allow 85).
        EXPECT_EQ(Register(reader, 0xA2D6), 64u | 3u << 8 | 3u << 14);
        EXPECT_NE(Register(reader, 0x2D0B) >> 16 & 0x1FFu, 0u) << "the patches' local data";
    }
}

// The HS stage's layout words from the merged record: the pass-through
// vertex shader's two outputs take 32 bytes a vertex in local data, where
// the hull reads its three input points; each output point takes 16 bytes
// (one output register), and a patch's off-chip share is its points.
TEST(HsStageBuild, TheLayoutWordsOfTheMergedRecord) {
    TessPipeline pipeline("vs_passthrough", "hs_constant", "ds_domain", "ps_literal_color");
    pipeline.input.hs.shader =
        pipeline.Shader(apitest::AssembleIl("il_hs_2_0\ndcl_num_icp 3\ndcl_num_ocp 4\nhs_cp_phase\ndcl_output o0\n"
                                            "mov o0, vicp[0][0]\nendphase\nendmain\nend\n"),
                        "hull");
    Gr::HsStageBuild hs(pipeline.holder.context);
    ASSERT_EQ(hs.Compile(pipeline.input.vs, pipeline.input.hs, 0, pipeline.input.fixedFunction), Platform::Success);
    const Gr::HullLayout& layout = hs.Words().layout;
    EXPECT_EQ(layout.localStride, 32u);
    EXPECT_EQ(layout.inputPoints, 3u);
    EXPECT_EQ(layout.outputPoints, 4u);
    EXPECT_EQ(layout.pointOutputSize, 16u);
    EXPECT_EQ(layout.localPoints, 0u);
    EXPECT_EQ(layout.offChipPatchBytes, 4u * 16 + layout.patchOutputSize);
    EXPECT_EQ(layout.factorWord, 8u) << "no domain declared: the isoline's two factors";
}

// With a geometry shader the domain and geometry shaders make the GS slot
// behind the merged HS program: four programs, the stream and layout
// records, the GS slot's words.
TEST(TessPipelineBuild, AGeometryStageBehindTheDomainStage) {
    TessPipeline pipeline("vs_passthrough", "hs_constant", "ds_domain", "ps_literal_color");
    pipeline.input.gs.shader = pipeline.Shader("gs_passthrough");
    apitest::CompiledPipeline compiled(pipeline.holder.context);
    ASSERT_TRUE(pipeline.Compile(&compiled));
    Platform::CodeObjectReader& reader = compiled.reader;
    uint32_t metadata = 0;
    ASSERT_TRUE(reader.MetadataValue(0x52, &metadata));
    EXPECT_EQ(metadata, 0x08020200u) << "vertex and hull in the HS, domain in the GS slot";
    ASSERT_TRUE(reader.MetadataValue(0x53, &metadata));
    EXPECT_EQ(metadata, 0x2018u);
    for (uint32_t stage : {Platform::HwStageHs, Platform::HwStageGs, Platform::HwStageVs}) {
        const Platform::PipelineSymbol* main = reader.Symbol(Platform::SymbolEntryPoint(stage));
        ASSERT_NE(main, nullptr) << stage;
        EXPECT_GT(main->size, 0u) << stage;
    }
    EXPECT_EQ(Register(reader, 0xA2D5) & 0xFFu, 0xADu) << "bits 0, 2, 3, 5 and 7 set, 1, 4 and 6 clear";
    EXPECT_EQ(Register(reader, 0xA290) & 7u, 3u) << "the GS slot's mode word";
    EXPECT_EQ(Register(reader, 0xA2D6) & 0xFFu, 16u);
    for (uint32_t reg : {0x2D0Au, 0x2C8Au, 0xA2CEu, 0xA291u}) {
        Register(reader, reg);
    }
}

// A domain stage without a hull stage makes no pipeline here: both
// outputs cleared.
TEST(TessPipelineBuild, ADomainStageWithoutAHullStage) {
    TessPipeline pipeline("vs_passthrough", "hs_constant", "ds_domain", "ps_literal_color");
    pipeline.input.hs.shader = nullptr;
    void* image = &pipeline;
    size_t size = 7;
    EXPECT_EQ(pipeline.holder.context->CompileGraphicsPipeline(pipeline.input, &image, &size),
              Gr::BridgeUnsupportedGeneration);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(size, 0u);
}

} // namespace
