#pragma once
// What the blit manager's draws share: viewports and scissors over the area
// written, the three-vertex draw, the driver's own barriers and the rewind
// of the linear allocator that held a draw's temporary views.
#include "core/BarrierInfo.h"
#include "core/VirtualLinearAllocator.h"
#include "gfxip/BlitCmdBuffer.h"
#include "gfxip/BlitGraphicsCmdBuffer.h"
#include "gfxip/BlitImage.h"

#include <cstdint>

namespace GfxIp {

struct DrawRect {
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
};

// One viewport (depth 0-1) or one scissor per rectangle, at most two.
void SetViewports(BlitGraphicsCmdBuffer* graphics, uint32_t count, const DrawRect* rects);
void SetScissors(BlitGraphicsCmdBuffer* graphics, uint32_t count, const DrawRect* rects);
inline void SetViewportAndScissor(BlitGraphicsCmdBuffer* graphics, const DrawRect& rect) {
    SetViewports(graphics, 1, &rect);
    SetScissors(graphics, 1, &rect);
}
inline void DrawRectangle(BlitGraphicsCmdBuffer* graphics, uint32_t instances = 1) {
    graphics->CmdDraw(0, 3, 0, instances);
}
void BindColorTarget(BlitGraphicsCmdBuffer* graphics, const void* view, ImageLayout layout);
void BindDepthTarget(BlitGraphicsCmdBuffer* graphics, const void* view, ImageLayout depthLayout,
                     ImageLayout stencilLayout);
void UnbindTargets(BlitGraphicsCmdBuffer* graphics);

// The driver's own barriers around shader work on targets.
void ColorTargetToShaderBarrier(BlitCmdBuffer* cmdBuffer);
void ShaderToColorTargetBarrier(BlitCmdBuffer* cmdBuffer);

inline uint32_t FloatBits(float value) {
    uint32_t bits;
    static_assert(sizeof bits == sizeof value);
    __builtin_memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Returns the linear allocator to where it was when the guard was made.
class LinearAllocatorRewindGuard {
public:
    explicit LinearAllocatorRewindGuard(::Platform::VirtualLinearAllocator* allocator)
        : allocator_(allocator), saved_(allocator != nullptr ? allocator->Current() : nullptr) {}
    ~LinearAllocatorRewindGuard() {
        if (allocator_ != nullptr && allocator_->Current() != saved_) {
            allocator_->Rewind(saved_);
        }
    }
    LinearAllocatorRewindGuard(const LinearAllocatorRewindGuard&) = delete;
    LinearAllocatorRewindGuard& operator=(const LinearAllocatorRewindGuard&) = delete;

private:
    ::Platform::VirtualLinearAllocator* allocator_;
    void* saved_;
};

} // namespace GfxIp
