#include "newest/HardwareLayer.h"

#include "gfxip/GenerationDevices.h"
#include "gfxip/GfxIpDevice.h"
#include "gfxip/HwLayer.h"
#include "newest/Engines.h"
#include "newest/QueueContexts.h"
#include "newest/SettingsLoader.h"
#include "newest/UniversalCmdBuffer.h"

#include <new>

namespace Ardo4 {

namespace {

::Platform::Result ConstructUniversalCmdBuffer(void* placement, GfxIp::Device* device, const void* createInfo,
                                               const void*, void** object) {
    *object = nullptr;
    const auto& info = *static_cast<const ::Platform::CmdBufferCreateInfo*>(createInfo);
    auto* cmdBuffer = new (placement) UniversalCmdBuffer(device->GetPlatformDevice(), info);
    const ::Platform::Result result = cmdBuffer->Init(::Platform::CmdBufferInternalCreateInfo{});
    if (result != ::Platform::Success) {
        cmdBuffer->~UniversalCmdBuffer();
        return result;
    }
    *object = cmdBuffer;
    return ::Platform::Success;
}

template <typename EngineClass>
::Platform::Result ConstructEngine(void* placement, GfxIp::Device* device, const void* createInfo, const void*,
                                   void** object) {
    const auto* args = static_cast<const uint32_t*>(createInfo);
    *object = new (placement) EngineClass(device->GetPlatformDevice(), args[0], args[1]);
    return ::Platform::Success;
}

template <typename ContextClass>
::Platform::Result ConstructQueueContext(void* placement, GfxIp::Device* device, const void* queue, const void* engine,
                                         void** object) {
    *object = nullptr;
    auto* context = new (placement)
        ContextClass(device->GetPlatformDevice(), static_cast<::Platform::Queue*>(const_cast<void*>(queue)),
                     static_cast<EngineBase*>(static_cast<::Platform::Engine*>(const_cast<void*>(engine))));
    const ::Platform::Result result = context->Init();
    if (result != ::Platform::Success) {
        context->~ContextClass();
        return result;
    }
    *object = static_cast<::Platform::QueueContext*>(context);
    return ::Platform::Success;
}

} // namespace

void RegisterHardwareLayer() {
    static const ::Platform::GfxIpFactory factory = [] {
        ::Platform::GfxIpFactory f = GfxIp::GenerationFactory(::Platform::GfxIpFamilyNewest);
        f.settingsLoaderSize = sizeof(SettingsLoaderArdo4);
        f.constructSettingsLoader = [](void* placement, ::Platform::Device* device) -> ::Platform::SettingsLoader* {
            return new (placement) SettingsLoaderArdo4(device);
        };
        return f;
    }();
    static const GfxIp::HwLayer layer = [] {
        GfxIp::HwLayer l = {};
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
        return l;
    }();
    ::Platform::RegisterGfxIpFactory(::Platform::GfxIpFamilyNewest, &factory);
    GfxIp::RegisterHwLayer(::Platform::GfxIpFamilyNewest, &layer);
}

} // namespace Ardo4
