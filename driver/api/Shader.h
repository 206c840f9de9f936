#pragma once
// Shaders: an application's IL program as the compile bridge's shader
// object, placed in the same block right behind the core object.
#include "api/Dispatch.h"
#include "api/Object.h"
#include "gr/GrApi.h"

#include <cstdint>

namespace Gr {

class Device;
class IlShader;

inline constexpr uint32_t ShaderObjectType = 0x20908;

class Shader : public Object {
public:
    Shader(Device* device, GR_OBJECT handle) : device_(device), handle_(handle) {}
    ~Shader() override;

    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override;
    GR_OBJECT GetHandle() const override { return handle_; }
    uint32_t GetType() const override { return ShaderObjectType; }
    Object* GetDevice() const override;
    GR_RESULT Destroy(uint32_t* keepAllocation) override;
    // Shaders take no memory.
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override { return GR_RESULT_ERROR_UNAVAILABLE; }

    const IlShader* Il() const { return il_; }
    IlShader** IlSlot() { return &il_; }

    static const DispatchBlock& Block();

private:
    Device* device_;
    GR_OBJECT handle_;
    IlShader* il_ = nullptr;
};

// grCreateShader.
GR_RESULT CreateShaderEntry(GR_DEVICE device, const GR_SHADER_CREATE_INFO* pCreateInfo, GR_SHADER* pShader);

} // namespace Gr
