#include "api/bridge/CompileContext.h"

#include "api/bridge/BridgeResults.h"
#include "api/bridge/ComputePipelineBuild.h"
#include "api/bridge/GraphicsPipelineBuild.h"
#include "api/bridge/IlShader.h"
#include "core/CompilerEntry.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace Gr {

namespace {

// The pixel shader that stands in for a missing one: it writes nothing.
constexpr uint32_t kBuiltInPixelShader[19] = {
    0x00000000, 0x00010200, 0x0046007E, 0x00610000, 0x00000001, 0x0006007D, 0x00620000,
    0x00000001, 0x00000047, 0x00441000, 0x00000001, 0x00610000, 0x00000000, 0x00000047,
    0x00620000, 0x00000001, 0x00041000, 0x00000073, 0x00000028,
};

// The platform's file modes by their codes; any other code opens nothing.
const char* ModeOfCode(uint32_t code) {
    switch (code) {
    case 1: return "r";
    case 2: return "w";
    case 3: return "w+";
    case 4: return "a";
    case 5: return "a+";
    case 9: return "rb";
    case 10: return "wb";
    case 11: return "w+b";
    case 13: return "a+b";
    default: return nullptr;
    }
}

// The compiler names modes as text; the code it stands for.
uint32_t CodeOfMode(const char* mode) {
    static const struct {
        const char* text;
        uint32_t code;
    } kModes[] = {{"r", 1},   {"w", 2},    {"w+", 3},   {"a", 4},    {"a+", 5},  {"rb", 9},
                  {"wb", 10}, {"w+b", 11}, {"wb+", 11}, {"a+b", 13}, {"ab+", 13}};
    if (mode == nullptr) {
        return 0;
    }
    for (const auto& m : kModes) {
        if (std::strcmp(m.text, mode) == 0) {
            return m.code;
        }
    }
    return 0;
}

void ReleaseCompiler(sc::Compiler* compiler) { sc::DestroyCompiler(compiler); }

} // namespace

uint32_t CompileContext::ChipEnum(uint32_t generation, uint32_t deviceId) {
    switch (generation) {
    case 1: return 11;
    case 2: return deviceId == 0x67A0 || deviceId == 0x67A1 ? 13 : 12;
    case 3: return deviceId == 0x6929 || deviceId == 0x692B || deviceId == 0x692F ? 15 : 14;
    case 4: return 17;
    case 5: return 16;
    default: return 0;
    }
}

Platform::Result CompileContext::Create(const CompileContextCreateInfo& info, void* memory, CompileContext** context) {
    if (context == nullptr) {
        return Platform::ErrorInvalidPointer;
    }
    *context = nullptr;
    if ((info.callbacks != nullptr && (info.callbacks->alloc == nullptr || info.callbacks->free == nullptr)) ||
        info.properties == nullptr || info.settings == nullptr || memory == nullptr) {
        return Platform::ErrorInvalidPointer;
    }
    const uint32_t generation = info.properties->gfxIpLevel;
    if (generation < 1 || generation > 5) {
        return BridgeUnsupportedGeneration;
    }
    auto* made =
        new (memory) CompileContext(info.callbacks != nullptr ? *info.callbacks : Platform::DefaultAllocCallbacks());
    const Platform::Result result = made->Init(info);
    if (result != Platform::Success) {
        made->Destroy();
        return result;
    }
    *context = made;
    return Platform::Success;
}

Platform::Result CompileContext::Init(const CompileContextCreateInfo& info) {
    generation_ = info.properties->gfxIpLevel;
    createInfo_.reservedWord = -1;
    createInfo_.chip = ChipEnum(generation_, info.properties->deviceId);
    FillCompilerCallbacks();
    IlShaderCreateInfo builtIn = {};
    builtIn.code = kBuiltInPixelShader;
    builtIn.codeSize = sizeof kBuiltInPixelShader;
    builtIn.hints[2] = 0xFFFFFFFFu;
    builtIn.hints[3] = 0xFFFFFFFFu;
    Platform::Result sized = Platform::Success;
    const size_t size = GetShaderObjectSize(builtIn, &sized);
    void* memory = Allocate(size, BridgeAllocOwned);
    if (memory == nullptr) {
        return Platform::ErrorOutOfMemory;
    }
    IlShader* shader = nullptr;
    const Platform::Result created = CreateShaderObject(builtIn, memory, &shader);
    if (created != Platform::Success) {
        Free(memory);
        return created;
    }
    builtInPixelShader_ = shader;
    CopyProperties(*info.properties);
    return Platform::Success;
}

void CompileContext::CopyProperties(const Platform::DeviceProperties& properties) {
    static constexpr uint32_t kIpLevels[6] = {0, 6, 7, 8, 8 | 1u << 16, 9};
    ipLevel_ = kIpLevels[generation_];
    // The platform's properties carry no stepping word.
    stepping_ = 0;
    InitGenerationProperties(properties.revisionId);
}

