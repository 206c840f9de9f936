// Listings of compiled stages: the print sink at the edge of its buffer, a
// pipeline compiled with its listings whose code object carries them in the
// disassembly section with one symbol per stage, and the context's
// disassembly of bare machine code.
#include "CompileFixture.h"
#include "CorpusShaders.h"
#include "api/bridge/BridgeResults.h"
#include "api/bridge/CompileInputs.h"
#include "api/bridge/ShaderListing.h"
#include "core/CodeObjectReader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using apitest::CodeObject;
using apitest::ContextHolder;
using apitest::ShaderHolder;

void Print(Gr::ListingSink* sink, const char* prefix, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Gr::ListingPrint(sink, prefix, format, args);
    va_end(args);
}

// "ab" then "c-42": seven bytes of text, eight with the zero.
Gr::ListingSink PrintBoth(char* buffer, uint64_t capacity) {
    Gr::ListingSink sink{0, buffer, buffer != nullptr ? capacity : 0, 0};
    Print(&sink, "", "%s", "ab");
    Print(&sink, "c", "-%d", 42);
    return sink;
}

// The sink measures without a buffer, writes while the text and its zero
// fit, and past that reports -11 while still counting the full size.
TEST(ListingPrint, FitsItsBufferToTheLastByte) {
    const Gr::ListingSink measured = PrintBoth(nullptr, 0);
    EXPECT_EQ(measured.status, 0);
    EXPECT_EQ(measured.length, 6u);

    char exact[7];
    std::memset(exact, 'x', sizeof exact);
    const Gr::ListingSink fitted = PrintBoth(exact, sizeof exact);
    EXPECT_EQ(fitted.status, 0);
    EXPECT_STREQ(exact, "abc-42");

    char small[6];
    std::memset(small, 'x', sizeof small);
    const Gr::ListingSink cut = PrintBoth(small, sizeof small);
    EXPECT_EQ(cut.status, Gr::BridgeBufferTooSmall);
    EXPECT_EQ(cut.length, 6u) << "the size needed is still counted";
    EXPECT_EQ(std::string(small, 3), std::string("ab\0", 3)) << "the text that did not fit is not written";
    EXPECT_EQ(small[3], 'x');
}

// A format that cannot be printed stops the sink: nothing more is taken.
TEST(ListingPrint, AFailedFormatStopsTheSink) {
    std::setlocale(LC_ALL, "C");
    const wchar_t unprintable[] = {static_cast<wchar_t>(0xD800), 0};
    char buffer[32] = {};
    Gr::ListingSink sink{0, buffer, sizeof buffer, 0};
    Print(&sink, "", "%s", "ok");
    Print(&sink, "", "%ls", unprintable);
    ASSERT_EQ(sink.status, -1);
    Print(&sink, "", "%s", "more");
    EXPECT_EQ(sink.length, 2u);
    EXPECT_STREQ(buffer, "ok");
}

struct ElfSection {
    std::string name;
    uint32_t type = 0;
    uint64_t flags = 0;
    std::string data;
};

template <typename T> T At(const void* image, uint64_t offset) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(image) + offset, sizeof value);
    return value;
}

std::vector<ElfSection> Sections(const void* image) {
    const uint64_t table = At<uint64_t>(image, 0x28);
    const uint16_t count = At<uint16_t>(image, 0x3C);
    const uint16_t names = At<uint16_t>(image, 0x3E);
    const uint64_t namesAt = At<uint64_t>(image, table + 64 * names + 24);
    std::vector<ElfSection> out;
    for (uint16_t i = 0; i < count; ++i) {
        const uint64_t h = table + 64 * i;
        ElfSection s;
        s.name = reinterpret_cast<const char*>(image) + namesAt + At<uint32_t>(image, h);
        s.type = At<uint32_t>(image, h + 4);
        s.flags = At<uint64_t>(image, h + 8);
        s.data.assign(static_cast<const char*>(image) + At<uint64_t>(image, h + 24), At<uint64_t>(image, h + 32));
        out.push_back(s);
    }
    return out;
}

