/*
 * Checks a pipeline description, compiles its shader and builds the platform pipeline in memory
 * behind the core object. CreateComputePipelineEntry rules out missing inputs and asks the
 * platform for its size, then MakePlacedObject gets a callback to Init, which validates, compiles
 * and creates in that order. The stage check takes the expected stage as a number and words its
 * reports to match, so it serves graphics stages too. Compiled code belongs to the pipeline once
 * KeepCodeObject has run, and ReleaseCompiledPipeline hands it back to the compile context.
 */
#include "api/ComputePipeline.h"

#include "api/Device.h"
#include "api/Messages.h"
#include "api/Shader.h"
#include "api/UserDataLayout.h"
#include "api/bridge/CompileContext.h"
#include "api/bridge/CompileInputs.h"
#include "api/bridge/IlShader.h"
#include "core/Device.h"

namespace Gr {

namespace {

// Indexed by the stage numbers CheckShaderStage uses, from 1 for compute to 6 for pixel. Zero and
// numbers from 7 up give UNKNOWN, so a report can name a bad stage without reading past the table.
const char* StageName(uint32_t n) {
    static const char* const kNames[7] = {"UNKNOWN", "COMPUTE", "VERTEX", "HULL", "DOMAIN", "GEOMETRY", "PIXEL"};
    return n < 7 ? kNames[n] : kNames[0];
}

// Walks one descriptor set and, by recursion, the sets nested in it, stopping at the first fault.
// The depth is 0 for a top-level set and grows by one per level; most reports carry it to show
// where the fault lies. The stage name serves the messages alone.
GR_RESULT CheckDescriptorSetMapping(Device* device, const char* stage, const GR_DESCRIPTOR_SET_MAPPING& mapping,
                                    uint32_t depth, const char* function) {
    const GR_OBJECT source = device->GetHandle();
    if (mapping.pDescriptorInfo == nullptr && mapping.descriptorCount != 0) {
        GR_REPORT_FOR_DEVICE_AT(device, source, depth, 120,
                                "%s shader: descriptor set info is NULL, however %u records are declared.", stage,
                                mapping.descriptorCount);
        return GR_RESULT_ERROR_INVALID_DESCRIPTOR_SET_DATA;
    }
    // Pointer and count must agree in both directions. Past this test the set is either empty,
    // with a null pointer and a count of 0, or has an array to walk.
    if (mapping.pDescriptorInfo != nullptr && mapping.descriptorCount == 0) {
        GR_REPORT_FOR_DEVICE_AT(device, source, depth, 121,
                                "%s shader: descriptor set info isn't NULL, however no records are declared.", stage);
        return GR_RESULT_ERROR_INVALID_DESCRIPTOR_SET_DATA;
    }
    for (uint32_t i = 0; i < mapping.descriptorCount; ++i) {
        const GR_DESCRIPTOR_SLOT_INFO& slot = mapping.pDescriptorInfo[i];
        switch (slot.slotObjectType) {
        case GR_SLOT_UNUSED: break;
        case GR_SLOT_SHADER_SAMPLER:
            // The limits are inclusive: sampler slot 15 passes and 16 fails. Resources below go up
            // to 255 and UAVs up to 1023.
            if (slot.shaderEntityIndex > 15) {
                GR_REPORT_FOR_DEVICE_AT(device, source, depth, 123,
                                        "%s shader: descriptor set uses sampler slot %u, which is out of range.", stage,
                                        slot.shaderEntityIndex);
                return GR_RESULT_ERROR_INVALID_DESCRIPTOR_SET_DATA;
            }
            break;
        case GR_SLOT_SHADER_RESOURCE:
            if (slot.shaderEntityIndex > 255) {
                GR_REPORT_FOR_DEVICE_AT(device, source, depth, 124,
                                        "%s shader: descriptor set uses resource slot %u, which is out of range.",
                                        stage, slot.shaderEntityIndex);
                return GR_RESULT_ERROR_INVALID_DESCRIPTOR_SET_DATA;
            }
            break;
        case GR_SLOT_SHADER_UAV:
            if (slot.shaderEntityIndex > 1023) {
                GR_REPORT_FOR_DEVICE_AT(device, source, depth, 125,
                                        "%s shader: descriptor set uses UAV slot %u, which is out of range.", stage,
                                        slot.shaderEntityIndex);
                return GR_RESULT_ERROR_INVALID_DESCRIPTOR_SET_DATA;
            }
            break;
        case GR_SLOT_NEXT_DESCRIPTOR_SET: {
            if (slot.pNextLevelSet == nullptr) {
                GR_REPORT_FOR_DEVICE_AT(device, source, depth, 122,
                                        "%s shader: hierarchical descriptor set definition is expected, however "
                                        "descriptor set mapping pointer is NULL.",
                                        stage);
                return GR_RESULT_ERROR_INVALID_DESCRIPTOR_SET_DATA;
            }
            // The nested call has already reported its fault, so its result is passed up unchanged
            // and no second message is added.
            const GR_RESULT nested = CheckDescriptorSetMapping(device, stage, *slot.pNextLevelSet, depth + 1, function);
            if (nested != GR_RESULT_SUCCESS) {
                return nested;
            }
            break;
        }
        // An unknown type gives a different error code from the faults above, and its report
        // carries no depth.
        default:
            GR_REPORT_FOR_DEVICE(device, source, 239, "Invalid descriptor set slot type (0x%x) is specified in %s.",
                                 slot.slotObjectType, function);
            return GR_RESULT_ERROR_INVALID_VALUE;
        }
    }
    return GR_RESULT_SUCCESS;
}

} // namespace

// Looks at counts alone, which is enough once CheckShaderStage has tied the counts to their
// pointers. The dynamic memory view is left out because DynamicViewEntry can already express it.
bool NeedsUserDataMapping(const GR_PIPELINE_SHADER& stage) {
    return stage.descriptorSetMapping[0].descriptorCount != 0 || stage.descriptorSetMapping[1].descriptorCount != 0 ||
           stage.linkConstBufferCount != 0;
}

// Writes the entry only when it returns 1. On 0 the caller's entry is left as it was, so the
// returned count must decide whether it is read.
uint32_t DynamicViewEntry(const GR_PIPELINE_SHADER& stage, UserDataEntry* entry) {
    const GR_ENUM slot = stage.dynamicMemoryViewMapping.slotObjectType;
    if (slot != GR_SLOT_SHADER_RESOURCE && slot != GR_SLOT_SHADER_UAV) {
        return 0;
    }
    *entry = {};
    entry->kind = slot == GR_SLOT_SHADER_RESOURCE ? 0 : 1;
    entry->size = UserDataLayout::DynamicViewCount;
    entry->offset = UserDataLayout::DynamicViewFirst;
    entry->entityIndex = stage.dynamicMemoryViewMapping.shaderEntityIndex;
    return 1;
}

GR_RESULT CheckShaderStage(Device* device, const GR_PIPELINE_SHADER& stage, uint32_t expected) {
    // An absent stage counts as valid here. A caller that needs the shader has to test for it, as
    // CreateComputePipelineEntry does.
    if (stage.shader == nullptr) {
        return GR_RESULT_SUCCESS;
    }
    // The handle came in a record, past no dispatch table: an object of
    // another kind is never read as a shader.
    const Shader* shader = ObjectOfType<Shader>(stage.shader, ShaderObjectType);
    if (shader == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    const GR_OBJECT source = device->GetHandle();
    // The shader numbers its stages from 0 and this check from 1, so a compute shader's 0 becomes
    // 1 and matches the expected value for compute.
    const uint32_t actual = shader->Il()->GetStage() + 1;
    const char* name = StageName(expected);
    const char* function = expected == 1 ? "grCreateComputePipeline" : "grCreateGraphicsPipeline";
    if (actual != expected) {
        GR_REPORT_FOR_DEVICE(device, source, 116, "%s shader code is used for %s shader stage.", StageName(actual),
                             name);
        return GR_RESULT_ERROR_UNSUPPORTED_SHADER_IL_VERSION;
    }
    // As with descriptor sets, a count without an array and an array without a count are both
    // refused, so the loop below can index freely.
    if (stage.pLinkConstBufferInfo == nullptr && stage.linkConstBufferCount != 0) {
        GR_REPORT_FOR_DEVICE(device, source, 117,
                             "%s shader: link time constant data pointer pLinkConstBufferInfo is NULL, however %u "
                             "buffers are declared.",
                             name, stage.linkConstBufferCount);
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (stage.pLinkConstBufferInfo != nullptr && stage.linkConstBufferCount == 0) {
        GR_REPORT_FOR_DEVICE(device, source, 118,
                             "%s shader: link time constant data pointer pLinkConstBufferInfo isn't NULL, however no "
                             "buffers are declared.",
                             name);
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    for (uint32_t i = 0; i < stage.linkConstBufferCount; ++i) {
        const GR_LINK_CONST_BUFFER& buffer = stage.pLinkConstBufferInfo[i];
        // Buffer IDs run from 0 to 14.
        if (buffer.bufferId > 14) {
            GR_REPORT_FOR_DEVICE(device, source, 299, "%s shader: link time constant buffer ID (%u) is invalid.", name,
                                 buffer.bufferId);
            return GR_RESULT_ERROR_INVALID_VALUE;
        }
        // Zero needs its own test because 0 % 16 is 0. Sizes 16 and 32 pass, while 24 leaves 8 and
        // fails.
        if (buffer.bufferSize == 0 || buffer.bufferSize % 16 != 0) {
            GR_REPORT_FOR_DEVICE_AT(device, source, i, 298,
                                    "%s shader: link time constant data size (%llu) cannot be zero and has to be "
                                    "multiple of 16 bytes.",
                                    name, static_cast<unsigned long long>(buffer.bufferSize));
            return GR_RESULT_ERROR_INVALID_VALUE;
        }
        if (buffer.pBufferData == nullptr) {
            GR_REPORT_FOR_DEVICE_AT(device, source, i, 10, "The %s pointer is NULL in %s.",
                                    "pShaderInfo->pLinkConstBufferInfo[].pBufferData", function);
            return GR_RESULT_ERROR_INVALID_POINTER;
        }
    }
    const GR_ENUM viewSlot = stage.dynamicMemoryViewMapping.slotObjectType;
    // The range test catches values outside the slot types; the next one refuses two types inside
    // the range. Unused, resource and UAV remain, which are the cases DynamicViewEntry tells
    // apart.
    if (viewSlot < GR_SLOT_UNUSED || viewSlot > GR_SLOT_NEXT_DESCRIPTOR_SET) {
        GR_REPORT_FOR_DEVICE(device, source, 239, "Invalid descriptor set slot type (0x%x) is specified in %s.",
                             viewSlot, function);
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if (viewSlot == GR_SLOT_SHADER_SAMPLER || viewSlot == GR_SLOT_NEXT_DESCRIPTOR_SET) {
        GR_REPORT_FOR_DEVICE(
            device, source, 119, "%s shader: dynamic memory view slot has unsupported object type (%s).", name,
            viewSlot == GR_SLOT_SHADER_SAMPLER ? "GR_SLOT_SHADER_SAMPLER" : "GR_SLOT_NEXT_DESCRIPTOR_SET");
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    for (const GR_DESCRIPTOR_SET_MAPPING& mapping : stage.descriptorSetMapping) {
        const GR_RESULT result = CheckDescriptorSetMapping(device, name, mapping, 0, function);
        if (result != GR_RESULT_SUCCESS) {
            return result;
        }
    }
    return GR_RESULT_SUCCESS;
}

// With bit 0 set the result is 0x1F4, and a nonzero device setting adds 0x8 to make 0x1FC. Other
// API bits are ignored here, so a caller must refuse them itself, as Init does.
uint16_t PipelineCompileFlags(Device* device, GR_FLAGS flags) {
    uint16_t compile = 0;
    if ((flags & 1u) != 0) {
        compile |= 0x4 | 0x1F0;
    }
    if (device->Gpu()->settings->Word(GpuSettings::PipelineFlag3) != 0) {
        compile |= 0x8;
    }
    return compile;
}

// Copes with a half-built pipeline, since Init can stop before the platform object exists. The
// platform pipeline goes before the code it was built from, and both pointers end up null.
void ReleaseCompiledPipeline(Device* device, Platform::Pipeline** platform, const void** codeObject) {
    if (*platform != nullptr) {
        (*platform)->Destroy();
        *platform = nullptr;
    }
    if (CompileContext* context = device->Compiler()) {
        context->FreeMemory(const_cast<void*>(*codeObject));
    }
    *codeObject = nullptr;
}

// Expects a non-null shader and a device with a compile context; CreateComputePipelineEntry checks
// both before calling. The placement must have the size the platform reported.
GR_RESULT ComputePipeline::Init(const GR_COMPUTE_PIPELINE_CREATE_INFO& info, void* placement) {
    GR_RESULT result = CheckShaderStage(device_, info.cs, 1);
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    // Bit 0 is the one flag accepted. The report shows just the unknown bits: flags of 0x5 are
    // reported as 0x4.
    if ((info.flags & ~1u) != 0) {
        GR_REPORT_FOR_DEVICE(device_, device_->GetHandle(), 41, "Invalid flags (0x%x) are specified in %s.",
                             info.flags & ~1u, "grCreateComputePipeline");
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    // Comes after the stage check, so a malformed mapping gets its own error, while a well-formed
    // one that cannot be compiled yet gives UNAVAILABLE.
    if (NeedsUserDataMapping(info.cs)) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    CompileContext* context = device_->Compiler();
    ComputeCompileInput input{};
    input.flags = PipelineCompileFlags(device_, info.flags);
    // The unchecked cast relies on CheckShaderStage having confirmed the object's type.
    input.cs.shader = ObjectAs<Shader>(info.cs.shader)->Il();
    // The input keeps a pointer to this local, so it must live through the compile call. If the
    // stage maps no view it stays unset and slotCount is 0.
    UserDataEntry view;
    input.cs.slotCount = DynamicViewEntry(info.cs, &view);
    input.cs.slots = &view;
    void* code = nullptr;
    size_t size = 0;
    result = ConvertPlatformResult(context->CompileComputePipeline(input, &code, &size));
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    // Handing the code over before the platform call makes the destructor responsible for it,
    // whatever that call returns. The create information also needs the code pointer for the
    // creation below.
    KeepCodeObject(code, size);
    createInfo_.flags = 0;
    return PlacedResult(device_->Gpu()->platformDevice->CreateComputePipeline(createInfo_, placement, &platform_),
                        &platform_);
}

const DispatchBlock& ComputePipeline::Block() {
    // Built on the first call and shared by later ones; the language makes that first build happen
    // once even when threads race for it. The empty list adds no entries of the pipeline's own.
    static const DispatchBlock block = BuildBlock({}, BlockTraits{});
    return block;
}

// The order of checks decides which error wins: with both the shader and pPipeline null, the
// caller gets INVALID_HANDLE.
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
    // Init uses the compile context without testing it, so a device that has none must be turned
    // away here.
    if (device->Compiler() == nullptr) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    Platform::Result sized = Platform::Success;
    // The size must be known before the object is made, because the core object and the platform
    // pipeline share one block.
    const size_t size = device->Gpu()->platformDevice->GetComputePipelineSize(&sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    return MakePlacedObject<ComputePipeline>(
        size, ComputePipeline::Block(), PlainExtensionTable(), pPipeline,
        [&](ComputePipeline* pipeline, void* placement) { return pipeline->Init(*pCreateInfo, placement); }, device);
}

} // namespace Gr