void CompileContext::InitGenerationProperties(uint32_t revision) {
    if (generation_ == 5) {
        static constexpr uint16_t kBases[5] = {11532, 11468, 11340, 11276, 11840};
        std::memcpy(userDataBase_, kBases, sizeof kBases);
        compileFlags_ |= 0xC;
        if (revision == 24 || revision == 27) {
            compileFlags_ |= 0x3;
        } else if (revision == 25 || revision == 28) {
            compileFlags_ |= 0x1;
        }
        if (revision == 25 || revision == 27 || revision == 28) {
            featureFlags_ |= 2;
        }
        if (revision == 28) {
            featureFlags_ |= 4;
        }
        return;
    }
    if (generation_ == 1) {
        compileFlags_ |= 0x64B | (revision >= 1 && revision <= 3 ? 0x800 : 0);
    } else if (generation_ == 2) {
        compileFlags_ |= 0x400;
        compileFlags_ |= revision == 6 || revision == 10 ? 0x311 : revision == 11 ? 0x111 : 0;
        compileFlags_ |= revision == 12 || revision == 13 ? 0x11 : 0;
    } else {
        compileFlags_ |= 0xA0 | (revision == 17 || revision == 18 ? 0x4 : 0);
    }
    revisionFlags_ = (revision == 16 ? 2u : 0u) | (revision == 10 || revision == 11 || revision == 16 ? 1u : 0u);
}

void CompileContext::FillCompilerCallbacks() {
    const uint32_t one = 1;
    std::memcpy(createInfo_.driverWords + sizeof createInfo_.driverWords - sizeof one, &one, sizeof one);
    createInfo_.userData = this;
    createInfo_.allocate = &CompilerAlloc;
    createInfo_.free = &CompilerFree;
    createInfo_.query = &CompilerQuery;
    createInfo_.optional = &CompilerLog;
    createInfo_.openFile = &CompilerOpenFile;
    createInfo_.closeFile = &CompilerCloseFile;
    createInfo_.writeFile = &CompilerWriteFile;
    createInfo_.readFile = &CompilerReadFile;
    createInfo_.allocCodeBuffer = &CompilerAllocCode;
    createInfo_.releaseCodeBuffer = &CompilerReleaseCode;
    createInfo_.codeAux = &CompilerZero;
    createInfo_.last = nullptr;
}

void CompileContext::Destroy() {
    if (builtInPixelShader_ != nullptr) {
        builtInPixelShader_->Destroy();
        Free(builtInPixelShader_);
        builtInPixelShader_ = nullptr;
    }
    pool_.Drain(&ReleaseCompiler);
    this->~CompileContext();
}

size_t CompileContext::GetShaderObjectSize(const IlShaderCreateInfo& info, Platform::Result* result) const {
    Platform::Result checked = Platform::Success;
    if (info.code == nullptr) {
        checked = Platform::ErrorInvalidPointer;
    } else if (info.codeSize == 0) {
        checked = BridgeEmptyCode;
    }
    if (result != nullptr) {
        *result = checked;
    }
    return ShaderObjectBytes + static_cast<size_t>(info.codeSize);
}

Platform::Result CompileContext::CreateShaderObject(const IlShaderCreateInfo& info, void* memory, IlShader** shader) {
    if (memory == nullptr || shader == nullptr) {
        return Platform::ErrorInvalidPointer;
    }
    static_assert(sizeof(IlShader) <= ShaderObjectBytes, "the shader object outgrew its share");
    auto* made = new (memory) IlShader(this, info, static_cast<uint8_t*>(memory) + ShaderObjectBytes);
    const Platform::Result result = made->Init(info);
    if (result != Platform::Success) {
        made->Destroy();
        return result;
    }
    *shader = made;
    return Platform::Success;
}

Platform::Result CompileContext::CompileComputePipeline(const ComputeCompileInput& input, void** codeObject,
                                                        size_t* codeSize) {
    return ComputePipelineBuild::Compile(this, input, codeObject, codeSize);
}

Platform::Result CompileContext::CompileGraphicsPipeline(const GraphicsCompileInput& input, void** codeObject,
                                                         size_t* codeSize) {
    return GraphicsPipelineBuild::Compile(this, input, codeObject, codeSize);
}

Platform::Result CompileContext::MapCompileResult(int32_t result) {
    return result == sc::kCompileResultSuccess       ? Platform::Success
           : result == sc::kCompileResultOutOfMemory ? Platform::ErrorOutOfMemory
                                                     : BridgeCompileFailed;
}

