/*
 * Records the graphics state, temporary target views and barriers that the blit manager's draws
 * are built from. A draw into a view runs in a fixed sequence: a guard notes the allocator
 * position, the view is created in linear-allocator memory, bound as the target, drawn over with
 * three vertices and unbound, and the guard then rewinds the allocator. Failures are not returned
 * as codes. They go into the command buffer's recorded status, and a null pipeline or view tells
 * the caller to skip the work.
 */
#include "gfxip/BlitDraw.h"

#include "core/Device.h"
#include "gfxip/BlitManager.h"
#include "gfxip/GfxIpDevice.h"

#include <cfloat>

namespace GfxIp {

using ::Platform::BarrierInfo;
using ::Platform::BarrierTransition;

namespace {

// Barriers the driver issues itself carry reason codes from 0x80000000.
constexpr uint32_t ReasonColorTargetToShader = 0x80000000;
constexpr uint32_t ReasonShaderToColorTarget = 0x80000001;
constexpr uint32_t CacheShader = 2;
constexpr uint32_t CacheColorTarget = 8;

// Sets just the cache masks of the transition and leaves its other fields at their defaults. The
// barrier points at the local transition and at this function's own copy of pipePoint, so both
// pointers are valid only until this function returns.
void GlobalBarrier(BlitCmdBuffer* cmdBuffer, uint32_t waitPoint, uint32_t pipePoint, uint32_t from, uint32_t to,
                   uint32_t reason) {
    BarrierTransition transition = {};
    transition.srcCacheMask = from;
    transition.dstCacheMask = to;
    BarrierInfo barrier = {};
    barrier.waitPoint = waitPoint;
    barrier.pipePointWaitCount = 1;
    barrier.pipePoints = &pipePoint;
    barrier.transitionCount = 1;
    barrier.transitions = &transition;
    barrier.reason = reason;
    cmdBuffer->CmdBarrier(barrier);
}

} // namespace

// count is used as given, both for the loop and for the recorded state, so the caller has to keep
// it within the limit of two and supply that many rectangles.
void SetViewports(BlitGraphicsCmdBuffer* graphics, uint32_t count, const DrawRect* rects) {
    ::Platform::ViewportParams viewports = {};
    viewports.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        const DrawRect& r = rects[i];
        // A rectangle at (16, 8) of 64 by 32 becomes origin 16.0, 8.0 and size 64.0 by 32.0, with
        // depth running from 0.0 to 1.0.
        viewports.viewports[i] = {static_cast<float>(r.x),
                                  static_cast<float>(r.y),
                                  static_cast<float>(r.width),
                                  static_cast<float>(r.height),
                                  0.0f,
                                  1.0f,
                                  0};
    }
    // Discard ratios 1.0; the clip ratios as wide as a float goes.
    viewports.tail[0] = 1.0f;
    viewports.tail[1] = 1.0f;
    viewports.tail[2] = FLT_MAX;
    viewports.tail[3] = FLT_MAX;
    graphics->CmdSetViewports(viewports);
}

void SetScissors(BlitGraphicsCmdBuffer* graphics, uint32_t count, const DrawRect* rects) {
    ::Platform::ScissorRectParams scissors = {};
    scissors.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        const DrawRect& r = rects[i];
        // The scissor takes signed extents, so a width or height above 2147483647 would turn
        // negative in the cast.
        scissors.scissors[i] = {r.x, r.y, static_cast<int32_t>(r.width), static_cast<int32_t>(r.height)};
    }
    graphics->CmdSetScissorRects(scissors);
}

// The view arrives untyped and is cast without a check, so it has to be a colour target view such
// as PlaceColorView returns. No depth target is filled in, which leaves that part of the binding
// at its default.
void BindColorTarget(BlitGraphicsCmdBuffer* graphics, const void* view, ImageLayout layout) {
    ::Platform::BindTargetParams targets = {};
    targets.colorTargetCount = 1;
    targets.colorTargets[0] = {static_cast<const ::Platform::ColorTargetView*>(view), layout};
    graphics->CmdBindTargets(targets);
}

