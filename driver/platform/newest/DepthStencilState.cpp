/*
 * Translates depth and stencil settings into two ready-made register packets and a set of flags.
 * The constructor does this in one pass: it works out which tests and writes take effect, derives
 * the flags from them, then packs both control registers into image_. Nothing changes the object
 * after that.
 */
#include "newest/DepthStencilState.h"

#include "newest/Packets.h"

namespace Ardo4 {

namespace {

// Platform stencil operation -> hardware code; an unknown one keeps.
uint32_t StencilOpCode(uint32_t op) {
    static constexpr uint32_t kCodes[8] = {0, 1, 3, 5, 6, 7, 8, 9};
    return op < 8 ? kCodes[op] : 0;
}

// Compare functions whose result orders the fragments it passes.
bool IsOrderedCompare(uint32_t func) { return func == 1 || func == 2 || func == 3 || func == 4 || func == 6; }

} // namespace

DepthStencilState::DepthStencilState(const GfxIp::DepthStencilStateCreateInfo& c) {
    const bool depth = c.depthEnable != 0;
    const bool stencil = c.stencilEnable != 0;
    const GfxIp::StencilFace& front = c.front;
    const GfxIp::StencilFace& back = c.back;
    // A function of 0 counts as no depth write even with writes enabled, while the control
    // register below takes the write enable as given.
    const bool depthWrites = depth && c.depthWriteEnable != 0 && c.depthFunc != 0;
    const bool stencilWrites = stencil && (front.failOp | front.passOp | front.depthFailOp | back.failOp | back.passOp |
                                           back.depthFailOp) != 0;
    flags_ = (depth ? DepthTest : 0) | (stencil ? StencilTest : 0) | (depthWrites ? DepthWrites : 0) |
             (stencilWrites ? StencilWrites : 0);
    // With no depth writes in effect the flag is set whatever the function: function 7 leaves it
    // clear when writes are on and set when they are off.
    if (!(depth && depthWrites && !IsOrderedCompare(c.depthFunc))) {
        flags_ |= DepthCompareOrdered;
    }
    if (!(stencil && stencilWrites && (!IsOrderedCompare(front.compareFunc) || !IsOrderedCompare(back.compareFunc)))) {
        flags_ |= StencilCompareOrdered;
    }
    if (depth && c.depthFunc != 5 && c.depthFunc != 7) {
        flags_ |= DepthEarlyReject;
    }

    // Depth test and writes with function 3 and the other inputs zero give 2 + 4 + 0x30 + 0x80 =
    // 0xB6.
    const uint32_t depthControl = (stencil ? 1u : 0u) | (depth ? 2u : 0u) | (c.depthWriteEnable != 0 ? 4u : 0u) |
                                  (c.depthBoundsEnable != 0 ? 8u : 0u) | (c.depthFunc & 7u) << 4 | 1u << 7 |
                                  (front.compareFunc & 7u) << 8 | (back.compareFunc & 7u) << 20;
    // Six 4-bit fields, front face first: a front pass operation of 2 becomes code 3 and lands as
    // 0x30.
    const uint32_t stencilControl = StencilOpCode(front.failOp) | StencilOpCode(front.passOp) << 4 |
                                    StencilOpCode(front.depthFailOp) << 8 | StencilOpCode(back.failOp) << 12 |
                                    StencilOpCode(back.passOp) << 16 | StencilOpCode(back.depthFailOp) << 20;
    image_[0] = ::Platform::Type3Header(OpSetContextReg, 2);
    image_[1] = 0x200;
    image_[2] = depthControl;
    image_[3] = ::Platform::Type3Header(OpSetContextReg, 2);
    image_[4] = 0x10B;
    image_[5] = stencilControl;
}

} // namespace Ardo4
