#pragma once
// The bridge's form of an API shader: a private copy of its IL tokens right
// behind the object, their 128-bit hash, the prescan's findings and the
// compile hints that came with it. Built in memory of the compile context's
// size query; read by every compile of a pipeline that holds it.
#include "api/bridge/IlPrescan.h"
#include "core/Result.h"

#include <cstdint>

namespace Gr {

class CompileContext;

struct IlShaderCreateInfo {
    // Bit 0 allows re-Z (pixel shaders only), bit 1 vertex shaders only.
    uint32_t flags;
    // Used as the shader's hash when not all zero.
    uint8_t hash[16];
    const void* code;
    uint64_t codeSize;
    // Hint flags, register-strategy bits, first and second limit (0: none).
    uint32_t hints[4];
    uint32_t values[4];
};

class IlShader {
public:
    IlShader(CompileContext* owner, const IlShaderCreateInfo& info, void* codeRoom);
    IlShader(const IlShader&) = delete;
    IlShader& operator=(const IlShader&) = delete;
    // Runs the destructor; the memory belongs to the caller.
    void Destroy() { this->~IlShader(); }

    // 0, -12 (flags that do not fit the stage), -39 (a compute thread group
    // beyond the context's limit) or the prescan's -20.
    Platform::Result Init(const IlShaderCreateInfo& info);

    uint32_t GetStage() const { return stage_; }
    void GetHash(uint8_t hash[16]) const;
    const uint8_t* Hash() const { return hash_; }
    // Six usage bits of the prescan's flags.
    uint32_t GetUsageFlags() const;
    bool IsResourceUsed(uint32_t index) const { return prescan_.ConstantBufferDeclared(index % 256); }

    const uint32_t* Code() const { return code_; }
    uint64_t CodeSize() const { return codeSize_; }
    uint32_t CreateFlags() const { return createFlags_; }
    const IlPrescan& Prescan() const { return prescan_; }
    const uint32_t* Hints() const { return hints_; }
    const uint32_t* Values() const { return values_; }

private:
    ~IlShader() = default;

    CompileContext* owner_;
    uint32_t createFlags_;
    uint64_t codeSize_;
    uint32_t* code_;
    uint32_t stage_ = 0;
    uint8_t hash_[16] = {};
    IlPrescan prescan_;
    uint32_t hints_[4] = {};
    uint32_t values_[4] = {};
};

} // namespace Gr