// Depth and stencil take separate layouts here, though DrawIntoDepthView passes one layout for
// both. The colour target count stays at its default.
void BindDepthTarget(BlitGraphicsCmdBuffer* graphics, const void* view, ImageLayout depthLayout,
                     ImageLayout stencilLayout) {
    ::Platform::BindTargetParams targets = {};
    targets.depthTarget = {static_cast<const ::Platform::DepthStencilView*>(view), depthLayout, stencilLayout};
    graphics->CmdBindTargets(targets);
}

void UnbindTargets(BlitGraphicsCmdBuffer* graphics) { graphics->CmdBindTargets(::Platform::BindTargetParams{}); }

// Makes colour target writes (cache mask 8) visible to shader reads (mask 2).
// ShaderToColorTargetBarrier swaps the two masks and has its own wait point, pipe point and reason
// code.
void ColorTargetToShaderBarrier(BlitCmdBuffer* cmdBuffer) {
    GlobalBarrier(cmdBuffer, 1, 7, CacheColorTarget, CacheShader, ReasonColorTargetToShader);
}

void ShaderToColorTargetBarrier(BlitCmdBuffer* cmdBuffer) {
    GlobalBarrier(cmdBuffer, 3, 5, CacheShader, CacheColorTarget, ReasonShaderToColorTarget);
}

// The bits in items choose the optional state: blend, stencil masks, triangle raster and user
// data. Depth bias, input assembly and point-line raster state are set on every call, whatever the
// bits say.
void BlitManager::BindDrawState(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics, uint32_t items) const {
    if ((items & DrawBlend) != 0) {
        graphics->CmdBindColorBlendState(blendState_);
    }
    graphics->CmdSetDepthBiasState({0.0f, 0.0f, 0.0f});
    graphics->CmdSetInputAssemblyState({5, 0, false});
    graphics->CmdSetPointLineRasterState({1.0f, 1.0f, 0.0f, 0.0f});
    if ((items & DrawStencilMasks) != 0) {
        graphics->CmdSetStencilRefMasks({{0xFF, 0xFF, 0xFF, 1, 0xFF, 0xFF, 0xFF, 1}, 0xFF});
    }
    if ((items & DrawTriangleRaster) != 0) {
        graphics->CmdSetTriangleRasterState({2, 1, 0, 0, 0});
    }
    if ((items & DrawUserData) != 0) {
        // User data is raw 32-bit words, so the float goes in as its bit pattern: 1.0f becomes
        // 0x3F800000. The second word is a plain zero.
        const uint32_t entries[2] = {FloatBits(1.0f), 0};
        cmdBuffer->CmdSetUserData(BindPointGraphics, 0, 2, entries);
    }
}

// An index past the table and an empty table slot end the same way: the recording is marked
// unavailable and null comes back, so the caller must test the result before binding it.
const InternalPipeline* BlitManager::DrawPipeline(BlitCmdBuffer* cmdBuffer, uint32_t index) const {
    const InternalPipeline* pipeline = index < GraphicsPipelineCount ? graphicsPipelines_[index] : nullptr;
    if (pipeline == nullptr) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
    }
    return pipeline;
}

const InternalPipeline* BlitManager::ColorPipeline(BlitCmdBuffer* cmdBuffer, uint32_t family, uint32_t slot,
                                                   const ::Platform::SwizzledFormat& format) const {
    const InternalPipeline* pipeline = GetColorPipeline(family, slot, format);
    if (pipeline == nullptr) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
    }
    return pipeline;
}

