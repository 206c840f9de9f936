#include "api/StateObjects.h"

#include "api/Device.h"
#include "api/Messages.h"
#include "api/PhysicalGpu.h"
#include "api/StateConversion.h"
#include "core/Device.h"

namespace Gr {

namespace {

GR_RESULT StatePointerNull(Device* device) {
    GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 10, "The %s pointer is NULL in %s.", "pCreateInfo",
                         "grCreateViewportState");
    return GR_RESULT_ERROR_INVALID_POINTER;
}

template <typename T> const DispatchBlock& StateBlock() {
    static const DispatchBlock block = BuildBlock({}, BlockTraits{});
    return block;
}

// A state without a platform object: one block of header and core object.
template <typename T, typename... Args> GR_RESULT MakeRecordState(Device* device, GR_OBJECT* pState, Args&&... args) {
    return MakePlacedObject<T>(
        0, StateBlock<T>(), PlainExtensionTable(), pState, [](T*, void*) { return GR_RESULT_SUCCESS; }, device,
        std::forward<Args>(args)...);
}

// A state over a platform state object made from `info` behind the core
// object; the size query's and the creation's failures are the entry's.
template <typename T, typename Info, typename... Args>
GR_RESULT MakePlatformState(Device* device, const Info& info,
                            size_t (Platform::IDevice::*sizeOf)(const Info&, Platform::Result*) const,
                            Platform::Result (Platform::IDevice::*create)(const Info&, void*, Platform::IStateObject**),
                            GR_OBJECT* pState, Args&&... args) {
    Platform::IDevice* platform = device->Gpu()->platformDevice;
    Platform::Result sized = Platform::Success;
    const size_t size = (platform->*sizeOf)(info, &sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    return MakePlacedObject<T>(
        size, StateBlock<T>(), PlainExtensionTable(), pState,
        [&](T* state, void* placement) {
            const Platform::Result made = (platform->*create)(info, placement, state->PlatformSlot());
            return PlacedResult(made, state->PlatformSlot());
        },
        device, std::forward<Args>(args)...);
}

} // namespace

template <uint32_t Type> GR_RESULT StateObject<Type>::BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) {
    GR_REPORT_FOR_DEVICE(device_, handle_, 143, "Cannot bind memory to object with zero memory requirements.");
    return GR_RESULT_ERROR_UNAVAILABLE;
}

template class StateObject<GR_OBJECT_TYPE_VIEWPORT_STATE>;
template class StateObject<GR_OBJECT_TYPE_RASTER_STATE>;
template class StateObject<GR_OBJECT_TYPE_MSAA_STATE>;
template class StateObject<GR_OBJECT_TYPE_COLOR_BLEND_STATE>;
template class StateObject<GR_OBJECT_TYPE_DEPTH_STENCIL_STATE>;

ViewportState::ViewportState(Device* device, GR_OBJECT handle, const GR_VIEWPORT_STATE_CREATE_INFO& info)
    : StateObject(device, handle) {
    ConvertViewportInfo(info, &viewports_);
    ConvertScissorInfo(info, &scissors_);
}

ColorBlendState::ColorBlendState(Device* device, GR_OBJECT handle, const float (&constants)[4])
    : StateObject(device, handle) {
    for (int i = 0; i < 4; ++i) {
        constants_[i] = constants[i];
    }
}

GR_RESULT CreateViewportStateEntry(GR_DEVICE deviceHandle, const GR_VIEWPORT_STATE_CREATE_INFO* pCreateInfo,
                                   GR_OBJECT* pState) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (pCreateInfo == nullptr) {
        return StatePointerNull(device);
    }
    const GR_RESULT valid = ValidateViewportStateInfo(device, *pCreateInfo);
    if (valid != GR_RESULT_SUCCESS) {
        return valid;
    }
    if (pState == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    return MakeRecordState<ViewportState>(device, pState, *pCreateInfo);
}

