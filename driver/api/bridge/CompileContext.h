#pragma once
// A device's compile context: the allocation callbacks, the GPU facts the
// compiles need, the compiler create info with its callbacks, the pool of
// idle compilers and the built-in pixel shader that stands in for a missing
// one. Made once per device; every operation may run on any thread.
#include "api/bridge/CompilerPool.h"
#include "core/AllocCallbacks.h"
#include "core/DeviceTypes.h"
#include "core/Result.h"
#include "session/CompilerInterface.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Gr {

class IlShader;
struct IlShaderCreateInfo;
struct ComputeCompileInput;
struct GraphicsCompileInput;
struct ListingRequest;

struct CompileContextCreateInfo {
    // Null: the platform's default allocator.
    const Platform::AllocCallbacks* callbacks;
    const Platform::DeviceProperties* properties;
    // The device's compiler settings block; kept, read by no compile.
    const void* settings;
};

class CompileContext {
public:
    // Bytes every shader object takes in front of its copy of the tokens.
    static constexpr size_t ShaderObjectBytes = 1528;
    // The most threads a compute shader's group may have on these GPUs.
    static constexpr uint32_t ComputeThreadLimit = 1024;

    // 0, -8 for a missing pointer or half a callback pair, -26 for a
    // generation outside 1-5; the context is built in `memory`.
    static Platform::Result Create(const CompileContextCreateInfo& info, void* memory, CompileContext** context);
    // Releases everything the context owns; the memory stays with the caller.
    void Destroy();

    size_t GetShaderObjectSize(const IlShaderCreateInfo& info, Platform::Result* result) const;
    Platform::Result CreateShaderObject(const IlShaderCreateInfo& info, void* memory, IlShader** shader);
    // 0 with a code object of the context's allocator and its size (free it
    // with FreeMemory), or a negative result with both cleared.
    Platform::Result CompileComputePipeline(const ComputeCompileInput& input, void** codeObject, size_t* codeSize);
    // The same for a graphics pipeline; a missing pixel shader is the
    // built-in one.
    Platform::Result CompileGraphicsPipeline(const GraphicsCompileInput& input, void** codeObject, size_t* codeSize);
    void FreeMemory(void* memory) { Free(memory); }

    // One shader through a pooled compiler: 0, -4 (no compiler or out of
    // memory) or -20 (any other compiler failure).
    Platform::Result CompileShader(sc::ShaderInput* input, sc::ShaderOutput* output);
    // Several shaders as one pipeline request through a pooled compiler:
    // inputs indexed vertex, hull, domain, geometry, pixel, outputs in the
    // merged family's order (local-hull, export-geometry, vertex, pixel);
    // results as above.
    Platform::Result CompilePipeline(sc::ShaderInput** inputs, sc::ShaderOutput** outputs);
    sc::Compiler* TakeCompiler();
    void ReturnCompiler(sc::Compiler* compiler);
    // 0 stays 0, the compiler's out-of-memory becomes -4, the rest -20.
    static Platform::Result MapCompileResult(int32_t result);

    // The listing of one compiled stage (its output record and program
    // buffer) into `buffer`, or only measured when it is null: 0, -1 (a
    // format failed) or -11 (the text did not fit); the bytes needed, the
    // terminating zero included, go into the request. 0 for a null request.
    Platform::Result ListStage(const sc::ShaderOutput& output, const void* code, char* buffer, ListingRequest* request);
    // The listing of machine code of driver stage `stageIndex` (0 compute,
    // 1 vertex, 2 hull, 3 domain, 4 geometry, 5 pixel); `size` in: the
    // capacity, out: the bytes needed. Nothing listed without `size`; -4
    // when the listing's record cannot be made.
    Platform::Result DisassembleShader(uint32_t stageIndex, const void* code, size_t codeSize, char* buffer,
                                       size_t* size);

    void* Allocate(size_t bytes, uint32_t kind) const;
    void* AllocateZeroed(size_t bytes, uint32_t kind) const;
    void Free(void* memory) const { Platform::Release(callbacks_, memory); }

    uint32_t Generation() const { return generation_; }
    uint32_t IpMajor() const { return ipLevel_ & 0xFFFFu; }
    uint32_t IpMinor() const { return ipLevel_ >> 16; }
    uint32_t Stepping() const { return stepping_; }
    uint32_t FeatureFlags() const { return featureFlags_; }
    uint32_t CompileFlags() const { return compileFlags_; }
    // Bytes of one internal-table descriptor.
    uint32_t DescriptorBytes() const { return 16; }
    uint16_t UserDataBase(uint32_t newestStage) const { return userDataBase_[newestStage]; }
    const sc::CompilerCreateInfo& CompilerInfo() const { return createInfo_; }
    const IlShader* BuiltInPixelShader() const { return builtInPixelShader_; }
    const CompilerPool& Pool() const { return pool_; }

    // The chip enum of a generation and PCI device id; 0 when unknown.
    static uint32_t ChipEnum(uint32_t generation, uint32_t deviceId);

private:
    explicit CompileContext(const Platform::AllocCallbacks& callbacks) : callbacks_(callbacks), pool_(this) {}
    ~CompileContext() = default;

    Platform::Result Init(const CompileContextCreateInfo& info);
    void CopyProperties(const Platform::DeviceProperties& properties);
    void InitGenerationProperties(uint32_t revision);
    void FillCompilerCallbacks();

    static void* CompilerAlloc(void* userData, uint32_t bytes);
    static void CompilerFree(void* userData, void* memory);
    static uint32_t CompilerQuery(void* userData);
    static void CompilerLog(void* userData);
    static void* CompilerOpenFile(void* userData, const char* name, const char* mode);
    static void CompilerCloseFile(void* userData, void* handle);
    static uint32_t CompilerWriteFile(void* userData, void* handle, const void* data, uint32_t bytes);
    static uint32_t CompilerReadFile(void* userData, void* handle, void* buffer, uint32_t bytes);
    static void* CompilerAllocCode(void* userData, uint32_t bytes, sc::CodeBufferDesc* desc, uint32_t stage);
    static int32_t CompilerReleaseCode(void* userData, void* memory, sc::CodeBufferDesc* desc);
    static int32_t CompilerZero(void* userData);

    Platform::AllocCallbacks callbacks_;
    uint32_t generation_ = 0;
    uint32_t ipLevel_ = 0;
    uint16_t stepping_ = 0;
    uint32_t compileFlags_ = 0;
    uint32_t revisionFlags_ = 0;
    uint32_t featureFlags_ = 0;
    uint16_t userDataBase_[5] = {};
    sc::CompilerCreateInfo createInfo_ = {};
    IlShader* builtInPixelShader_ = nullptr;
    CompilerPool pool_;
    std::mutex poolLock_;
    // Held for a whole listing, so the compiler's printers run one listing
    // at a time.
    std::mutex listingLock_;
};

} // namespace Gr
