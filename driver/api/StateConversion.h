#pragma once
// The checks of the state objects' create records, with their messages, and
// their translation into the platform's records and numbering. Each check
// reports through the device's message filter and answers 0x11008 on the
// first failure.
#include "core/DynamicStateParams.h"
#include "core/StateObject.h"
#include "gr/GrStates.h"

namespace Gr {

class Device;
struct DepthStencilDynamics;
struct SamplePatternRecord;

GR_RESULT ValidateViewportStateInfo(Device* device, const GR_VIEWPORT_STATE_CREATE_INFO& info);
// The viewports with their origin flag, and the scissors derived from them
// (cut by the application's when scissors are enabled).
void ConvertViewportInfo(const GR_VIEWPORT_STATE_CREATE_INFO& info, Platform::ViewportParams* viewports);
void ConvertScissorInfo(const GR_VIEWPORT_STATE_CREATE_INFO& info, Platform::ScissorRectParams* scissors);

GR_RESULT ConvertRasterStateInfo(Device* device, const GR_RASTER_STATE_CREATE_INFO& info,
                                 Platform::TriangleRasterStateParams* triangles, Platform::DepthBiasParams* depthBias);

GR_RESULT ConvertMsaaInfo(Device* device, const GR_MSAA_STATE_CREATE_INFO& info, Platform::MsaaStateCreateInfo* msaa,
                          SamplePatternRecord* pattern);
GR_RESULT ConvertAdvancedMsaaInfo(Device* device, const GR_ADVANCED_MSAA_STATE_CREATE_INFO& info,
                                  Platform::MsaaStateCreateInfo* msaa, SamplePatternRecord* pattern);

GR_RESULT ConvertColorBlendStateInfo(Device* device, const GR_COLOR_BLEND_STATE_CREATE_INFO& info,
                                     Platform::ColorBlendStateCreateInfo* blend);

GR_RESULT ConvertDepthStencilStateInfo(Device* device, const GR_DEPTH_STENCIL_STATE_CREATE_INFO& info,
                                       Platform::DepthStencilStateCreateInfo* depthStencil,
                                       DepthStencilDynamics* dynamics);

// The records above back in the API's form, for the validation layer's
// checks and messages.
GR_COLOR_BLEND_STATE_CREATE_INFO ConvertColorBlendStateInfoBack(const Platform::ColorBlendStateCreateInfo& blend,
                                                                const float (&constants)[4]);
GR_DEPTH_STENCIL_STATE_CREATE_INFO
ConvertDepthStencilStateInfoBack(const Platform::DepthStencilStateCreateInfo& depthStencil,
                                 const DepthStencilDynamics& dynamics);

} // namespace Gr
