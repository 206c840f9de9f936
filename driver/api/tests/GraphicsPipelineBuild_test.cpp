// Graphics pipelines of a vertex and a pixel shader compiled through a real
// compiler: the code object's registers, stage masks, symbols and sections
// as the platform's reader and readelf see them, and the pipelines this
// build refuses.
#include "CompileFixture.h"
#include "CorpusShaders.h"
#include "api/bridge/BridgeResults.h"
#include "api/bridge/CompileInputs.h"
#include "api/bridge/GraphicsPipelineBuild.h"
#include "api/bridge/PsStageBuild.h"
#include "core/CodeObjectReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using apitest::CodeObject;
using apitest::ContextHolder;
using apitest::Register;
using apitest::ShaderHolder;

struct Pair {
    ContextHolder holder{5};
    std::vector<uint32_t> vsTokens;
    std::vector<uint32_t> psTokens;
    std::unique_ptr<ShaderHolder> vs;
    std::unique_ptr<ShaderHolder> ps;
    Gr::GraphicsCompileInput input{};

    Pair(const char* vsName, const char* psName)
        : vsTokens(apitest::CorpusShader(vsName)), psTokens(apitest::CorpusShader(psName)) {
        vs = std::make_unique<ShaderHolder>(holder.context, vsTokens);
        ps = std::make_unique<ShaderHolder>(holder.context, psTokens);
        input.name = "pair";
        input.vs.shader = vs->shader;
        input.ps.shader = ps->shader;
        input.primitiveType = 2;
    }
};

// The plain pair: the vertex stage runs as the hardware VS and the pixel
// shader as the PS, each with its program, table and words; the pipeline
// words of a triangle list with every platform field clear.
TEST(GraphicsPipelineBuild, CodeObjectOfThePassThroughPair) {
    Pair pair("vs_passthrough", "ps_blend");
    ASSERT_EQ(pair.holder.result, Platform::Success);
    ASSERT_EQ(pair.vs->result, Platform::Success);
    ASSERT_EQ(pair.ps->result, Platform::Success);
    CodeObject code{pair.holder.context};
    ASSERT_EQ(pair.holder.context->CompileGraphicsPipeline(pair.input, &code.image, &code.size), Platform::Success);

    Platform::AllocCallbacks callbacks = Platform::DefaultAllocCallbacks();
    Platform::CodeObjectReader reader(&callbacks);
    ASSERT_EQ(reader.Parse(code.image, code.size), Platform::Success);
    EXPECT_EQ(Register(reader, 0xA204), 0x1080000u + 0xC000000u);
    EXPECT_EQ(Register(reader, 0xA206), 0x43Fu);
    EXPECT_EQ(Register(reader, 0xA2F9), 0x2Du);
    EXPECT_EQ(Register(reader, 0xA293), 0x602018Cu);
    EXPECT_EQ(Register(reader, 0xA2D5), 0x10000u);
    EXPECT_EQ(Register(reader, 0xA2AD), 0u);
    EXPECT_EQ(Register(reader, 0xC258), 3u) << "a group size of 0 counts as 4";
    EXPECT_EQ(Register(reader, 0xA210), 2u);
    EXPECT_EQ(Register(reader, 0xA203) & 0x800u, 0x800u) << "no alpha export";
    for (uint32_t reg : {0x2C4Au, 0x2C0Au}) {
        EXPECT_NE(Register(reader, reg) & (1u << 21), 0u) << std::hex << reg;
    }
    for (uint32_t reg : {0x2C4Bu, 0xA207u, 0xA1C3u, 0xA1B1u, 0xA2A1u, 0x2C0Bu, 0xA08Fu, 0xA1B6u, 0xA2F8u, 0xA310u,
                         0xA1B8u, 0xA1B4u, 0xA1B3u, 0xA1C5u, 0xA1C4u, 0xA313u}) {
        Register(reader, reg);
    }
    EXPECT_EQ(Register(reader, 0xA313), 1u << 21);
    EXPECT_EQ(Register(reader, 0xA1B8), 1u << 24);
    EXPECT_EQ(Register(reader, 0xA1B4), Register(reader, 0xA1B3));
    // The pixel shader writes target 0 alone: its export format (32-bit
    // red without a colour export description) in the first nibble.
    EXPECT_EQ(Register(reader, 0xA08F) & 0xFu, 0xFu);
    EXPECT_EQ(Register(reader, 0xA1C5), 1u);
    // The pixel shader reads generics 0 and 1, the vertex shader exports
    // generic 1 alone, as parameter 0: input 0 finds nothing.
    EXPECT_EQ(Register(reader, 0xA191) & 0x3Fu, 32u);
    EXPECT_EQ(Register(reader, 0xA192) & 0x3Fu, 0u);
    uint32_t unused = 0;
    EXPECT_FALSE(reader.RegisterValue(0xA193, &unused));
    EXPECT_FALSE(reader.RegisterValue(0xA290, &unused)) << "zero pipeline words are left out";
    EXPECT_FALSE(reader.RegisterValue(0x2C45, &unused)) << "no checksums without the chip's feature bit";

    uint32_t metadata = 0;
    ASSERT_TRUE(reader.MetadataValue(0x52, &metadata));
    EXPECT_EQ(metadata, 0x1000u) << "the vertex shader runs as the VS";
    ASSERT_TRUE(reader.MetadataValue(0x53, &metadata));
    EXPECT_EQ(metadata, 0x2000u) << "the pixel shader runs as the PS";
    const Platform::PipelineSymbol* vsMain = reader.Symbol(Platform::SymbolEntryPoint(Platform::HwStageVs));
    const Platform::PipelineSymbol* psMain = reader.Symbol(Platform::SymbolEntryPoint(Platform::HwStagePs));
    ASSERT_NE(vsMain, nullptr);
    ASSERT_NE(psMain, nullptr);
    EXPECT_GT(vsMain->size, 0u);
    EXPECT_GT(psMain->size, 0u);
    EXPECT_EQ(psMain->value % 256, 0u);
    EXPECT_GE(psMain->value, vsMain->value + vsMain->size);

    const std::string symbols = apitest::ReadElf(code.image, code.size, "-W -s");
    const std::string relocations = apitest::ReadElf(code.image, code.size, "-W -r");
    for (const char* name :
         {"_raruri_vs_main", "_raruri_vs_shdr_intrl_tbl", "_raruri_ps_main", "_raruri_ps_shdr_intrl_tbl"}) {
        EXPECT_NE(symbols.find(name), std::string::npos) << name << "\n" << symbols;
    }
    EXPECT_NE(relocations.find("contains 2 entries"), std::string::npos) << relocations;
}

