#pragma once
// What each internal pipeline slot is: which chips have it and, for the
// graphics slots, the colour target and internal flags it is made with.
// Both the library and the build step that compiles the internal shaders
// read them, so a code object is compiled for the targets it is made with.
#include "core/GraphicsPipeline.h"

#include <cstdint>

namespace GfxIp {

// The flags word of a graphics pipeline's internal create info: 1 fast-clear
// elimination, 2 fragment-mask decompression, 4 DCC decompression, 8
// fixed-function resolve.
struct GraphicsInternalCreateInfo {
    uint32_t flags;
};

// Whether a chip of the graphics level has the compute pipeline of an index:
// 27-30 above level 2, 81-82 on levels 1-4, 83-96 on level 5.
bool ChipHasComputePipeline(uint32_t gfxLevel, uint32_t index);
// Whether it has the graphics pipeline of an index: slot 9 above level 2.
bool ChipHasGraphicsPipeline(uint32_t gfxLevel, uint32_t index);

// What graphics slot k is made with, besides its code object.
void DescribeInternalGraphicsPipeline(uint32_t slot, ::Platform::GraphicsPipelineCreateInfo* info,
                                      GraphicsInternalCreateInfo* internal);

} // namespace GfxIp