Platform::Result CompileContext::CompileShader(sc::ShaderInput* input, sc::ShaderOutput* output) {
    sc::Compiler* compiler = TakeCompiler();
    if (compiler == nullptr) {
        return Platform::ErrorOutOfMemory;
    }
    const int32_t result = sc::CompileShader(compiler, input, output);
    ReturnCompiler(compiler);
    return MapCompileResult(result);
}

Platform::Result CompileContext::CompilePipeline(sc::ShaderInput** inputs, sc::ShaderOutput** outputs) {
    sc::Compiler* compiler = TakeCompiler();
    if (compiler == nullptr) {
        return Platform::ErrorOutOfMemory;
    }
    const int32_t result = sc::CompilePipeline(compiler, inputs, outputs);
    ReturnCompiler(compiler);
    return MapCompileResult(result);
}

sc::Compiler* CompileContext::TakeCompiler() {
    {
        std::lock_guard<std::mutex> hold(poolLock_);
        if (sc::Compiler* pooled = pool_.Pop()) {
            return pooled;
        }
    }
    uint8_t scratch[24] = {};
    return sc::CreateCompiler(&createInfo_, scratch);
}

void CompileContext::ReturnCompiler(sc::Compiler* compiler) {
    if (compiler == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(poolLock_);
    if (!pool_.Push(compiler)) {
        sc::DestroyCompiler(compiler);
    }
}

void* CompileContext::Allocate(size_t bytes, uint32_t kind) const {
    return Platform::Allocate(callbacks_, bytes, 8, kind);
}

void* CompileContext::AllocateZeroed(size_t bytes, uint32_t kind) const {
    return Platform::AllocateZeroed(callbacks_, bytes, 8, kind);
}

void* CompileContext::CompilerAlloc(void* userData, uint32_t bytes) {
    return static_cast<CompileContext*>(userData)->Allocate(bytes, BridgeAllocCompiler);
}

void CompileContext::CompilerFree(void* userData, void* memory) {
    static_cast<CompileContext*>(userData)->Free(memory);
}

uint32_t CompileContext::CompilerQuery(void*) { return 4; }

void CompileContext::CompilerLog(void*) {}

void* CompileContext::CompilerOpenFile(void* userData, const char* name, const char* mode) {
    auto* context = static_cast<CompileContext*>(userData);
    const char* opened = ModeOfCode(CodeOfMode(mode));
    if (name == nullptr || opened == nullptr) {
        return nullptr;
    }
    auto* holder = static_cast<std::FILE**>(context->Allocate(sizeof(std::FILE*), BridgeAllocCompiler));
    if (holder == nullptr) {
        return nullptr;
    }
    *holder = std::fopen(name, opened);
    if (*holder == nullptr) {
        context->Free(holder);
        return nullptr;
    }
    return holder;
}

void CompileContext::CompilerCloseFile(void* userData, void* handle) {
    if (handle == nullptr) {
        return;
    }
    auto* holder = static_cast<std::FILE**>(handle);
    if (*holder != nullptr) {
        std::fclose(*holder);
    }
    static_cast<CompileContext*>(userData)->Free(holder);
}

uint32_t CompileContext::CompilerWriteFile(void*, void* handle, const void* data, uint32_t bytes) {
    auto* holder = static_cast<std::FILE**>(handle);
    if (holder != nullptr && *holder != nullptr && data != nullptr && bytes != 0) {
        std::fwrite(data, 1, bytes, *holder);
    }
    return bytes;
}

uint32_t CompileContext::CompilerReadFile(void*, void* handle, void* buffer, uint32_t bytes) {
    auto* holder = static_cast<std::FILE**>(handle);
    if (holder == nullptr || *holder == nullptr || buffer == nullptr || bytes == 0) {
        return 0;
    }
    return static_cast<uint32_t>(std::fread(buffer, 1, bytes, *holder));
}

void* CompileContext::CompilerAllocCode(void* userData, uint32_t bytes, sc::CodeBufferDesc* desc, uint32_t) {
    if (desc == nullptr) {
        return nullptr;
    }
    const uint64_t rounded = (uint64_t{bytes} + 31) / 32 * 32;
    void* memory = static_cast<CompileContext*>(userData)->AllocateZeroed(rounded, BridgeAllocCompiler);
    if (memory == nullptr) {
        return nullptr;
    }
    desc->buffer = memory;
    desc->length = static_cast<uint32_t>(rounded);
    return memory;
}

int32_t CompileContext::CompilerReleaseCode(void* userData, void* memory, sc::CodeBufferDesc* desc) {
    if (desc == nullptr) {
        return 2;
    }
    static_cast<CompileContext*>(userData)->Free(memory);
    desc->buffer = nullptr;
    desc->length = 0;
    return 0;
}

int32_t CompileContext::CompilerZero(void*) { return 0; }

} // namespace Gr