// A pipeline without a pixel shader runs the context's built-in one, whose
// main program ends at a top-level return with no endmain: it compiles, is
// placed as the PS, and its colour exports are masked off.
TEST(GraphicsPipelineBuild, MissingPixelShaderRunsTheBuiltInOne) {
    Pair pair("vs_passthrough", "ps_blend");
    ASSERT_EQ(pair.holder.result, Platform::Success);
    ASSERT_EQ(pair.vs->result, Platform::Success);
    pair.input.ps.shader = nullptr;
    CodeObject code{pair.holder.context};
    ASSERT_EQ(pair.holder.context->CompileGraphicsPipeline(pair.input, &code.image, &code.size), Platform::Success);

    Platform::AllocCallbacks callbacks = Platform::DefaultAllocCallbacks();
    Platform::CodeObjectReader reader(&callbacks);
    ASSERT_EQ(reader.Parse(code.image, code.size), Platform::Success);
    const Platform::PipelineSymbol* psMain = reader.Symbol(Platform::SymbolEntryPoint(Platform::HwStagePs));
    ASSERT_NE(psMain, nullptr);
    EXPECT_GT(psMain->size, 0u);
    uint32_t metadata = 0;
    ASSERT_TRUE(reader.MetadataValue(0x53, &metadata));
    EXPECT_EQ(metadata, 0x2000u) << "the built-in shader runs as the PS";
    EXPECT_EQ(Register(reader, 0xA08F), 0u) << "no colour target is written";
}