const ElfSection* Find(const std::vector<ElfSection>& sections, const char* name) {
    for (const ElfSection& s : sections) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

// A compute pipeline asked for its listing: the disassembly section comes
// right behind the relocations and holds the stage's text with its zero,
// which the listing symbol covers; the text lists the program and its
// header lines. Without the flag there is no section and no symbol, and
// the rest of the code object is the same.
TEST(ShaderListing, ComputePipelineCarriesItsListing) {
    const apitest::CorpusShaderOnContext cs("cs_add");
    ASSERT_TRUE(cs.Ready());
    Gr::ComputeCompileInput input{};
    input.cs.shader = cs.Shader();
    CodeObject plain{cs.Context()};
    ASSERT_EQ(cs.Context()->CompileComputePipeline(input, &plain.image, &plain.size), Platform::Success);
    input.flags = 2;
    CodeObject listed{cs.Context()};
    ASSERT_EQ(cs.Context()->CompileComputePipeline(input, &listed.image, &listed.size), Platform::Success);

    const std::vector<ElfSection> without = Sections(plain.image);
    EXPECT_EQ(Find(without, ".RARURI.disasm"), nullptr);
    const std::vector<ElfSection> with = Sections(listed.image);
    ASSERT_EQ(with.size(), without.size() + 1);
    ASSERT_GE(with.size(), 6u);
    EXPECT_EQ(with[4].name, ".rel.data");
    const ElfSection& listing = with[5];
    EXPECT_EQ(listing.name, ".RARURI.disasm");
    EXPECT_EQ(listing.type, 1u);
    EXPECT_EQ(listing.flags, 0u);
    ASSERT_FALSE(listing.data.empty());
    EXPECT_EQ(listing.data.back(), '\0');
    EXPECT_EQ(listing.data.find('\0'), listing.data.size() - 1) << "one stage, one zero";
    for (const char* line :
         {"codeLenInByte", "NumVgprs", "NumSgprs", "FloatMode", "ScratchSize", "LDSByteSize", "s_endpgm"}) {
        EXPECT_NE(listing.data.find(line), std::string::npos) << line << "\n" << listing.data;
    }
    EXPECT_EQ(Find(with, ".text")->data, Find(without, ".text")->data);

    Platform::AllocCallbacks callbacks = Platform::DefaultAllocCallbacks();
    Platform::CodeObjectReader reader(&callbacks);
    ASSERT_EQ(reader.Parse(listed.image, listed.size), Platform::Success);
    const Platform::PipelineSymbol* symbol = reader.Symbol(15 + Platform::HwStageCs);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->sectionKind, 3u);
    EXPECT_EQ(symbol->symbolType, 1u);
    EXPECT_EQ(symbol->value, 0u);
    EXPECT_EQ(symbol->size, listing.data.size());
    Platform::CodeObjectReader plainReader(&callbacks);
    ASSERT_EQ(plainReader.Parse(plain.image, plain.size), Platform::Success);
    EXPECT_EQ(plainReader.Symbol(15 + Platform::HwStageCs), nullptr);

    const std::string symbols = apitest::ReadElf(listed.image, listed.size, "-W -s");
    const size_t table = symbols.find("_raruri_cs_shdr_intrl_tbl");
    const size_t disasm = symbols.find("_raruri_cs_disasm");
    ASSERT_NE(table, std::string::npos) << symbols;
    ASSERT_NE(disasm, std::string::npos) << symbols;
    EXPECT_LT(table, disasm) << "the listing symbol follows the table symbol";
}

