/*
 * Supplies the parts of the graphics device that do not depend on the hardware generation, plus
 * the tables through which hardware layers are found. Layers register factories first, and lookups
 * by IP level then return them, or null when nothing was registered. The pre-present command
 * buffers are built on first request and cached per queue type. They share one word of internal
 * memory, which lives until DestroyPrePresentCmdBuffers.
 */
#include "core/GfxDevice.h"

#include "core/AllocCallbacks.h"
#include "core/CmdBuffer.h"
#include "core/Device.h"
#include "core/GpuMemory.h"
#include "core/Image.h"

#include <mutex>

namespace Platform {

namespace {
const GfxIpFactory* g_factories[2] = {};
// Indexed directly by DMA IP level 1-4, so entry 0 stays null.
const DmaIpFactory* g_dmaFactories[5] = {};
} // namespace

// maxElementSize is an input that must be nonzero, though its value does not affect the result.
// The other three fields are written only on success.
Result GfxDevice::GetLinearImageAlignments(LinearImageAlignments* alignments) const {
    if (alignments == nullptr) {
        return ErrorInvalidPointer;
    }
    if (alignments->maxElementSize == 0) {
        return ErrorInvalidValue;
    }
    alignments->baseAddress = 256;
    alignments->rowPitch = 256;
    alignments->depthPitch = 256;
    return Success;
}

Result GfxDevice::GetPrePresentCmdBuffer(Device* device, uint32_t queueType, uint32_t engineType, CmdBuffer** out) {
    if (queueType != QueueTypeUniversal && queueType != QueueTypeCompute) {
        *out = nullptr;
        return ErrorInvalidQueueType;
    }
    // The queue type is the array index, so both types accepted above must stay below 2.
    CmdBuffer*& slot = prePresent_[queueType];
    *out = slot;
    // With no register set, this returns Success with a null command buffer, so callers must check
    // the pointer as well as the result.
    if (slot != nullptr || prePresentRegister_ == 0) {
        return Success;
    }
    // Whichever queue type comes first allocates the word; the other reuses it.
    if (prePresentMemory_ == nullptr) {
        GpuMemoryCreateInfo create{};
        create.size = 4;
        create.alignment = 4;
        create.priority = 3;
        create.heapCount = 2;
        create.heaps[0] = GpuHeapLocalVis;
        create.heaps[1] = GpuHeapSysUswc;
        GpuMemoryInternalCreateInfo internal{};
        internal.flags = 0x200;
        InternalGpuMemoryPool& pool = device->InternalMemory();
        Result result;
        {
            // The pool lock covers just the allocation and is released before mapping.
            std::lock_guard guard(pool.Lock());
            result = pool.AllocateGpuMemory(create, internal, &prePresentMemory_, &prePresentOffset_);
        }
        if (result != Success) {
            prePresentMemory_ = nullptr;
            return result;
        }
        void* cpu = nullptr;
        result = prePresentMemory_->Map(&cpu);
        if (result != Success) {
            return result;
        }
        // Map yields the start of the whole allocation, so the byte offset becomes a dword index:
        // offset 64 selects element 16.
        static_cast<uint32_t*>(cpu)[prePresentOffset_ / 4] = 0;
        result = prePresentMemory_->Unmap();
        if (result != Success) {
            return result;
        }
    }
    const CmdBufferCreateInfo info{device->InternalCmdAllocator(0), queueType, engineType, 0};
    Result result = Success;
    const size_t size = device->GetCmdBufferSize(info, &result);
    if (result != Success) {
        return result;
    }
    const AllocCallbacks& cb = device->GetAllocCallbacks();
    void* memory = Allocate(cb, size, 8, AllocInternal);
    if (memory == nullptr) {
        return ErrorOutOfMemory;
    }
    CmdBuffer* cmdBuffer = nullptr;
    result = device->CreateCmdBuffer(info, memory, &cmdBuffer);
    if (result != Success) {
        // The slot is still null here, so nothing else would free this storage.
        Release(cb, memory);
        return result;
    }
    slot = cmdBuffer;
    *out = cmdBuffer;
    result = cmdBuffer->Begin(CmdBufferBuildInfo{});
    if (result == Success) {
        cmdBuffer->CmdLoadRegisterFromMemory(prePresentMemory_->GpuVirtAddr() + prePresentOffset_, prePresentRegister_);
        result = cmdBuffer->End();
    }
    return result;
}

void GfxDevice::DestroyPrePresentCmdBuffers(Device* device) {
    // The command buffers go before the word, because their recorded load refers to its GPU
    // address.
    for (CmdBuffer*& cmdBuffer : prePresent_) {
        if (cmdBuffer != nullptr) {
            cmdBuffer->Destroy();
            // Destroy does not return the storage obtained from Allocate, so it is released
            // separately.
            Release(device->GetAllocCallbacks(), cmdBuffer);
            cmdBuffer = nullptr;
        }
    }
    if (prePresentMemory_ != nullptr) {
        InternalGpuMemoryPool& pool = device->InternalMemory();
        std::lock_guard guard(pool.Lock());
        pool.FreeGpuMemory(prePresentMemory_, prePresentOffset_);
        prePresentMemory_ = nullptr;
    }
}

void RegisterGfxIpFactory(GfxIpFamily family, const GfxIpFactory* factory) { g_factories[family] = factory; }

const GfxIpFactory* GfxIpFactoryForLevel(uint32_t gfxIpLevel) {
    // Levels 1-4 share one factory; level 5 has its own, and other levels give null.
    if (gfxIpLevel >= 1 && gfxIpLevel <= 4) {
        return g_factories[GfxIpFamilyOlder];
    }
    if (gfxIpLevel == 5) {
        return g_factories[GfxIpFamilyNewest];
    }
    return nullptr;
}

void RegisterDmaIpFactory(uint32_t dmaIpLevel, const DmaIpFactory* factory) {
    // Levels outside 1-4 are ignored silently, which keeps the write inside the table.
    if (dmaIpLevel >= 1 && dmaIpLevel <= 4) {
        g_dmaFactories[dmaIpLevel] = factory;
    }
}

const DmaIpFactory* DmaIpFactoryForLevel(uint32_t dmaIpLevel) {
    return dmaIpLevel >= 1 && dmaIpLevel <= 4 ? g_dmaFactories[dmaIpLevel] : nullptr;
}

// Rounds the object size up to a multiple of 8 so the records behind it start aligned: 1001 bytes
// would become 1008.
size_t GfxDevice::ImageObjectShare() const { return (sizeof(Image) + 7) / 8 * 8; }

Image* GfxDevice::ConstructImageObject(Device* device, const ImageCreateInfo& createInfo,
                                       const InternalImageCreateInfo& internalInfo, void* placement) {
    // The placement must hold the share plus the image's records. The share is a virtual call, so
    // a layer that overrides it also moves where the records begin.
    return new (placement)
        Image(device, createInfo, internalInfo, static_cast<unsigned char*>(placement) + ImageObjectShare());
}

} // namespace Platform
