#pragma once
// The five immutable fixed-function states command buffers bind: viewport
// and raster states hold the platform's records, handed to recording at
// bind; MSAA, colour-blend and depth-stencil states hold a platform state
// object too, right behind the core object in the same block.
#include "api/PlacedObject.h"
#include "core/DynamicStateParams.h"
#include "core/StateObject.h"
#include "gr/GrStates.h"

#include <array>
#include <cstdint>

namespace Platform {
class ICmdBuffer;
}

namespace Gr {

template <uint32_t Type> class StateObject : public PlacedObject<Platform::IStateObject> {
public:
    uint32_t GetType() const override { return Type; }
    // A state has no memory requirements to bind against.
    GR_RESULT BindMemory(Object* memory, GR_UINT64 offset, GR_GPU_MEMORY memoryHandle) override;

protected:
    StateObject(Device* device, GR_OBJECT handle) : PlacedObject(device, handle) {}
};

class ViewportState final : public StateObject<GR_OBJECT_TYPE_VIEWPORT_STATE> {
public:
    ViewportState(Device* device, GR_OBJECT handle, const GR_VIEWPORT_STATE_CREATE_INFO& info);
    const Platform::ViewportParams& Viewports() const { return viewports_; }
    const Platform::ScissorRectParams& Scissors() const { return scissors_; }

private:
    Platform::ViewportParams viewports_;
    Platform::ScissorRectParams scissors_;
};

class RasterState final : public StateObject<GR_OBJECT_TYPE_RASTER_STATE> {
public:
    RasterState(Device* device, GR_OBJECT handle, const Platform::TriangleRasterStateParams& triangles,
                const Platform::DepthBiasParams& depthBias)
        : StateObject(device, handle), triangles_(triangles), depthBias_(depthBias) {}
    const Platform::TriangleRasterStateParams& Triangles() const { return triangles_; }
    const Platform::DepthBiasParams& DepthBias() const { return depthBias_; }

private:
    Platform::TriangleRasterStateParams triangles_;
    Platform::DepthBiasParams depthBias_;
};

// The sample count and, for a custom pattern, the four pixels' positions
// that binding the state sets.
struct SamplePatternRecord {
    uint32_t samples;
    uint32_t custom;
    int32_t positions[4][16][2];
};
static_assert(sizeof(SamplePatternRecord) == 520, "count, flag and the 512-byte pattern");

class MsaaState final : public StateObject<GR_OBJECT_TYPE_MSAA_STATE> {
public:
    MsaaState(Device* device, GR_OBJECT handle, const SamplePatternRecord& pattern)
        : StateObject(device, handle), pattern_(pattern) {}
    const SamplePatternRecord& Pattern() const { return pattern_; }

private:
    SamplePatternRecord pattern_;
};

class ColorBlendState final : public StateObject<GR_OBJECT_TYPE_COLOR_BLEND_STATE> {
public:
    ColorBlendState(Device* device, GR_OBJECT handle, const std::array<float, 4>& constants);
    const float (&BlendConstants() const)[4] { return constants_; }

private:
    float constants_[4];
};

// What binding a depth-stencil state sets besides the object: the stencil
// bytes of both faces {reference, read mask, write mask, 1} with the update
// mask 0xFF, and the depth bounds.
struct DepthStencilDynamics {
    Platform::StencilRefMaskParams stencil;
    float minDepthBound;
    float maxDepthBound;
};

class DepthStencilState final : public StateObject<GR_OBJECT_TYPE_DEPTH_STENCIL_STATE> {
public:
    DepthStencilState(Device* device, GR_OBJECT handle, const DepthStencilDynamics& dynamics)
        : StateObject(device, handle), dynamics_(dynamics) {}
    const DepthStencilDynamics& Dynamics() const { return dynamics_; }

private:
    DepthStencilDynamics dynamics_;
};

// The device's entries (slots 54-58, extension slot 3).
GR_RESULT CreateViewportStateEntry(GR_DEVICE device, const GR_VIEWPORT_STATE_CREATE_INFO* pCreateInfo,
                                   GR_OBJECT* pState);
GR_RESULT CreateRasterStateEntry(GR_DEVICE device, const GR_RASTER_STATE_CREATE_INFO* pCreateInfo, GR_OBJECT* pState);
GR_RESULT CreateMsaaStateEntry(GR_DEVICE device, const GR_MSAA_STATE_CREATE_INFO* pCreateInfo, GR_OBJECT* pState);
GR_RESULT CreateAdvancedMsaaStateEntry(GR_DEVICE device, const GR_ADVANCED_MSAA_STATE_CREATE_INFO* pCreateInfo,
                                       GR_OBJECT* pState);
GR_RESULT CreateColorBlendStateEntry(GR_DEVICE device, const GR_COLOR_BLEND_STATE_CREATE_INFO* pCreateInfo,
                                     GR_OBJECT* pState);
GR_RESULT CreateDepthStencilStateEntry(GR_DEVICE device, const GR_DEPTH_STENCIL_STATE_CREATE_INFO* pCreateInfo,
                                       GR_OBJECT* pState);

// Records what binding the state at the bind point sets; a null state, one
// of another kind than the bind point's, or an unknown bind point records
// nothing.
void BindStateObject(Platform::ICmdBuffer* cmdBuffer, GR_ENUM bindPoint, GR_OBJECT state);

} // namespace Gr
