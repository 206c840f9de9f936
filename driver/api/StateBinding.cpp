// Binding a state object while recording: what each bind point records.
#include "api/StateObjects.h"

#include "core/ICmdBuffer.h"

namespace Gr {

namespace {

// The standard multisample positions of one pixel, in sixteenths of a
// pixel, for 2, 4, 8 and 16 samples.
constexpr int32_t kPositions2[2][2] = {{4, 4}, {-4, -4}};
// Offsets count from the pixel centre: the first entry, (-2, -6), lies 0.125 pixel left of it and
// 0.375 pixel from it vertically.
constexpr int32_t kPositions4[4][2] = {{-2, -6}, {6, -2}, {-6, 2}, {2, 6}};
constexpr int32_t kPositions8[8][2] = {{1, -3}, {-1, 3}, {5, 1}, {-3, -5}, {-5, 5}, {-7, -1}, {3, 7}, {7, -7}};
// The coordinates span -8 to 7, so (-8, 0) lies exactly on the pixel's edge, half a pixel from the
// centre.
constexpr int32_t kPositions16[16][2] = {{1, 1},  {-1, -3}, {-3, 2},  {4, -1}, {-5, -2}, {2, 5},  {5, 3}, {3, -5},
                                         {-2, 6}, {0, -7},  {-4, -6}, {-6, 4}, {-8, 0},  {7, -4}, {6, 7}, {-7, -8}};

// Gives each pixel of the quad the same N positions. Slots from N upward are not written, so the
// caller must clear the pattern first; with N = 4, slots 4 to 15 keep their zeros.
template <size_t N> void Repeat(const int32_t (&positions)[N][2], Platform::MsaaQuadSamplePattern* pattern) {
    for (auto& pixel : pattern->positions) {
        for (size_t s = 0; s < N; ++s) {
            pixel[s][0] = positions[s][0];
            pixel[s][1] = positions[s][1];
        }
    }
}

// Expands the compact record into positions for four pixels. A custom pattern takes precedence and
// is copied in full, whatever the sample count; otherwise the count selects a standard table.
Platform::MsaaQuadSamplePattern QuadPattern(const SamplePatternRecord& record) {
    Platform::MsaaQuadSamplePattern pattern = {};
    if (record.custom != 0) {
        // The loops below rely on four pixels, sixteen samples and two coordinates on both sides;
        // a change in the size of either array stops the build here.
        static_assert(sizeof pattern.positions == sizeof record.positions, "four pixels of sixteen samples");
        for (int p = 0; p < 4; ++p) {
            for (int s = 0; s < 16; ++s) {
                pattern.positions[p][s][0] = record.positions[p][s][0];
                pattern.positions[p][s][1] = record.positions[p][s][1];
            }
        }
        return pattern;
    }
    switch (record.samples) {
    case 2: Repeat(kPositions2, &pattern); break;
    case 4: Repeat(kPositions4, &pattern); break;
    case 8: Repeat(kPositions8, &pattern); break;
    case 16: Repeat(kPositions16, &pattern); break;
    // A count of 1, which the MSAA checks admit, lands here and keeps all positions at zero, the
    // pixel centre.
    default: break;
    }
    return pattern;
}

} // namespace

// Records a state only when the bind point and the object's type agree. A null object or a
// mismatched pair records nothing and reports nothing.
void BindStateObject(Platform::ICmdBuffer* cmdBuffer, GR_ENUM bindPoint, GR_OBJECT state) {
    Object* object = ObjectOf(state);
    if (object == nullptr) {
        return;
    }
    const uint32_t type = object->GetType();
    // The type comparison is what makes the static_cast valid, as the cast itself checks nothing.
    // The other branches follow the same rule.
    if (bindPoint == GR_STATE_BIND_VIEWPORT && type == GR_OBJECT_TYPE_VIEWPORT_STATE) {
        const auto* viewport = static_cast<const ViewportState*>(object);
        cmdBuffer->CmdSetViewports(viewport->Viewports());
        // Scissors are recorded even when the application left them disabled, because
        // ConvertScissorInfo derives a rectangle from each viewport in that case.
        cmdBuffer->CmdSetScissorRects(viewport->Scissors());
    } else if (bindPoint == GR_STATE_BIND_RASTER && type == GR_OBJECT_TYPE_RASTER_STATE) {
        const auto* raster = static_cast<const RasterState*>(object);
        // Raster state is recorded as two sets of parameters, with no platform object to bind.
        cmdBuffer->CmdSetTriangleRasterState(raster->Triangles());
        cmdBuffer->CmdSetDepthBiasState(raster->DepthBias());
    } else if (bindPoint == GR_STATE_BIND_DEPTH_STENCIL && type == GR_OBJECT_TYPE_DEPTH_STENCIL_STATE) {
        const auto* depthStencil = static_cast<const DepthStencilState*>(object);
        const DepthStencilDynamics& dynamics = depthStencil->Dynamics();
        cmdBuffer->CmdBindDepthStencilState(depthStencil->PlatformObject());
        // Bounds, stencil references and masks are not part of the bound platform object, so they
        // must be recorded beside it. The bounds are set even if the bounds test is off, since its
        // enable belongs to the object.
        cmdBuffer->CmdSetDepthBounds(dynamics.minDepthBound, dynamics.maxDepthBound);
        cmdBuffer->CmdSetStencilRefMasks(dynamics.stencil);
    } else if (bindPoint == GR_STATE_BIND_COLOR_BLEND && type == GR_OBJECT_TYPE_COLOR_BLEND_STATE) {
        const auto* blend = static_cast<const ColorBlendState*>(object);
        cmdBuffer->CmdBindColorBlendState(blend->PlatformObject());
        cmdBuffer->CmdSetBlendConst(blend->BlendConstants());
    } else if (bindPoint == GR_STATE_BIND_MSAA && type == GR_OBJECT_TYPE_MSAA_STATE) {
        const auto* msaa = static_cast<const MsaaState*>(object);
        cmdBuffer->CmdBindMsaaState(msaa->PlatformObject());
        // The quad pattern is expanded anew at each bind. For advanced MSAA state the count passed
        // here is the coverage sample count.
        cmdBuffer->CmdSetMsaaQuadSamplePattern(msaa->Pattern().samples, QuadPattern(msaa->Pattern()));
    }
}

} // namespace Gr
