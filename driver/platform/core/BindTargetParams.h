#pragma once
#include <cstdint>

namespace Platform {

class ColorTargetView;
class DepthStencilView;

inline constexpr uint32_t MaxColorTargets = 8;

// The targets draws render into; an empty slot has no view.
struct BindTargetParams {
    uint32_t colorTargetCount;
    struct {
        const ColorTargetView* view;
        uint32_t layout;
    } colorTargets[MaxColorTargets];
    struct {
        const DepthStencilView* view;
        uint32_t depthLayout;
        uint32_t stencilLayout;
    } depthTarget;
};

} // namespace Platform
