/*
 * Creates the engines, queue contexts and command buffers of DMA queues. Engines are allocated
 * here; contexts and command buffers are built in memory the caller provides after asking for the
 * size. Command buffers come from a per-level class table that RegisterDmaCmdBufferClass fills, so
 * a class must be registered before its size or object is requested. DmaDeviceFactory hands out
 * the size and constructor of the device for each of the four levels.
 */
#include "gfxip/DmaDevice.h"

#include "core/AllocCallbacks.h"
#include "core/Device.h"
#include "core/Queue.h"

#include <new>

namespace GfxIp {

Result DmaDevice::CreateEngine(uint32_t engineType, uint32_t index, ::Platform::Engine** engine) {
    *engine = nullptr;
    if (engineType != ::Platform::EngineTypeDma) {
        return ::Platform::ErrorInvalidValue;
    }
    auto* made = ::Platform::New<::Platform::Engine>(device_->GetAllocCallbacks(), ::Platform::AllocInternal, device_,
                                                     static_cast<uint32_t>(::Platform::EngineTypeDma), index);
    if (made == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    // Init can fail after construction; the engine is then deleted here, and the caller sees null
    // because *engine is set only after success.
    const Result result = made->Init();
    if (result != ::Platform::Success) {
        ::Platform::Delete(device_->GetAllocCallbacks(), made);
        return result;
    }
    *engine = made;
    return ::Platform::Success;
}

size_t DmaDevice::GetQueueContextSize(const ::Platform::QueueCreateInfo& createInfo) const {
    return createInfo.queueType == ::Platform::QueueTypeDma ? sizeof(::Platform::QueueContext) : 0;
}

Result DmaDevice::CreateQueueContext(::Platform::Queue* queue, void* placement, ::Platform::QueueContext** context) {
    if (queue->GetQueueType() != ::Platform::QueueTypeDma) {
        return ::Platform::ErrorUnavailable;
    }
    // DMA queues keep no per-queue hardware state: the base context is all
    // they need.
    *context = placement != nullptr ? new (placement)::Platform::QueueContext() : nullptr;
    return ::Platform::Success;
}

namespace {
// Indexed by the level itself, so slot 0 stays null and levels 1 to 4 use slots 1 to 4.
const DmaCmdBufferClass* g_cmdBufferClasses[5] = {};
} // namespace

void RegisterDmaCmdBufferClass(uint32_t dmaLevel, const DmaCmdBufferClass* cmdBufferClass) {
    if (dmaLevel >= 1 && dmaLevel <= 4) {
        g_cmdBufferClasses[dmaLevel] = cmdBufferClass;
    }
}

size_t DmaDevice::GetCmdBufferSize(const ::Platform::CmdBufferCreateInfo& createInfo, Result* result) const {
    (void)createInfo;
    // A device made through kDmaFactories has a level from 1 to 4, which keeps this index inside
    // the table.
    const DmaCmdBufferClass* cls = g_cmdBufferClasses[dmaLevel_];
    if (result != nullptr) {
        *result = cls != nullptr ? ::Platform::Success : ::Platform::ErrorUnavailable;
    }
    return cls != nullptr ? cls->size : 0;
}

Result DmaDevice::CreateCmdBuffer(const ::Platform::CmdBufferCreateInfo& createInfo, void* placement,
                                  ::Platform::CmdBuffer** cmdBuffer) {
    const DmaCmdBufferClass* cls = g_cmdBufferClasses[dmaLevel_];
    *cmdBuffer = cls != nullptr ? cls->construct(placement, device_, createInfo) : nullptr;
    return cls != nullptr ? ::Platform::Success : ::Platform::ErrorUnavailable;
}

namespace {

// The level is a template argument because the factory entry holds a plain function pointer, whose
// parameters have no place for it.
template <uint32_t Level>::Platform::DmaIpObject* ConstructDmaDevice(void* placement, ::Platform::Device* device) {
    return new (placement) DmaDevice(device, Level);
}

const ::Platform::DmaIpFactory kDmaFactories[4] = {
    {sizeof(DmaDevice), &ConstructDmaDevice<1>},
    {sizeof(DmaDevice), &ConstructDmaDevice<2>},
    {sizeof(DmaDevice), &ConstructDmaDevice<3>},
    {sizeof(DmaDevice), &ConstructDmaDevice<4>},
};

} // namespace

const ::Platform::DmaIpFactory* DmaDeviceFactory(uint32_t dmaLevel) {
    return dmaLevel >= 1 && dmaLevel <= 4 ? &kDmaFactories[dmaLevel - 1] : nullptr;
}

} // namespace GfxIp