GR_RESULT CreateRasterStateEntry(GR_DEVICE deviceHandle, const GR_RASTER_STATE_CREATE_INFO* pCreateInfo,
                                 GR_OBJECT* pState) {
    if (pCreateInfo == nullptr || pState == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    Device* device = ObjectAs<Device>(deviceHandle);
    Platform::TriangleRasterStateParams triangles;
    Platform::DepthBiasParams depthBias;
    const GR_RESULT converted = ConvertRasterStateInfo(device, *pCreateInfo, &triangles, &depthBias);
    if (converted != GR_RESULT_SUCCESS) {
        return converted;
    }
    return MakeRecordState<RasterState>(device, pState, triangles, depthBias);
}

namespace {

template <typename Info, typename Convert>
GR_RESULT CreateMsaa(GR_DEVICE deviceHandle, const Info* pCreateInfo, GR_OBJECT* pState, Convert&& convert) {
    if (pCreateInfo == nullptr || pState == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    Device* device = ObjectAs<Device>(deviceHandle);
    Platform::MsaaStateCreateInfo msaa;
    SamplePatternRecord pattern;
    const GR_RESULT converted = convert(device, *pCreateInfo, &msaa, &pattern);
    if (converted != GR_RESULT_SUCCESS) {
        return converted;
    }
    return MakePlatformState<MsaaState>(device, msaa, &Platform::IDevice::GetMsaaStateSize,
                                        &Platform::IDevice::CreateMsaaState, pState, pattern);
}

} // namespace

GR_RESULT CreateMsaaStateEntry(GR_DEVICE device, const GR_MSAA_STATE_CREATE_INFO* pCreateInfo, GR_OBJECT* pState) {
    return CreateMsaa(device, pCreateInfo, pState, &ConvertMsaaInfo);
}

GR_RESULT CreateAdvancedMsaaStateEntry(GR_DEVICE device, const GR_ADVANCED_MSAA_STATE_CREATE_INFO* pCreateInfo,
                                       GR_OBJECT* pState) {
    return CreateMsaa(device, pCreateInfo, pState, &ConvertAdvancedMsaaInfo);
}

GR_RESULT CreateColorBlendStateEntry(GR_DEVICE deviceHandle, const GR_COLOR_BLEND_STATE_CREATE_INFO* pCreateInfo,
                                     GR_OBJECT* pState) {
    if (pCreateInfo == nullptr || pState == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    Device* device = ObjectAs<Device>(deviceHandle);
    Platform::ColorBlendStateCreateInfo blend;
    const GR_RESULT converted = ConvertColorBlendStateInfo(device, *pCreateInfo, &blend);
    if (converted != GR_RESULT_SUCCESS) {
        return converted;
    }
    return MakePlatformState<ColorBlendState>(device, blend, &Platform::IDevice::GetColorBlendStateSize,
                                              &Platform::IDevice::CreateColorBlendState, pState,
                                              pCreateInfo->blendConst);
}

GR_RESULT CreateDepthStencilStateEntry(GR_DEVICE deviceHandle, const GR_DEPTH_STENCIL_STATE_CREATE_INFO* pCreateInfo,
                                       GR_OBJECT* pState) {
    if (pCreateInfo == nullptr || pState == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    Device* device = ObjectAs<Device>(deviceHandle);
    Platform::DepthStencilStateCreateInfo depthStencil;
    DepthStencilDynamics dynamics;
    const GR_RESULT converted = ConvertDepthStencilStateInfo(device, *pCreateInfo, &depthStencil, &dynamics);
    if (converted != GR_RESULT_SUCCESS) {
        return converted;
    }
    return MakePlatformState<DepthStencilState>(device, depthStencil, &Platform::IDevice::GetDepthStencilStateSize,
                                                &Platform::IDevice::CreateDepthStencilState, pState, dynamics);
}

} // namespace Gr