// Pipelines this build does not compile, or cannot, are refused with both
// outputs cleared.
TEST(GraphicsPipelineBuild, RefusedPipelines) {
    Pair pair("vs_passthrough", "ps_literal_color");
    const Gr::IlShader* vs = pair.input.vs.shader;
    const Gr::IlShader* ps = pair.input.ps.shader;
    const std::vector<uint32_t> hullTokens = apitest::CorpusShader("hs_constant");
    ShaderHolder hull(pair.holder.context, hullTokens);
    const struct {
        const char* what;
        Gr::GraphicsCompileInput input;
        Platform::Result expected;
    } cases[] = {
        {"no vertex shader",
         [&] {
             auto i = pair.input;
             i.vs.shader = nullptr;
             return i;
         }(),
         Platform::ErrorInvalidPointer},
        {"pixel shader as vertex",
         [&] {
             auto i = pair.input;
             i.vs.shader = ps;
             return i;
         }(),
         Gr::BridgeWrongShaderKind},
        {"vertex shader as pixel",
         [&] {
             auto i = pair.input;
             i.ps.shader = vs;
             return i;
         }(),
         Gr::BridgeWrongShaderKind},
        {"vertex shader as geometry",
         [&] {
             auto i = pair.input;
             i.gs.shader = vs;
             return i;
         }(),
         Gr::BridgeWrongShaderKind},
        {"vertex shader as hull",
         [&] {
             auto i = pair.input;
             i.hs.shader = vs;
             return i;
         }(),
         Gr::BridgeWrongShaderKind},
        {"a hull stage without its domain stage",
         [&] {
             auto i = pair.input;
             i.hs.shader = hull.shader;
             i.primitiveType = 5;
             i.patchControlPoints = 3;
             return i;
         }(),
         Gr::BridgeUnsupportedGeneration},
    };
    for (const auto& c : cases) {
        void* image = &pair;
        size_t size = 7;
        EXPECT_EQ(pair.holder.context->CompileGraphicsPipeline(c.input, &image, &size), c.expected) << c.what;
        EXPECT_EQ(image, nullptr) << c.what;
        EXPECT_EQ(size, 0u) << c.what;
    }
    ContextHolder older(4);
    ASSERT_EQ(older.result, Platform::Success);
    void* image = nullptr;
    size_t size = 0;
    EXPECT_EQ(older.context->CompileGraphicsPipeline(pair.input, &image, &size), Gr::BridgeUnsupportedGeneration);
}

// The export formats of the targets that the shader writes take the
// nibbles in target order; a shader that exports nothing and no depth
// still sends 32-bit red.
TEST(PsStageBuild, ColourExportFormatsArePacked) {
    const uint32_t formats[8] = {3, 4, 5, 6, 7, 8, 9, 2};
    EXPECT_EQ(Gr::PackColourExportFormats(0x00F00F00u, formats, 0), 5u | 8u << 4) << "targets 2 and 5";
    EXPECT_EQ(Gr::PackColourExportFormats(0, formats, 0), 1u);
    EXPECT_EQ(Gr::PackColourExportFormats(0, formats, 2), 0u) << "a depth export";
    EXPECT_EQ(Gr::PackColourExportFormats(0xF0000000u, formats, 0), 2u) << "target 7 alone";
}

// The primitive group size field: sizes up to 4 give 3; above level 2 an
// odd size is made even.
TEST(GraphicsPipelineBuild, GroupSizeField) {
    const struct {
        uint32_t size;
        uint32_t level;
        uint32_t field;
    } cases[] = {{0, 0, 3}, {4, 0, 3}, {5, 0, 4}, {5, 3, 5}, {6, 3, 5}, {4, 3, 3}, {256, 0, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(Gr::GraphicsPipelineBuild::GroupSizeField(c.size, c.level), c.field) << c.size << " " << c.level;
    }
}

// The pipeline hash covers the fixed-function description and ignores
// nothing it names.
TEST(GraphicsPipelineBuild, HashCoversTheDescription) {
    Pair pair("vs_passthrough", "ps_literal_color");
    uint64_t hash = 0;
    ASSERT_EQ(Gr::GraphicsPipelineBuild::PipelineHash(pair.input, &hash), Platform::Success);
    const Gr::GraphicsCompileInput base = pair.input;
    std::vector<Gr::GraphicsCompileInput> changed(5, base);
    changed[0].primitiveType = 1;
    changed[1].targets[3].format = 0x1234;
    changed[2].depthStencilFormat = 9;
    changed[3].flagsHigh = 1;
    changed[4].alphaExport = 1;
    for (size_t n = 0; n < changed.size(); ++n) {
        uint64_t other = 0;
        ASSERT_EQ(Gr::GraphicsPipelineBuild::PipelineHash(changed[n], &other), Platform::Success);
        EXPECT_NE(other, hash) << n;
    }
    Gr::GraphicsCompileInput same = base;
    same.flags = 0x4;
    uint64_t other = 0;
    ASSERT_EQ(Gr::GraphicsPipelineBuild::PipelineHash(same, &other), Platform::Success);
    EXPECT_EQ(other, hash) << "the low compile flags are not hashed";
}

} // namespace
