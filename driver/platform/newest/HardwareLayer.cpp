/*
 * Builds this generation's hardware objects in storage the caller provides and registers the
 * tables through which the layers below reach the constructors. A table entry pairs an object's
 * size with a constructor, so the bytes can be reserved before the call. The constructors share
 * one untyped signature: they cast the incoming records to the type they expect, construct in
 * place, run the initialisation step where the class has one, and hand the object back through the
 * out parameter. RegisterHardwareLayer fills the tables once in static storage and passes on their
 * addresses.
 */
#include "newest/HardwareLayer.h"

#include "gfxip/DmaCmdBufferLevel4.h"
#include "gfxip/DmaDevice.h"
#include "gfxip/GenerationDevices.h"
#include "gfxip/GfxIpDevice.h"
#include "gfxip/HwLayer.h"
#include "gfxip/InternalPipelineCreation.h"
#include "gfxip/NewestDevice.h"
#include "newest/BorderColorPalette.h"
#include "newest/ColorBlendState.h"
#include "newest/ColorTargetView.h"
#include "newest/ComputePipeline.h"
#include "newest/DepthStencilState.h"
#include "newest/DepthStencilView.h"
#include "newest/DmaCmdBufferLevel1.h"
#include "newest/GraphicsPipeline.h"
#include "newest/Engines.h"
#include "newest/MsaaState.h"
#include "newest/QueueHardwareContext.h"
#include "newest/PerfBlockTable.h"
#include "newest/PerfExperiment.h"
#include "newest/QueryPools.h"
#include "newest/QueueContexts.h"
#include "newest/SettingsLoader.h"
#include "newest/SurfaceAddrLibrary.h"
#include "newest/UniversalCmdBuffer.h"

#include <algorithm>
#include <new>