namespace {

// Takes the memory first and then lets create build the view in it. A null return means the reason
// is already in the recorded status. The memory is not released here, even when create fails; that
// is left to the rewind guard of the calling draw.
void* PlaceView(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics, size_t size, auto&& create) {
    ::Platform::VirtualLinearAllocator* allocator = graphics->LinearAllocator();
    // A missing allocator gives null just as a failed allocation does, so with a nonzero size both
    // are reported as out of memory.
    void* memory = allocator != nullptr && size != 0 ? allocator->Allocate(size, 8) : nullptr;
    if (memory == nullptr) {
        // An empty size: the hardware layer has no view class to place.
        cmdBuffer->SetRecordedStatus(size == 0 ? ::Platform::ErrorUnavailable : ::Platform::ErrorOutOfMemory);
        return nullptr;
    }
    void* view = nullptr;
    const ::Platform::Result result = create(memory, &view);
    if (result != ::Platform::Success || view == nullptr) {
        // A create call that reports success but leaves the view null has no error of its own to
        // pass on, so it is recorded as unavailable.
        cmdBuffer->SetRecordedStatus(result != ::Platform::Success ? result : ::Platform::ErrorUnavailable);
        return nullptr;
    }
    return view;
}

} // namespace

void* BlitManager::PlaceColorView(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics,
                                  const ColorTargetViewCreateInfo& info, uint32_t internalFlags) const {
    const ColorTargetViewInternalInfo internal = {internalFlags};
    return PlaceView(cmdBuffer, graphics, device_->GetColorTargetViewSize(nullptr), [&](void* memory, void** view) {
        return device_->CreateColorTargetView(&info, &internal, memory, view);
    });
}

void* BlitManager::PlaceDepthStencilView(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics,
                                         const DepthStencilViewCreateInfo& info,
                                         const DepthStencilViewInternalInfo& internal) const {
    return PlaceView(cmdBuffer, graphics, device_->GetDepthStencilViewSize(nullptr), [&](void* memory, void** view) {
        return device_->CreateDepthStencilView(&info, &internal, memory, view);
    });
}

void BlitManager::DrawIntoColorView(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics,
                                    const ColorTargetViewCreateInfo& info, uint32_t internalFlags,
                                    ImageLayout layout) const {
    // The guard is made before the view is placed, so its destructor runs on the failure path too
    // and takes back whatever PlaceColorView allocated.
    LinearAllocatorRewindGuard rewind(graphics->LinearAllocator());
    const void* target = PlaceColorView(cmdBuffer, graphics, info, internalFlags);
    if (target != nullptr) {
        BindColorTarget(graphics, target, layout);
        DrawRectangle(graphics);
        // Unbinding comes before the guard rewinds at the end of the function, so the bound state
        // no longer refers to the view when its memory becomes free for reuse.
        UnbindTargets(graphics);
    }
}

void BlitManager::DrawIntoDepthView(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics,
                                    const DepthStencilViewCreateInfo& info,
                                    const DepthStencilViewInternalInfo& internal, ImageLayout layout) const {
    LinearAllocatorRewindGuard rewind(graphics->LinearAllocator());
    const void* target = PlaceDepthStencilView(cmdBuffer, graphics, info, internal);
    if (target != nullptr) {
        BindDepthTarget(graphics, target, layout, layout);
        DrawRectangle(graphics);
        UnbindTargets(graphics);
    }
}

// Saves the compute pipeline and user data before binding over them. The matching restore is not
// done here, so the caller has to issue it after its last dispatch. The pipeline must not be null,
// as it is used without a check.
void BlitManager::BeginDispatches(BlitCmdBuffer* cmdBuffer, const InternalPipeline* pipeline,
                                  uint32_t groupSize[3]) const {
    cmdBuffer->CmdSaveComputeState(SaveComputePipelineAndUserData);
    cmdBuffer->CmdBindPipeline(BindPointCompute, pipeline);
    groupSize[0] = groupSize[1] = groupSize[2] = 1;
    pipeline->ThreadsPerGroup(&groupSize[0], &groupSize[1], &groupSize[2]);
}

} // namespace GfxIp
