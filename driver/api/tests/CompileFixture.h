#pragma once
// A compile context over a generation's properties, shader objects of
// assembled tokens and the code objects compiled from them, each freed with
// its holder, and the output of a command such as readelf.
#include "CorpusShaders.h"
#include "api/bridge/CompileContext.h"
#include "api/bridge/CompileInputs.h"
#include "api/bridge/IlShader.h"
#include "core/CodeObjectReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace apitest {

using Gr::CompileContext;

inline Platform::DeviceProperties Properties(uint32_t generation, uint32_t deviceId = 0x1234, uint32_t revision = 1) {
    Platform::DeviceProperties p{};
    p.gfxIpLevel = generation;
    p.deviceId = deviceId;
    p.revisionId = revision;
    return p;
}

struct ContextHolder {
    explicit ContextHolder(uint32_t generation, uint32_t revision = 1)
        : properties(Properties(generation, 0x1234, revision)) {
        const CompileContextCreateInfo info{nullptr, &properties, &settings};
        result = CompileContext::Create(info, memory.get(), &context);
    }
    ~ContextHolder() {
        if (context != nullptr) {
            context->Destroy();
        }
    }
    using CompileContextCreateInfo = Gr::CompileContextCreateInfo;
    Platform::DeviceProperties properties;
    uint32_t settings = 0;
    std::unique_ptr<uint8_t[]> memory{new uint8_t[sizeof(CompileContext)]};
    CompileContext* context = nullptr;
    Platform::Result result = -1;
};

// A shader object of the context over the tokens, freed with the holder.
struct ShaderHolder {
    ShaderHolder(CompileContext* context, const std::vector<uint32_t>& tokens, uint32_t flags = 0) {
        info.flags = flags;
        info.code = tokens.data();
        info.codeSize = tokens.size() * 4;
        info.hints[2] = info.hints[3] = 0xFFFFFFFFu;
        info.values[1] = 8;
        Platform::Result sized = -1;
        memory.resize(context->GetShaderObjectSize(info, &sized));
        EXPECT_EQ(sized, Platform::Success);
        result = context->CreateShaderObject(info, memory.data(), &shader);
    }
    ~ShaderHolder() {
        if (shader != nullptr) {
            shader->Destroy();
        }
    }
    Gr::IlShaderCreateInfo info{};
    std::vector<uint8_t> memory;
    Gr::IlShader* shader = nullptr;
    Platform::Result result = -1;
};

// A newest-generation context with a shader object of a corpus program.
struct CorpusShaderOnContext {
    explicit CorpusShaderOnContext(const char* name) : tokens(CorpusShader(name)) {
        if (holder.result == Platform::Success) {
            shader = std::make_unique<ShaderHolder>(holder.context, tokens);
        }
    }
    // Both made.
    ::testing::AssertionResult Ready() const {
        if (holder.result != Platform::Success) {
            return ::testing::AssertionFailure() << "no context: " << holder.result;
        }
        if (shader->result != Platform::Success) {
            return ::testing::AssertionFailure() << "no shader: " << shader->result;
        }
        return ::testing::AssertionSuccess();
    }
    CompileContext* Context() const { return holder.context; }
    Gr::IlShader* Shader() const { return shader->shader; }

    ContextHolder holder{5};
    std::vector<uint32_t> tokens;
    std::unique_ptr<ShaderHolder> shader;
};

inline std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    return out;
}

// What readelf with `options` says of an image, written to a file of its own
// for the call.
inline std::string ReadElf(const void* image, size_t size, const char* options) {
    char path[] = "/tmp/valtor-codeobject-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        ADD_FAILURE() << "no file for the image";
        return {};
    }
    const bool written = write(fd, image, size) == static_cast<ssize_t>(size);
    close(fd);
    std::string out;
    if (written) {
        out = RunCommand(std::string("readelf ") + options + " " + path + " 2>&1");
    } else {
        ADD_FAILURE() << "the image was not written";
    }
    std::remove(path);
    return out;
}

// The first scalar register of the descriptor operand of the listing's first
// line naming `opcode`; -1 when there is none.
inline int ListedDescriptorRegister(const std::string& listing, const std::string& opcode) {
    std::smatch m;
    const std::regex line(R"((^|\s))" + opcode + R"(\s[^\n]*?s\[(\d+):\d+\])");
    return std::regex_search(listing, m, line) ? std::stoi(m[2]) : -1;
}

struct CodeObject {
    CompileContext* context;
    void* image = nullptr;
    size_t size = 0;
    ~CodeObject() { context->FreeMemory(image); }
};

// A compiled pipeline's code object and its reader.
struct CompiledPipeline {
    explicit CompiledPipeline(CompileContext* context) : code{context} {}
    CodeObject code;
    Platform::AllocCallbacks callbacks = Platform::DefaultAllocCallbacks();
    Platform::CodeObjectReader reader{&callbacks};
};

// A graphics compile input whose shaders live on a newest-generation
// context as long as it does.
struct PipelineShaders {
    ContextHolder holder{5};
    std::vector<std::unique_ptr<ShaderHolder>> shaders;
    std::vector<std::vector<uint32_t>> tokens;
    Gr::GraphicsCompileInput input{};

    const Gr::IlShader* Shader(const char* name) { return Shader(CorpusShader(name), name); }
    const Gr::IlShader* Shader(std::vector<uint32_t> program, const char* name) {
        tokens.push_back(std::move(program));
        shaders.push_back(std::make_unique<ShaderHolder>(holder.context, tokens.back()));
        EXPECT_EQ(shaders.back()->result, Platform::Success) << name;
        return shaders.back()->shader;
    }
    // Compiles the input and reads the code object back.
    ::testing::AssertionResult Compile(CompiledPipeline* out) const {
        const Platform::Result compiled =
            holder.context->CompileGraphicsPipeline(input, &out->code.image, &out->code.size);
        if (compiled != Platform::Success) {
            return ::testing::AssertionFailure() << "the compile gave " << compiled;
        }
        const Platform::Result parsed = out->reader.Parse(out->code.image, out->code.size);
        if (parsed != Platform::Success) {
            return ::testing::AssertionFailure() << "the code object reads back as " << parsed;
        }
        return ::testing::AssertionSuccess();
    }
};

// A register's value in a code object; a missing register fails the test.
inline uint32_t Register(Platform::CodeObjectReader& reader, uint32_t reg) {
    uint32_t value = 0xDEADBEEF;
    EXPECT_TRUE(reader.RegisterValue(reg, &value)) << std::hex << reg;
    return value;
}

} // namespace apitest
