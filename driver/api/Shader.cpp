/*
 * Creates shader objects, each in one memory block: the core Shader sits in front and the compile
 * bridge's IL shader object directly behind it. CreateShaderEntry asks the device's compiler for
 * the size of the bridge object, checks the create record, allocates the block, constructs the
 * Shader and then lets the compiler build into the remaining space. The IL pointer kept in the
 * Shader is what the destructor uses to end the bridge object. A handle reaches the application
 * only after each of these steps has succeeded.
 */
#include "api/Shader.h"

#include "api/Device.h"
#include "api/Messages.h"
#include "api/ObjectInfo.h"
#include "api/PlacedObject.h"
#include "api/ResultCodes.h"
#include "api/bridge/BridgeResults.h"
#include "api/bridge/CompileContext.h"
#include "api/bridge/IlShader.h"

#include <new>

namespace Gr {

// The bridge object lies inside this shader's own block, so it is ended through its Destroy and
// never deleted as a separate allocation. A shader whose creation left the slot null skips this.
Shader::~Shader() {
    if (il_ != nullptr) {
        il_->Destroy();
        il_ = nullptr;
    }
}

Object* Shader::GetDevice() const { return AsObject(device_); }

GR_RESULT Shader::GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) {
    if (infoIndex == InfoIndex::MemoryRequirements) {
        return ReportInfoUnavailable(device_, this, infoIndex);
    }
    return GetCommonObjectInfo(device_, this, infoIndex, pDataSize, pData);
}

// Runs the destructor in place and releases no memory here, so no member may be touched after the
// first statement.
GR_RESULT Shader::Destroy(uint32_t* keepAllocation) {
    this->~Shader();
    if (keepAllocation != nullptr) {
        *keepAllocation = 0;
    }
    return GR_RESULT_SUCCESS;
}

// Built once, on the first call; every shader is allocated with a reference to this same block.
const DispatchBlock& Shader::Block() {
    static const DispatchBlock block = BuildBlock({}, BlockTraits{});
    return block;
}

GR_RESULT CreateShaderEntry(GR_DEVICE deviceHandle, const GR_SHADER_CREATE_INFO* pCreateInfo, GR_SHADER* pShader) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (pCreateInfo == nullptr || pShader == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    CompileContext* context = device->Compiler();
    if (context == nullptr) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    IlShaderCreateInfo info{};
    info.flags = pCreateInfo->flags & 1u;
    info.code = pCreateInfo->pCode;
    info.codeSize = pCreateInfo->codeSize;
    info.hints[2] = 0xFFFFFFFFu;
    info.hints[3] = 0xFFFFFFFFu;
    info.values[1] = 8;
    info.values[2] = 0xFFFFFFFFu;
    Platform::Result sized = Platform::Success;
    const size_t size = context->GetShaderObjectSize(info, &sized);
    // The sizing result is held back until the record checks are done, so a null code pointer, a
    // zero size or a stray flag answers with its own code and message even if sizing failed too.
    GR_RESULT result = ConvertPlatformResult(sized);
    if (pCreateInfo->pCode == nullptr) {
        GR_REPORT_FOR_DEVICE(device, deviceHandle, 10, "The %s pointer is NULL in %s.", "pCreateInfo->pCode",
                             "grCreateShader");
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (pCreateInfo->codeSize == 0) {
        GR_REPORT_FOR_DEVICE(device, deviceHandle, 113, "Zero size shader code is specified.");
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    // Only bit 0 is accepted, and the message shows just the stray bits: flags of 0x5 are reported
    // as 0x4.
    if ((pCreateInfo->flags & ~1u) != 0) {
        GR_REPORT_FOR_DEVICE(device, deviceHandle, 41, "Invalid flags (0x%x) are specified in %s.",
                             pCreateInfo->flags & ~1u, "grCreateShader");
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    void* block = AllocApiObject(CoreShare<Shader>() + size, &Shader::Block(), &PlainExtensionTable());
    if (block == nullptr) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    const GR_OBJECT handle = HandleOfPlacement(block);
    auto* shader = new (ObjectPlacement(block)) Shader(device, handle);
    // The Shader has to be constructed first because the compiler is handed the address of its il_
    // member. The bridge object starts CoreShare<Shader>() bytes into the placement, matching the
    // sum allocated above.
    const Platform::Result created = context->CreateShaderObject(
        info, static_cast<unsigned char*>(ObjectPlacement(block)) + CoreShare<Shader>(), shader->IlSlot());
    if (created != Platform::Success) {
        // The destructor reads il_ from inside the block, so it must run before the block is
        // freed. *pShader stays unwritten on this path.
        shader->~Shader();
        FreeApiObject(handle);
        switch (created) {
        case Platform::ErrorOutOfMemory:
            GR_REPORT_FOR_DEVICE(device, deviceHandle, 3, "Out of system memory in %s.", "grCreateShader");
            return GR_RESULT_ERROR_OUT_OF_MEMORY;
        case BridgeFlagsDoNotFit:
            // The whole flags value can be printed here, since stray bits were refused earlier and
            // only 0 or 1 can remain.
            GR_REPORT_FOR_DEVICE(device, deviceHandle, 41, "Invalid flags (0x%x) are specified in %s.",
                                 pCreateInfo->flags, "grCreateShader");
            return GR_RESULT_ERROR_INVALID_FLAGS;
        case BridgeThreadGroupTooBig:
            GR_REPORT_FOR_DEVICE(device, deviceHandle, 91, "Compute Shader: threadgroup is too big.");
            return GR_RESULT_ERROR_BAD_SHADER_CODE;
        case -19:
            GR_REPORT_FOR_DEVICE(device, deviceHandle, 114, "Shader version not supported.");
            return GR_RESULT_ERROR_UNSUPPORTED_SHADER_IL_VERSION;
        // Answers the same code as an oversized thread group; only the message tells the two
        // apart.
        case BridgeCompileFailed:
            GR_REPORT_FOR_DEVICE(device, deviceHandle, 115, "Bad shader code.");
            return GR_RESULT_ERROR_BAD_SHADER_CODE;
        default: return GR_RESULT_ERROR_UNKNOWN;
        }
    }
    *pShader = handle;
    return GR_RESULT_SUCCESS;
}

} // namespace Gr
