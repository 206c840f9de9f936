/*
 * Creates the five fixed-function state objects from the application's records. Each entry checks
 * its pointers, has the record validated or converted, then builds the object through
 * MakePlacedObject. Viewport and raster states keep converted platform records and go through
 * MakeRecordState. MSAA, colour-blend and depth-stencil states share CreatePlatformState, which
 * converts the record and passes it to MakePlatformState, where the platform is asked for a size
 * and then creates its object in the placement handed to it. A failed check or conversion returns
 * before an object is made.
 */
#include "api/StateObjects.h"

#include "api/Device.h"
#include "api/Messages.h"
#include "api/PhysicalGpu.h"
#include "api/StateConversion.h"
#include "core/Device.h"

#include <algorithm>
#include <iterator>

namespace Gr {

namespace {

// The text names grCreateViewportState itself, so this helper suits that entry alone. The other
// entries here answer a null pointer with the same code but no message.
GR_RESULT StatePointerNull(Device* device) {
    GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 10, "The %s pointer is NULL in %s.", "pCreateInfo",
                         "grCreateViewportState");
    return GR_RESULT_ERROR_INVALID_POINTER;
}

// T does not appear in the body, but it gives each state type a table of its own, built once at
// the first call from an empty entry list.
template <typename T> const DispatchBlock& StateBlock() {
    static const DispatchBlock block = BuildBlock({}, BlockTraits{});
    return block;
}

// A state without a platform object: one block of header and core object.
template <typename T, typename... Args> GR_RESULT MakeRecordState(Device* device, GR_OBJECT* pState, Args&&... args) {
    // The platform size of 0 goes with a callback that builds nothing and reports success, so this
    // path has no platform step that could fail.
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
    // The size query and the creation below take the same `info`, so the placement is sized for
    // the very object that is later built in it.
    const size_t size = (platform->*sizeOf)(info, &sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    return MakePlacedObject<T>(
        size, StateBlock<T>(), PlainExtensionTable(), pState,
        [&](T* state, void* placement) {
            // The lambda captures `info`, `platform` and `create` by reference, so it must run
            // before this function returns. The platform writes the new object's pointer into the
            // core object's slot, and PlacedResult is given both the result and that slot.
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

// BindMemory is defined in this source file, so the template is instantiated here for each state
// type. A further type needs its own line, or code using it fails to link.
template class StateObject<GR_OBJECT_TYPE_VIEWPORT_STATE>;
template class StateObject<GR_OBJECT_TYPE_RASTER_STATE>;
template class StateObject<GR_OBJECT_TYPE_MSAA_STATE>;
template class StateObject<GR_OBJECT_TYPE_COLOR_BLEND_STATE>;
template class StateObject<GR_OBJECT_TYPE_DEPTH_STENCIL_STATE>;

// A constructor returns no error, so the entry must validate the record before it comes here.
ViewportState::ViewportState(Device* device, GR_OBJECT handle, const GR_VIEWPORT_STATE_CREATE_INFO& info)
    : StateObject(device, handle) {
    ConvertViewportInfo(info, &viewports_);
    ConvertScissorInfo(info, &scissors_);
}

ColorBlendState::ColorBlendState(Device* device, GR_OBJECT handle, const std::array<float, 4>& constants)
    : StateObject(device, handle) {
    // BlendConstants returns constants_ as a reference to a plain array of four, which cannot be
    // assigned from a std::array in one step.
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
    // The record is judged before pState: a bad record together with a null pState yields the
    // record's error, not the pointer's.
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
    // The converter fills both locals, and RasterState copies them into its members, so nothing
    // refers to this frame afterwards.
    const GR_RESULT converted = ConvertRasterStateInfo(device, *pCreateInfo, &triangles, &depthBias);
    if (converted != GR_RESULT_SUCCESS) {
        return converted;
    }
    return MakeRecordState<RasterState>(device, pState, triangles, depthBias);
}

namespace {

// The creation entries of the states over a platform state object: the
// pointers checked, the record converted with what the core object keeps of
// it beside the platform's, then the platform state made.
template <typename T, typename PlatformInfo, typename Kept, typename Info, typename Convert>
GR_RESULT CreatePlatformState(GR_DEVICE deviceHandle, const Info* pCreateInfo, GR_OBJECT* pState, Convert&& convert,
                              size_t (Platform::IDevice::*sizeOf)(const PlatformInfo&, Platform::Result*) const,
                              Platform::Result (Platform::IDevice::*create)(const PlatformInfo&, void*,
                                                                            Platform::IStateObject**)) {
    if (pCreateInfo == nullptr || pState == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    Device* device = ObjectAs<Device>(deviceHandle);
    // Neither local has an initializer. A plain struct such as SamplePatternRecord starts with
    // indeterminate values, so the converter must write each field that is read later.
    PlatformInfo platformInfo;
    Kept kept;
    const GR_RESULT converted = convert(device, *pCreateInfo, &platformInfo, &kept);
    if (converted != GR_RESULT_SUCCESS) {
        return converted;
    }
    // `kept` becomes the last constructor argument of T, which copies it into a member;
    // `platformInfo` is needed just until the platform object is made.
    return MakePlatformState<T>(device, platformInfo, sizeOf, create, pState, kept);
}

} // namespace

GR_RESULT CreateMsaaStateEntry(GR_DEVICE device, const GR_MSAA_STATE_CREATE_INFO* pCreateInfo, GR_OBJECT* pState) {
    return CreatePlatformState<MsaaState, Platform::MsaaStateCreateInfo, SamplePatternRecord>(
        device, pCreateInfo, pState, &ConvertMsaaInfo, &Platform::IDevice::GetMsaaStateSize,
        &Platform::IDevice::CreateMsaaState);
}

// Differs from CreateMsaaStateEntry in the record type and its converter alone. Both produce an
// MsaaState, so binding code need not know which entry made it.
GR_RESULT CreateAdvancedMsaaStateEntry(GR_DEVICE device, const GR_ADVANCED_MSAA_STATE_CREATE_INFO* pCreateInfo,
                                       GR_OBJECT* pState) {
    return CreatePlatformState<MsaaState, Platform::MsaaStateCreateInfo, SamplePatternRecord>(
        device, pCreateInfo, pState, &ConvertAdvancedMsaaInfo, &Platform::IDevice::GetMsaaStateSize,
        &Platform::IDevice::CreateMsaaState);
}

GR_RESULT CreateColorBlendStateEntry(GR_DEVICE device, const GR_COLOR_BLEND_STATE_CREATE_INFO* pCreateInfo,
                                     GR_OBJECT* pState) {
    // ConvertColorBlendStateInfo has no output for the blend constants, so this adapter gives it
    // the four-argument shape CreatePlatformState calls.
    const auto convert = [](Device* owner, const GR_COLOR_BLEND_STATE_CREATE_INFO& info,
                            Platform::ColorBlendStateCreateInfo* blend, std::array<float, 4>* constants) {
        // The destination holds four floats, so blendConst must not be longer. If the conversion
        // below fails, the copied constants are dropped with the caller's local.
        std::copy(std::begin(info.blendConst), std::end(info.blendConst), constants->begin());
        return ConvertColorBlendStateInfo(owner, info, blend);
    };
    return CreatePlatformState<ColorBlendState, Platform::ColorBlendStateCreateInfo, std::array<float, 4>>(
        device, pCreateInfo, pState, convert, &Platform::IDevice::GetColorBlendStateSize,
        &Platform::IDevice::CreateColorBlendState);
}

// The converter fills the platform's record and the DepthStencilDynamics in one call; the latter
// stays in the core object because binding sets those values besides the object.
GR_RESULT CreateDepthStencilStateEntry(GR_DEVICE device, const GR_DEPTH_STENCIL_STATE_CREATE_INFO* pCreateInfo,
                                       GR_OBJECT* pState) {
    return CreatePlatformState<DepthStencilState, Platform::DepthStencilStateCreateInfo, DepthStencilDynamics>(
        device, pCreateInfo, pState, &ConvertDepthStencilStateInfo, &Platform::IDevice::GetDepthStencilStateSize,
        &Platform::IDevice::CreateDepthStencilState);
}

} // namespace Gr
