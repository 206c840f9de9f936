#pragma once
#include <cstdint>

namespace Platform {

class IGpuEvent;
class IImage;

struct SubresRange {
    uint32_t aspect;
    uint32_t baseMipLevel;
    uint32_t mipLevelCount;
    uint32_t baseArraySlice;
    uint32_t arraySize;
};

// One cache flush or layout change; memory transitions carry no image. Images
// and events are named through their interface, as the layer handing the
// barrier down has them; the hardware layers read their own through Image::Of
// and GpuEvent::Of.
struct BarrierTransition {
    uint32_t srcCacheMask;
    uint32_t dstCacheMask;
    const IImage* image;
    SubresRange range;
    uint32_t oldLayout;
    uint32_t newLayout;
};

// What a barrier waits for before the work behind it starts: pipeline
// points, GPU events and targets whose rendering must complete; then the
// transitions it applies. Flags bit 0 makes it the release half of a split
// barrier, bit 1 the acquire half. Reason 1 is an application barrier, 0 one the
// driver adds itself.
struct BarrierInfo {
    uint32_t flags;
    uint32_t waitPoint;
    uint32_t pipePointWaitCount;
    const uint32_t* pipePoints;
    uint32_t gpuEventWaitCount;
    const IGpuEvent* const* gpuEvents;
    uint32_t targetWaitCount;
    const IImage* const* targets;
    uint32_t transitionCount;
    const BarrierTransition* transitions;
    // A split barrier's event: the release half sets it, the acquire half
    // waits on it.
    const IGpuEvent* splitEvent;
    uint32_t reason;
};

} // namespace Platform
