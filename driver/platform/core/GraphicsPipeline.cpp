/*
 * Loads the code object, then derives the pipeline's flags from the create record, the shader
 * hashes and the metadata. InitHardwareState runs last, so the hardware layer finds those flags
 * complete.
 */
#include "core/GraphicsPipeline.h"

#include "core/Device.h"

namespace Platform {

namespace {

bool ShaderPresent(const ShaderHash& hash) { return hash.lower != 0 || hash.upper != 0; }

// Adjacency doubles lines to 4 and triangles to 6; the other classes ignore it, and an unknown
// class gives 0.
uint32_t VerticesOf(const GraphicsPipelineCreateInfo& c) {
    switch (c.topologyClass) {
    case 0: return 1;
    case 1: return c.adjacency ? 4 : 2;
    case 2: return c.adjacency ? 6 : 3;
    case 3: return 3;
    case 4: return 4;
    case 5: return c.patchControlPoints;
    default: return 0;
    }
}

} // namespace

Result GraphicsPipeline::Init(const GraphicsPipelineCreateInfo& createInfo, uint32_t internalOptions) {
    // Only the low four internal options are kept: 5 becomes 0x280.
    flags_ = (createInfo.adjacency ? Adjacency : 0) | (internalOptions & 0xFu) << OptionShift |
             (createInfo.limitOverrideEnable ? LimitOverride : 0);
    verticesPerPrimitive_ = VerticesOf(createInfo);
    viewCount_ = createInfo.viewCount < 2 ? 1 : createInfo.viewCount;
    CodeObjectReader reader(&GetDevice()->GetAllocCallbacks());
    const Result result = LoadCodeObject(createInfo.codeObject, createInfo.codeObjectSize, &reader);
    if (result != Success) {
        return result;
    }
    ExtractPipelineInfo(reader, ApiStageVs, ApiStagePs);
    const PipelineInfo& info = GetInfo();
    if (ShaderPresent(info.shaderHashes[ApiStageGs])) {
        flags_ |= HasGs;
    }
    // Tessellation counts only when both the hull and domain hashes are nonzero.
    if (ShaderPresent(info.shaderHashes[ApiStageHs]) && ShaderPresent(info.shaderHashes[ApiStageDs])) {
        flags_ |= HasTess;
    }
    uint32_t v = 0;
    // An entry that is absent or zero leaves its flag clear.
    if (reader.MetadataValue(29, &v) && v != 0) {
        flags_ |= Entry29;
    }
    if (reader.MetadataValue(30, &v) && v != 0) {
        flags_ |= Entry30;
    }
    return InitHardwareState(createInfo, &reader);
}

} // namespace Platform
