// The platform records of states and target views back in the API's form,
// as the validation layer checks and names them: the enumerant bases added
// back and booleans widened to 32 bits.
#include "api/Formats.h"
#include "api/StateConversion.h"
#include "api/StateObjects.h"
#include "api/TargetViews.h"

namespace Gr {

// Reverses ConvertColorBlendStateInfo, with the constants passed separately because the platform
// record lacks them. Not everything survives the round trip: a disabled target whose factors were
// out of range comes back with GR_BLEND_ZERO.
GR_COLOR_BLEND_STATE_CREATE_INFO ConvertColorBlendStateInfoBack(const Platform::ColorBlendStateCreateInfo& blend,
                                                                const float (&constants)[4]) {
    // Members not assigned below stay zero, so they do not reflect what the application passed.
    GR_COLOR_BLEND_STATE_CREATE_INFO info = {};
    for (uint32_t i = 0; i < 8; ++i) {
        const auto& t = blend.targets[i];
        info.target[i] = {
            t.blendEnable != 0 ? GR_TRUE : GR_FALSE, t.srcColor + GR_BLEND_ZERO, t.dstColor + GR_BLEND_ZERO,
            t.colorFunc + GR_BLEND_FUNC_ADD,         t.srcAlpha + GR_BLEND_ZERO, t.dstAlpha + GR_BLEND_ZERO,
            t.alphaFunc + GR_BLEND_FUNC_ADD};
    }
    for (int i = 0; i < 4; ++i) {
        info.blendConst[i] = constants[i];
    }
    return info;
}

// Needs both halves that ConvertDepthStencilStateInfo produced, since the references, masks and
// bounds exist only in the dynamics.
GR_DEPTH_STENCIL_STATE_CREATE_INFO
ConvertDepthStencilStateInfoBack(const Platform::DepthStencilStateCreateInfo& depthStencil,
                                 const DepthStencilDynamics& dynamics) {
    // The reference is a separate argument because the platform's face record does not hold one.
    const auto face = [](const Platform::StencilFace& f, uint8_t reference) {
        return GR_DEPTH_STENCIL_OP{f.failOp + GR_STENCIL_OP_KEEP, f.passOp + GR_STENCIL_OP_KEEP,
                                   f.depthFailOp + GR_STENCIL_OP_KEEP, f.compareFunc + GR_COMPARE_NEVER, reference};
    };
    // The bytes run front reference, read mask, write mask, 1, then the same four for the back
    // face. This order must match the initialiser in ConvertDepthStencilStateInfo.
    const uint8_t* stencil = dynamics.stencil.values;
    GR_DEPTH_STENCIL_STATE_CREATE_INFO info = {};
    info.depthEnable = depthStencil.depthEnable != 0 ? GR_TRUE : GR_FALSE;
    info.depthWriteEnable = depthStencil.depthWriteEnable != 0 ? GR_TRUE : GR_FALSE;
    info.depthFunc = depthStencil.depthFunc + GR_COMPARE_NEVER;
    info.depthBoundsEnable = depthStencil.depthBoundsEnable != 0 ? GR_TRUE : GR_FALSE;
    info.minDepth = dynamics.minDepthBound;
    info.maxDepth = dynamics.maxDepthBound;
    info.stencilEnable = depthStencil.stencilEnable != 0 ? GR_TRUE : GR_FALSE;
    // The front face's masks stand for both faces, as the API has one pair and the forward
    // conversion writes it twice.
    info.stencilReadMask = stencil[1];
    info.stencilWriteMask = stencil[2];
    info.front = face(depthStencil.front, stencil[0]);
    // Index 4 is the back reference, the first byte of the second group of four.
    info.back = face(depthStencil.back, stencil[4]);
    return info;
}

// The caller supplies the image handle. The single platform format is split into the API's channel
// and numeric parts by two separate lookups, while the mip level and slice range carry over
// unchanged.
GR_COLOR_TARGET_VIEW_CREATE_INFO ConvertColorTargetViewInfoBack(const Platform::ColorTargetViewInfo& view,
                                                                GR_IMAGE image) {
    GR_COLOR_TARGET_VIEW_CREATE_INFO info = {};
    info.image = image;
    info.format.channelFormat = ChannelFormatOf(view.format);
    info.format.numericFormat = NumericFormatOf(view.format);
    info.mipLevel = view.mipLevel;
    info.baseArraySlice = view.baseSlice;
    info.arraySize = view.sliceCount;
    return info;
}

} // namespace Gr