// Each stage of a graphics pipeline is listed, one text after the other;
// each symbol covers its own text and zero, and together they cover the
// section.
TEST(ShaderListing, GraphicsPipelineListsEachStage) {
    // With a geometry shader the GS slot's listing holds its copy program.
    const struct {
        const char* geometry;
        std::vector<uint32_t> listed;
    } cases[] = {{nullptr, {Platform::HwStageVs, Platform::HwStagePs}},
                 {"gs_passthrough", {Platform::HwStageGs, Platform::HwStagePs}}};
    for (const auto& c : cases) {
        ContextHolder holder(5);
        ASSERT_EQ(holder.result, Platform::Success);
        const std::vector<uint32_t> vsTokens = apitest::CorpusShader("vs_passthrough");
        const std::vector<uint32_t> psTokens = apitest::CorpusShader("ps_blend");
        const std::vector<uint32_t> gsTokens =
            apitest::CorpusShader(c.geometry != nullptr ? c.geometry : "gs_passthrough");
        ShaderHolder vs(holder.context, vsTokens);
        ShaderHolder ps(holder.context, psTokens);
        ShaderHolder gs(holder.context, gsTokens);
        ASSERT_EQ(vs.result, Platform::Success);
        ASSERT_EQ(ps.result, Platform::Success);
        Gr::GraphicsCompileInput input{};
        input.vs.shader = vs.shader;
        input.gs.shader = c.geometry != nullptr ? gs.shader : nullptr;
        input.ps.shader = ps.shader;
        input.primitiveType = 2;
        input.fixedFunction[2] = 0xFFFFFFFFu;
        input.flags = 2;
        CodeObject code{holder.context};
        ASSERT_EQ(holder.context->CompileGraphicsPipeline(input, &code.image, &code.size), Platform::Success);

        const std::vector<ElfSection> sections = Sections(code.image);
        const ElfSection* listing = Find(sections, ".RARURI.disasm");
        ASSERT_NE(listing, nullptr);
        Platform::AllocCallbacks callbacks = Platform::DefaultAllocCallbacks();
        Platform::CodeObjectReader reader(&callbacks);
        ASSERT_EQ(reader.Parse(code.image, code.size), Platform::Success);
        uint64_t covered = 0;
        for (uint32_t hwStage : c.listed) {
            const Platform::PipelineSymbol* symbol = reader.Symbol(15 + hwStage);
            ASSERT_NE(symbol, nullptr) << hwStage;
            ASSERT_LE(symbol->value + symbol->size, listing->data.size()) << hwStage;
            ASSERT_GT(symbol->size, 1u) << hwStage;
            const std::string text = listing->data.substr(symbol->value, symbol->size);
            EXPECT_EQ(text.find('\0'), text.size() - 1) << hwStage;
            EXPECT_NE(text.find("codeLenInByte"), std::string::npos) << hwStage;
            covered += symbol->size;
        }
        EXPECT_EQ(covered, listing->data.size());
    }
}

// The context lists machine code of a stage index: measured with no
// buffer, refused one byte short with the same size, written when it fits;
// nothing at all without a size.
TEST(ShaderListing, DisassembleShaderAtItsBufferEdge) {
    ContextHolder holder(5);
    ASSERT_EQ(holder.result, Platform::Success);
    // s_endpgm, twice.
    const uint32_t code[] = {0xBF810000, 0xBF810000};
    char untouched = 'x';
    EXPECT_EQ(holder.context->DisassembleShader(0, code, sizeof code, &untouched, nullptr), Platform::Success);
    EXPECT_EQ(untouched, 'x');

    size_t size = 0;
    ASSERT_EQ(holder.context->DisassembleShader(0, code, sizeof code, nullptr, &size), Platform::Success);
    ASSERT_GT(size, 1u);
    std::vector<char> text(size, 'x');
    size_t shortSize = size - 1;
    EXPECT_EQ(holder.context->DisassembleShader(0, code, sizeof code, text.data(), &shortSize),
              Gr::BridgeBufferTooSmall);
    EXPECT_EQ(shortSize, size);
    size_t fullSize = size;
    ASSERT_EQ(holder.context->DisassembleShader(0, code, sizeof code, text.data(), &fullSize), Platform::Success);
    EXPECT_EQ(fullSize, size);
    EXPECT_EQ(text.back(), '\0');
    EXPECT_EQ(std::strlen(text.data()), size - 1);
    EXPECT_NE(std::string(text.data()).find("s_endpgm"), std::string::npos) << text.data();
}

} // namespace