namespace Ardo4 {

namespace {

::Platform::Result ConstructUniversalCmdBuffer(void* placement, GfxIp::Device* device, const void* createInfo,
                                               const void*, void** object) {
    *object = nullptr;
    // The cast is unchecked: whoever calls through the table must pass a CmdBufferCreateInfo, or
    // the bytes are read as one without any error.
    const auto& info = *static_cast<const ::Platform::CmdBufferCreateInfo*>(createInfo);
    auto* cmdBuffer = new (placement) UniversalCmdBuffer(device->GetPlatformDevice(), info);
    // The part that can fail is kept out of the constructor, which has no result to return.
    const ::Platform::Result result = cmdBuffer->Init(::Platform::CmdBufferInternalCreateInfo{});
    if (result != ::Platform::Success) {
        // The storage belongs to the caller, so a failed object is ended by a direct destructor
        // call and not by delete. The out pointer is still null from above, so no half-built
        // object gets out.
        cmdBuffer->~UniversalCmdBuffer();
        return result;
    }
    *object = cmdBuffer;
    return ::Platform::Success;
}

// One body serves both engine classes. It has no failing step, so the out pointer is written just
// once, after the ring sizes are shared.
template <typename EngineClass>
::Platform::Result ConstructEngine(void* placement, GfxIp::Device* device, const void* createInfo, const void*,
                                   void** object) {
    // The create info is a bare array of at least two 32-bit words, handed to the engine's
    // constructor in their order.
    const auto* args = static_cast<const uint32_t*>(createInfo);
    auto* engine = new (placement) EngineClass(device->GetPlatformDevice(), args[0], args[1]);
    // Pipelines offer their ring sizes to the device; every engine follows.
    engine->ShareRingSizes(&static_cast<Device*>(device)->RingSizes());
    *object = engine;
    return ::Platform::Success;
}

// The two untyped slots that carry create info and internal info elsewhere carry the queue and its
// engine here. Both are needed at construction, so the engine must already exist.
template <typename ContextClass>
::Platform::Result ConstructQueueContext(void* placement, GfxIp::Device* device, const void* queue, const void* engine,
                                         void** object) {
    *object = nullptr;
    // The shared signature passes const pointers, while the context takes mutable ones, hence the
    // const_casts. The step from Platform::Engine down to EngineBase is a static cast without a
    // runtime check, so the engine must really derive from EngineBase.
    auto* context = new (placement)
        ContextClass(device->GetPlatformDevice(), static_cast<::Platform::Queue*>(const_cast<void*>(queue)),
                     static_cast<EngineBase*>(static_cast<::Platform::Engine*>(const_cast<void*>(engine))));
    const ::Platform::Result result = context->Init();
    if (result != ::Platform::Success) {
        // As with command buffers, the caller keeps the storage and only the object in it is
        // ended.
        context->~ContextClass();
        return result;
    }
    *object = static_cast<::Platform::QueueContext*>(context);
    return ::Platform::Success;
}

// State objects are whole once constructed: there is no initialisation that
// can fail.
::Platform::Result ConstructMsaaState(void* placement, GfxIp::Device* device, const void* createInfo, const void*,
                                      void** object) {
    const auto& registers = static_cast<const Device*>(device)->GetRegisterInfo();
    // An entry of 0 in the register table means that the chip names no offset of its own.
    // MsaaState then gets DefaultChipRegister; a non-zero entry is passed on unchanged.
    const uint32_t chipRegister = registers.registerOffsets[RegisterInfo::MsaaChipRegister];
    *object = static_cast<GfxIp::InternalObject*>(new (placement) MsaaState(
        *static_cast<const GfxIp::MsaaStateCreateInfo*>(createInfo), EffectiveSettings(device->GetPlatformDevice()),
        chipRegister != 0 ? chipRegister : MsaaState::DefaultChipRegister));
    return ::Platform::Success;
}

::Platform::Result ConstructColorBlendState(void* placement, GfxIp::Device* device, const void* createInfo, const void*,
                                            void** object) {
    *object = static_cast<GfxIp::InternalObject*>(
        new (placement) ColorBlendState(*static_cast<const GfxIp::ColorBlendStateCreateInfo*>(createInfo),
                                        EffectiveSettings(device->GetPlatformDevice())));
    return ::Platform::Success;
}

// Serves state classes whose constructor needs the create info alone, so the device is ignored.
// The result is converted to InternalObject before it becomes a void pointer: a void pointer keeps
// no type, and a reader that casts it back to InternalObject needs the address of exactly that
// base.
template <typename StateClass, typename CreateInfo>
::Platform::Result ConstructState(void* placement, GfxIp::Device*, const void* createInfo, const void*, void** object) {
    *object =
        static_cast<GfxIp::InternalObject*>(new (placement) StateClass(*static_cast<const CreateInfo*>(createInfo)));
    return ::Platform::Success;
}

// Target views are whole once constructed; the device makes them only at
// graphics level 5.
template <typename ViewClass, typename CreateInfo, typename InternalInfo>
::Platform::Result ConstructTargetView(void* placement, GfxIp::Device* device, const void* createInfo,
                                       const void* internalInfo, void** object) {
    // Takes the place of a missing internal record, so that the view's constructor can always bind
    // a reference. It is zeroed, const and shared by the calls of one instantiation.
    static const InternalInfo none = {};
    const ::Platform::Device* platform = device->GetPlatformDevice();
    *object =
        new (placement) ViewClass(platform, EffectiveSettings(platform), *static_cast<const CreateInfo*>(createInfo),
                                  internalInfo != nullptr ? *static_cast<const InternalInfo*>(internalInfo) : none);
    return ::Platform::Success;
}

::Platform::Result ConstructQueueHardwareContext(void* placement, GfxIp::Device* device, const void* createInfo,
                                                 const void*, void** object) {
    *object = nullptr;
    auto* context = new (placement)
        QueueHardwareContext(*static_cast<const ::Platform::QueueCreateInfo*>(createInfo), device->GetPlatformDevice());
    // The staging set-up runs on the finished object and is the only step here that reports
    // failure.
    const ::Platform::Result result = context->InitStaging();
    if (result != ::Platform::Success) {
        // Ends the object without releasing its storage, which the caller may reuse after the
        // error.
        context->~QueueHardwareContext();
        return result;
    }
    // Callers take the object back as the platform's context.
    *object = static_cast<::Platform::QueueHardwareContext*>(context);
    return ::Platform::Success;
}

::Platform::Result ConstructComputePipeline(void* placement, GfxIp::Device* device, const void* createInfo, const void*,
                                            void** object) {
    *object = nullptr;
    auto* pipeline = new (placement) ComputePipeline(device->GetPlatformDevice(), ComputePipelineSetup::Of(device), 0);
    // The pipeline starts from the device's setup alone; the client's create info enters only
    // here, so the object is of no use until this succeeds.
    const ::Platform::Result result =
        pipeline->Init(*static_cast<const ::Platform::ComputePipelineCreateInfo*>(createInfo));
    if (result != ::Platform::Success) {
        // The destructor has to cope with a pipeline whose Init stopped part of the way.
        pipeline->~ComputePipeline();
        return result;
    }
    *object = static_cast<GfxIp::InternalObject*>(pipeline);
    return ::Platform::Success;
}

// The internal option word of the device's extra record is not read yet:
// pipelines are made as the client's.
::Platform::Result ConstructGraphicsPipeline(void* placement, GfxIp::Device* device, const void* createInfo,
                                             const void*, void** object) {
    *object = nullptr;
    auto* pipeline = new (placement) GraphicsPipeline(
        device->GetPlatformDevice(), EffectiveSettings(device->GetPlatformDevice()), GraphicsPipelineSetup::Of(device));
    // The trailing 0 is the option word, the same for each pipeline made here.
    const ::Platform::Result result =
        pipeline->Init(*static_cast<const ::Platform::GraphicsPipelineCreateInfo*>(createInfo), 0);
    if (result != ::Platform::Success) {
        // Same contract as for compute pipelines: on failure the object is destroyed, the out
        // pointer stays null and the result is passed up.
        pipeline->~GraphicsPipeline();
        return result;
    }
    *object = static_cast<GfxIp::InternalObject*>(pipeline);
    return ::Platform::Success;
}

// Experiments read the device's block table and control registers.
::Platform::Result ConstructPerfExperiment(void* placement, GfxIp::Device* device, const void* createInfo, const void*,
                                           void** object) {
    ::Platform::Device* platform = device->GetPlatformDevice();
    // The experiment has no separate Init, so this constructor function reports success whenever
    // it returns.
    auto* experiment = new (placement) PerfExperiment(
        platform, *static_cast<const ::Platform::PerfExperimentCreateInfo*>(createInfo), PerfPropertiesOf(platform));
    *object = static_cast<::Platform::PerfExperiment*>(experiment);
    return ::Platform::Success;
}

} // namespace

// The tables are function-local statics for two reasons: the language runs their initialisers
// once, even with concurrent first calls, and their addresses stay valid after the return. A later
// call registers the same addresses again.
void RegisterHardwareLayer() {
    // Starts from the generation's common factory and replaces only the settings loader, so the
    // other entries stay as GenerationFactory returned them.
    static const ::Platform::GfxIpFactory factory = [] {
        ::Platform::GfxIpFactory f = GfxIp::GenerationFactory(::Platform::GfxIpFamilyNewest);
        // Size and constructor must name the same class: a larger class constructed in fewer bytes
        // would write past the storage.
        f.settingsLoaderSize = sizeof(SettingsLoaderArdo4);
        // The lambda captures nothing, which lets it convert to a plain function pointer.
        f.constructSettingsLoader = [](void* placement, ::Platform::Device* device) -> ::Platform::SettingsLoader* {
            return new (placement) SettingsLoaderArdo4(device);
        };
        return f;
    }();
    static const GfxIp::HwLayer layer = [] {
        // Zeroed first, so a kind that is not set below keeps size 0 and a null constructor.
        GfxIp::HwLayer l = {};
        // Uses the kind's enumerator as the array index. The parameter named factory hides the
        // static of that name above.
        auto set = [&l](GfxIp::HwObject kind, GfxIp::HwObjectFactory factory) {
            l.objects[static_cast<uint32_t>(kind)] = factory;
        };
        set(GfxIp::HwObject::UniversalCmdBuffer, {sizeof(UniversalCmdBuffer), &ConstructUniversalCmdBuffer});
        set(GfxIp::HwObject::UniversalEngine, {sizeof(UniversalEngine), &ConstructEngine<UniversalEngine>});
        set(GfxIp::HwObject::ComputeEngine, {sizeof(ComputeEngine), &ConstructEngine<ComputeEngine>});
        set(GfxIp::HwObject::UniversalQueueContext,
            {sizeof(UniversalQueueContext), &ConstructQueueContext<UniversalQueueContext>});
        set(GfxIp::HwObject::ComputeQueueContext,
            {sizeof(ComputeQueueContext), &ConstructQueueContext<ComputeQueueContext>});
        set(GfxIp::HwObject::ComputePipeline, {sizeof(ComputePipeline), &ConstructComputePipeline});
        set(GfxIp::HwObject::GraphicsPipeline, {sizeof(GraphicsPipeline), &ConstructGraphicsPipeline});
        set(GfxIp::HwObject::MsaaState, {sizeof(MsaaState), &ConstructMsaaState});
        set(GfxIp::HwObject::ColorBlendState, {sizeof(ColorBlendState), &ConstructColorBlendState});
        set(GfxIp::HwObject::DepthStencilState,
            {sizeof(DepthStencilState), &ConstructState<DepthStencilState, GfxIp::DepthStencilStateCreateInfo>});
        set(GfxIp::HwObject::BorderColorPalette,
            {sizeof(BorderColorPalette), &ConstructState<BorderColorPalette, GfxIp::BorderColorPaletteCreateInfo>});
        set(GfxIp::HwObject::ColorTargetView,
            {sizeof(ColorTargetView), &ConstructTargetView<ColorTargetView, GfxIp::ColorTargetViewCreateInfo,
                                                           GfxIp::ColorTargetViewInternalInfo>});
        set(GfxIp::HwObject::DepthStencilView,
            {sizeof(DepthStencilView), &ConstructTargetView<DepthStencilView, GfxIp::DepthStencilViewCreateInfo,
                                                            GfxIp::DepthStencilViewInternalInfo>});
        set(GfxIp::HwObject::QueueHardwareContext, {sizeof(QueueHardwareContext), &ConstructQueueHardwareContext});
        set(GfxIp::HwObject::PerfExperiment, {sizeof(PerfExperiment), &ConstructPerfExperiment});
        // Occlusion and pipeline-statistics pools share one object size.
        constexpr size_t poolSize = std::max(sizeof(OcclusionQueryPool), sizeof(PipelineStatsQueryPool));
        set(GfxIp::HwObject::OcclusionQueryPool, {poolSize, &ConstructOcclusionQueryPool});
        set(GfxIp::HwObject::PipelineStatsQueryPool, {poolSize, &ConstructPipelineStatsQueryPool});
        set(GfxIp::HwObject::QueryPool2, {sizeof(StreamoutStatsQueryPool), &ConstructStreamoutStatsQueryPool});
        l.createInternalPipelines = &GfxIp::CreateEmbeddedInternalPipelines;
        return l;
    }();
    // Level 1 has its size and constructor spelled out here, while level 4 brings its own Class().
    // The first argument of the registrations below is that level.
    static const GfxIp::DmaCmdBufferClass dmaLevel1 = {
        sizeof(::Platform::DmaCmdBufferLevel1),
        [](void* placement, ::Platform::Device* device, const ::Platform::CmdBufferCreateInfo& createInfo)
            -> ::Platform::CmdBuffer* { return new (placement)::Platform::DmaCmdBufferLevel1(device, createInfo); }};
    GfxIp::RegisterDmaCmdBufferClass(1, &dmaLevel1);
    GfxIp::RegisterDmaCmdBufferClass(4, &GfxIp::DmaCmdBufferLevel4::Class());
    ::Platform::RegisterGfxIpFactory(::Platform::GfxIpFamilyNewest, &factory);
    // Registered under the same family key as the factory above, so the two must keep matching.
    GfxIp::RegisterHwLayer(::Platform::GfxIpFamilyNewest, &layer);
    RegisterSurfaceAddrLibrary();
}

} // namespace Ardo4
