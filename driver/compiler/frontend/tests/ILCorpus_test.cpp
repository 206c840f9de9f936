#include "core/Compiler.h"
#include "support/Arena.h"
#include "core/CompilerEntry.h"
#include "frontend/IROpcodes.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace sc;

namespace {

std::vector<std::filesystem::path> CorpusFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(IL_CORPUS_DIR)) {
        if (entry.path().extension() == ".il") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint32_t> AssembleFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    EXPECT_TRUE(assembler.Assemble(text.str(), tokens, error)) << path << ": " << error;
    return tokens;
}

TEST(ILCorpus, CoversEveryShaderType) {
    bool seen[6] = {};
    for (const auto& path : CorpusFiles()) {
        std::vector<uint32_t> tokens = AssembleFile(path);
        ASSERT_GE(tokens.size(), 2u);
        uint32_t type = (tokens[1] >> 16) & 0xFF;
        ASSERT_LT(type, 6u) << path;
        seen[type] = true;
    }
    for (int type = 0; type < 6; ++type) EXPECT_TRUE(seen[type]) << "no program of shader type " << type;
}

// Every compile reads its program completely and ends either with code or
// as not supported (what it needs is not built yet), on every family; the
// straight-line colour shader compiles everywhere.
TEST(ILCorpus, EveryProgramIsReadAndEndsWithCodeOrUnsupported) {
    for (const auto& path : CorpusFiles()) {
        std::vector<uint32_t> tokens = AssembleFile(path);
        for (uint32_t chip = 11; chip <= 17; ++chip) {
            FakeClient client;
            Compiler* compiler = client.Create(chip);
            ASSERT_NE(compiler, nullptr);
            ShaderInput input{};
            input.tokens = tokens.data();
            input.tokenCount = static_cast<uint32_t>(tokens.size());
            ShaderOutput output{};
            const int32_t internal = compiler->CompileShader(&output, &input, input.optionWords);
            EXPECT_TRUE(internal == CompilerBase::kErrorNone || internal == CompilerBase::kErrorNotSupported)
                << path << " chip " << chip << ": " << internal;
            if (path.filename() == "ps_literal_color.il") {
                EXPECT_EQ(internal, CompilerBase::kErrorNone) << chip;
            }
            ShaderOutput entryOutput{};
            const int32_t result = CompileShader(compiler, &input, &entryOutput);
            EXPECT_EQ(result, internal == CompilerBase::kErrorNone ? 0 : kCompileResultFailed) << path;
            if (result == 0) {
                EXPECT_NE(entryOutput.codeLenInByte, 0u) << path;
            }
            DestroyCompiler(compiler);
            // Only the code buffer is left: it is the driver's.
            EXPECT_EQ(client.LiveAllocations(), result == 0 ? 1u : 0u) << path;
        }
    }
}

TEST(ILCorpus, TruncatedProgramsFailAsMalformed) {
    for (const auto& path : CorpusFiles()) {
        std::vector<uint32_t> tokens = AssembleFile(path);
        FakeClient client;
        Compiler* compiler = client.Create(14);
        for (size_t length = 0; length + 1 < tokens.size(); ++length) {
            std::vector<uint32_t> prefix(tokens.begin(), tokens.begin() + static_cast<long>(length));
            prefix.shrink_to_fit();
            ShaderInput input{};
            input.tokens = prefix.empty() ? nullptr : prefix.data();
            input.tokenCount = static_cast<uint32_t>(prefix.size());
            ShaderOutput output{};
            int32_t code = compiler->CompileShader(&output, &input, nullptr);
            EXPECT_NE(code, 0) << path << " length " << length;
            EXPECT_NE(code, CompilerBase::kErrorNotSupported) << path << " length " << length;
        }
        DestroyCompiler(compiler);
        EXPECT_EQ(client.LiveAllocations(), 0u);
    }
}

} // namespace

namespace {

// A program whose every instruction has a front-end form: on the direct
// path (the default) its first front-end instruction restarts the compile
// once on the front-end path, which ends unsupported at translation naming
// that instruction's opcode: never a second restart, never a success, no
// arena left holding memory.
TEST(ILCorpus, DirectPathRestartsOnceAndEndsUnsupportedWithNothingHeld) {
    {
        // A domain shader that multiplies a control-point input.
        const char* const path = "domain input";
        std::vector<uint32_t> tokens;
        std::string error;
        ILAssembler assembler;
        ASSERT_TRUE(assembler.Assemble("il_ds_2_0\ndcl_input_generic v0\ndcl_output_position o0\n"
                                       "mul r0, v0, v0\nmov o0, r0\nendmain\nend\n",
                                       tokens, error))
            << error;
        FakeClient client;
        Compiler* compiler = client.Create(14);
        ASSERT_NE(compiler, nullptr);
        ShaderInput input{};
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        ShaderOutput output{};
        std::string steps;
        compiler->SetCompileRecorder([](void* context, const char* step,
                                        bool) { *static_cast<std::string*>(context) += std::string(step) + ";"; },
                                     &steps);
        EXPECT_EQ(CompileShader(compiler, &input, &output), kCompileResultFailed) << path;
        EXPECT_EQ(compiler->Control()->restartCount, 1u) << path;
        EXPECT_NE(compiler->Control()->modeFlags & kModeFrontEnd, 0u) << path;
        // The second run takes the graph through the value form and the
        // phases before translation; only the missing translator stops it.
        EXPECT_NE(steps.find("front-end value form;"), std::string::npos) << steps;
        EXPECT_NE(steps.find("front-end write masks;front-end dead instructions;"), std::string::npos) << steps;
        EXPECT_NE(steps.find("front-end export allocation;"), std::string::npos) << steps;
        EXPECT_STREQ(compiler->LastRefusal(), "front-end path");
        // The domain shader stops at its first multiply, which reads a
        // domain input.
        EXPECT_EQ(compiler->Control()->frontEndConstruct, IrMulFloat) << path;
        for (uint32_t arena = 0; arena < CompilerBase::kArenaCount; ++arena) {
            Arena* held = compiler->GetArena(arena);
            EXPECT_TRUE(!held || !held->HasBlocks()) << path << " arena " << arena;
        }
        // The same object compiles again from a clean start.
        EXPECT_EQ(CompileShader(compiler, &input, &output), kCompileResultFailed) << path;
        EXPECT_EQ(compiler->Control()->restartCount, 1u) << path;
        DestroyCompiler(compiler);
        EXPECT_EQ(client.LiveAllocations(), 0u) << path;
    }
}

} // namespace
