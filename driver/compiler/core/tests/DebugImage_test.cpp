// A stage that asks for debug information gets the line table of its code:
// an ELF image in memory from the client's allocation callback, which the
// client owns and frees. readelf reads it as a user's tool would.
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "session/ShaderOutput.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"
#include "ToolOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace sc {
namespace debug_image {
namespace {

// Three IL instructions that each make code: two arithmetic ones, then the
// colour export.
const char kProgram[] = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                        "dcl_literal l0, 0x3F800000, 0x40000000, 0, 0\nadd r0, v0, l0.xxxx\n"
                        "mul r1, r0, l0.yyyy\nmov o0, r1\nend\n";

// A pixel stage's parameters as a driver gives them, debug information
// asked for or not (bit 0 of the flags).
CompileParams PixelParams(bool debugInformation) {
    CompileParams params{};
    params.flags = debugInformation ? 1u : 0u;
    params.hwStage = 5;
    params.userDataRegisterCount = 12;
    return params;
}

ShaderInput Input(const std::vector<uint32_t>& tokens, CompileParams& params) {
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    input.params = &params;
    return input;
}

struct Rows {
    std::vector<uint64_t> addresses;
    std::vector<uint64_t> lines;
};

// The rows readelf decodes (the end of the sequence has no line).
Rows DecodedRows(const std::string& dump) {
    Rows rows;
    const std::regex row(R"(<shader>\s+(\d+)\s+0x([0-9a-f]+))");
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), row); it != std::sregex_iterator(); ++it) {
        rows.lines.push_back(std::stoull((*it)[1].str()));
        rows.addresses.push_back(std::stoull((*it)[2].str(), nullptr, 16));
    }
    return rows;
}

TEST(DebugImage, TheStagesLineTableComesInClientMemory) {
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    ASSERT_TRUE(assembler.Assemble(kProgram, tokens, error)) << error;
    // What a compile leaves the client (its code buffer), without the image.
    size_t kept = 0;
    for (const bool asked : {false, true}) {
        FakeClient client;
        Compiler* compiler = client.Create(16);
        ASSERT_NE(compiler, nullptr);
        CompileParams params = PixelParams(asked);
        ShaderInput input = Input(tokens, params);
        ShaderOutput output{};
        ASSERT_EQ(CompileShader(compiler, &input, &output), 0) << asked;
        if (!asked) {
            EXPECT_EQ(output.debugStart, nullptr);
            EXPECT_EQ(output.debugSize, 0u);
            DestroyCompiler(compiler);
            kept = client.LiveAllocations();
            continue;
        }
        ASSERT_NE(output.debugStart, nullptr);
        ASSERT_GT(output.debugSize, 0u);
        EXPECT_EQ(static_cast<const char*>(output.debugEnd) - static_cast<const char*>(output.debugStart),
                  static_cast<std::ptrdiff_t>(output.debugSize));
        const char* root = std::getenv("VALTOR_ROOT");
        const std::filesystem::path path = std::filesystem::path(root ? root : ".") / "stage-debug.o";
        std::ofstream(path, std::ios::binary)
            .write(static_cast<const char*>(output.debugStart), static_cast<std::streamsize>(output.debugSize));
        const uint32_t codeBytes = output.codeLenInByte;
        // The image outlives the compiler; the client frees it.
        DestroyCompiler(compiler);
        EXPECT_EQ(client.LiveAllocations(), kept + 1);
        const CompilerCreateInfo callbacks = client.CreateInfo(16);
        callbacks.free(callbacks.userData, const_cast<void*>(output.debugStart));
        EXPECT_EQ(client.LiveAllocations(), kept);

        const std::string sections = ToolOutput("readelf -S -W " + path.string() + " 2>&1");
        for (const char* name : {".debug_abbrev", ".debug_info", ".debug_line", ".shstrtab"})
            EXPECT_NE(sections.find(name), std::string::npos) << name << "\n" << sections;
        EXPECT_EQ(sections.find("Warning"), std::string::npos) << sections;
        const std::string dump = ToolOutput("readelf --debug-dump=decodedline " + path.string() + " 2>&1");
        const Rows rows = DecodedRows(dump);
        // A row for each of the three instructions (the code before the
        // first is the stage's own set-up, of no IL position), in address
        // and program order: lines are four times the IL positions.
        ASSERT_EQ(rows.addresses.size(), 3u) << dump;
        for (size_t i = 0; i < rows.addresses.size(); ++i) {
            EXPECT_LT(rows.addresses[i], codeBytes) << dump;
            EXPECT_EQ(rows.addresses[i] % 4, 0u) << dump;
            EXPECT_EQ(rows.lines[i] % 4, 0u) << dump;
            if (i == 0) continue;
            EXPECT_GT(rows.addresses[i], rows.addresses[i - 1]) << dump;
            EXPECT_GT(rows.lines[i], rows.lines[i - 1]) << dump;
        }
        // The sequence ends at the end of the code.
        std::smatch end;
        ASSERT_TRUE(std::regex_search(dump, end, std::regex(R"(<shader>\s+-\s+0x([0-9a-f]+))"))) << dump;
        EXPECT_EQ(std::stoull(end[1].str(), nullptr, 16), codeBytes) << dump;
    }
}

// When the client has no memory for the image, the compile ends out of
// memory and hands out nothing; one allocation more and it succeeds.
TEST(DebugImage, NoMemoryForTheImageEndsTheCompileOutOfMemory) {
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    ASSERT_TRUE(assembler.Assemble(kProgram, tokens, error)) << error;
    CompileParams params = PixelParams(true);
    ShaderInput input = Input(tokens, params);
    // The allocations of a whole compile, the image's the last of them.
    size_t compileAllocations = 0;
    {
        FakeClient client;
        Compiler* compiler = client.Create(16);
        ASSERT_NE(compiler, nullptr);
        const size_t before = client.AllocationCount();
        ShaderOutput output{};
        ASSERT_EQ(CompileShader(compiler, &input, &output), 0);
        compileAllocations = client.AllocationCount() - before;
        DestroyCompiler(compiler);
        const CompilerCreateInfo callbacks = client.CreateInfo(16);
        callbacks.free(callbacks.userData, const_cast<void*>(output.debugStart));
    }
    ASSERT_GT(compileAllocations, 0u);
    for (const bool enough : {false, true}) {
        FakeClient client;
        Compiler* compiler = client.Create(16);
        ASSERT_NE(compiler, nullptr);
        client.FailAfter(static_cast<long>(compileAllocations) - (enough ? 0 : 1));
        ShaderOutput output{};
        const int32_t result = CompileShader(compiler, &input, &output);
        client.FailAfter(-1);
        if (enough) {
            EXPECT_EQ(result, 0);
            EXPECT_NE(output.debugStart, nullptr);
        } else {
            EXPECT_EQ(result, kCompileResultOutOfMemory);
            EXPECT_EQ(output.debugStart, nullptr);
            EXPECT_EQ(output.debugSize, 0u);
        }
        const size_t kept = client.LiveAllocations();
        DestroyCompiler(compiler);
        if (output.debugStart != nullptr) {
            const CompilerCreateInfo callbacks = client.CreateInfo(16);
            callbacks.free(callbacks.userData, const_cast<void*>(output.debugStart));
        }
        EXPECT_LE(client.LiveAllocations(), kept) << enough;
    }
}

} // namespace
} // namespace debug_image
} // namespace sc
