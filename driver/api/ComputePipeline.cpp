#include "api/ComputePipeline.h"

#include "api/Device.h"
#include "api/Messages.h"
#include "api/Shader.h"
#include "api/bridge/CompileContext.h"
#include "api/bridge/CompileInputs.h"
#include "api/bridge/IlShader.h"
#include "core/Device.h"

namespace Gr {

namespace {

const char* StageName(uint32_t n) {
    static const char* const kNames[7] = {"UNKNOWN", "COMPUTE", "VERTEX", "HULL", "DOMAIN", "GEOMETRY", "PIXEL"};
    return n < 7 ? kNames[n] : kNames[0];
}

// What the compile input cannot carry yet: descriptor set mappings become
// user-data entries, and link-time constants constant tables, only once the
// compiler's entry takes the driver's user-data layout.
bool NeedsUserDataMapping(const GR_PIPELINE_SHADER& stage) {
    return stage.descriptorSetMapping[0].descriptorCount != 0 || stage.descriptorSetMapping[1].descriptorCount != 0 ||
           stage.linkConstBufferCount != 0;
}

} // namespace

GR_RESULT CheckShaderStage(Device* device, const GR_PIPELINE_SHADER& stage, uint32_t expected) {
    if (stage.shader == nullptr) {
        return GR_RESULT_SUCCESS;
    }
    const uint32_t actual = ObjectAs<Shader>(stage.shader)->Il()->GetStage() + 1;
    if (actual != expected) {
        GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 116, "%s shader code is used for %s shader stage.",
                             StageName(actual), StageName(expected));
        return GR_RESULT_ERROR_UNSUPPORTED_SHADER_IL_VERSION;
    }
    return GR_RESULT_SUCCESS;
}

ComputePipeline::~ComputePipeline() {
    if (platform_ != nullptr) {
        platform_->Destroy();
        platform_ = nullptr;
    }
    if (CompileContext* context = device_->Compiler()) {
        context->FreeMemory(const_cast<void*>(createInfo_.codeObject));
    }
    createInfo_.codeObject = nullptr;
}

GR_RESULT ComputePipeline::Init(const GR_COMPUTE_PIPELINE_CREATE_INFO& info, void* placement) {
    GR_RESULT result = CheckShaderStage(device_, info.cs, 1);
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    if ((info.flags & ~1u) != 0) {
        GR_REPORT_FOR_DEVICE(device_, device_->GetHandle(), 41, "Invalid flags (0x%x) are specified in %s.",
                             info.flags & ~1u, "grCreateComputePipeline");
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    if (NeedsUserDataMapping(info.cs)) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    CompileContext* context = device_->Compiler();
    ComputeCompileInput input{};
    if ((info.flags & 1u) != 0) {
        input.flags |= 0x4 | 0x1F0;
    }
    if (device_->Gpu()->settings->Word(GpuSettings::PipelineFlag3) != 0) {
        input.flags |= 0x8;
    }
    input.cs.shader = ObjectAs<Shader>(info.cs.shader)->Il();
    void* code = nullptr;
    size_t size = 0;
    result = ConvertPlatformResult(context->CompileComputePipeline(input, &code, &size));
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    createInfo_.codeObject = code;
    createInfo_.codeObjectSize = size;
    createInfo_.flags = 0;
    return PlacedResult(device_->Gpu()->platformDevice->CreateComputePipeline(createInfo_, placement, &platform_),
                        &platform_);
}

const DispatchBlock& ComputePipeline::Block() {
    static const DispatchBlock block = BuildBlock({}, BlockTraits{});
    return block;
}

GR_RESULT CreateComputePipelineEntry(GR_DEVICE deviceHandle, const GR_COMPUTE_PIPELINE_CREATE_INFO* pCreateInfo,
                                     GR_PIPELINE* pPipeline) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (pCreateInfo == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (pCreateInfo->cs.shader == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    if (pPipeline == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (device->Compiler() == nullptr) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    Platform::Result sized = Platform::Success;
    const size_t size = device->Gpu()->platformDevice->GetComputePipelineSize(&sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    return MakePlacedObject<ComputePipeline>(
        size, ComputePipeline::Block(), PlainExtensionTable(), pPipeline,
        [&](ComputePipeline* pipeline, void* placement) { return pipeline->Init(*pCreateInfo, placement); }, device);
}

} // namespace Gr
