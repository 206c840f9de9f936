/*
 * Puts a thin wrapper around each small device object, so that a layer can stand between the
 * caller and the real one. A call enters the wrapper, goes to the same method of the object held
 * in next_, and its result comes back unchanged. Binds are the exception on the way down: their
 * memory argument is itself a wrapper and is exchanged through GpuMemoryDecorator, which therefore
 * has to be declared ahead of the pool, palette and experiment wrappers. Destroy ends the wrapper
 * first and the object below second, after which neither may be used.
 */
#pragma once
// The decorators of the small objects a device makes. Each sits in the
// caller's storage right in front of the object below, whose client-data
// word points back at it, and forwards every operation to that object.
#include "core/CmdAllocator.h"
#include "core/Fence.h"
#include "core/IBorderColorPalette.h"
#include "core/IGpuEvent.h"
#include "core/IGpuMemory.h"
#include "core/IQueryPool.h"
#include "core/PerfExperiment.h"
#include "core/QueueSemaphore.h"
#include "core/StateObject.h"

namespace Layers {

// Only pointers to it are kept and returned here, so the declaration is enough; an inline body
// that called into the device would need its full header.
class DeviceDecorator;

// Wraps a fence and keeps no status of its own, so GetStatus and Reset act on the state below. The
// class is final, so the destructor call in Destroy ends the complete object; the other wrappers
// repeat this pattern.
class FenceDecorator final : public Platform::IFence {
public:
    // Records the two pointers and nothing else. The client-data word of the object below is not
    // written here, so the code that constructs the wrapper has to see to it.
    FenceDecorator(Platform::IFence* next, DeviceDecorator* device) : next_(next), device_(device) {}

    // The fence below a decorated one; null stays null.
    static Platform::IFence* NextOf(Platform::IFence* fence) {
        // The cast is unchecked: the argument must be a fence wrapped by this class. Each call
        // takes off exactly one layer, so passing a fence that was already translated would read
        // next_ from an object of another type.
        return fence == nullptr ? nullptr : static_cast<FenceDecorator*>(fence)->next_;
    }

    void Destroy() override {
        // The pointer is copied out first because next_ may not be read once the destructor has
        // run. The destructor is called by hand, without delete, since the wrapper lives in
        // storage the caller supplied.
        Platform::IFence* next = next_;
        this->~FenceDecorator();
        next->Destroy();
    }
    Platform::Result GetStatus() const override { return next_->GetStatus(); }
    Platform::Result Reset() override { return next_->Reset(); }

    Platform::IFence* GetNext() const { return next_; }
    DeviceDecorator* GetDevice() const { return device_; }

private:
    Platform::IFence* next_;
    // Not owned: Destroy leaves the device alone, and no forwarded call here goes through it.
    DeviceDecorator* device_;
};

// A command allocator's decorator knows no device: nothing it forwards
// needs one.
class CmdAllocatorDecorator final : public Platform::ICmdAllocator {
public:
    // The device argument is accepted and dropped, which keeps the constructor's two-argument form
    // equal to that of the other wrappers.
    CmdAllocatorDecorator(Platform::ICmdAllocator* next, DeviceDecorator*) : next_(next) {}

    // The allocator below a decorated one; null stays null.
    static Platform::ICmdAllocator* NextOf(Platform::ICmdAllocator* allocator) {
        return allocator == nullptr ? nullptr : static_cast<CmdAllocatorDecorator*>(allocator)->next_;
    }

    void Destroy() override {
        // Saved before the wrapper ends, as the last step still needs it.
        Platform::ICmdAllocator* next = next_;
        this->~CmdAllocatorDecorator();
        next->Destroy();
    }
    Platform::Result Reset() override { return next_->Reset(); }

    Platform::ICmdAllocator* GetNext() const { return next_; }

private:
    Platform::ICmdAllocator* next_;
};

// Wraps a queue semaphore. The share handle and the kernel handle are those of the object below,
// so code comparing handles gets the same values at either level.
class QueueSemaphoreDecorator final : public Platform::IQueueSemaphore {
public:
    QueueSemaphoreDecorator(Platform::IQueueSemaphore* next, DeviceDecorator* device) : next_(next), device_(device) {}

    // The semaphore below a decorated one; null stays null.
    static Platform::IQueueSemaphore* NextOf(Platform::IQueueSemaphore* semaphore) {
        return semaphore == nullptr ? nullptr : static_cast<QueueSemaphoreDecorator*>(semaphore)->next_;
    }
    // For callers that hold a const semaphore, such as the device's GetSharedQueueSemaphoreSize;
    // the result stays const as well.
    static const Platform::IQueueSemaphore* NextOf(const Platform::IQueueSemaphore* semaphore) {
        return semaphore == nullptr ? nullptr : static_cast<const QueueSemaphoreDecorator*>(semaphore)->next_;
    }

    void Destroy() override {
        Platform::IQueueSemaphore* next = next_;
        this->~QueueSemaphoreDecorator();
        next->Destroy();
    }
    bool HasStalledQueues() override { return next_->HasStalledQueues(); }
    uint64_t GetShareHandle() const override { return next_->GetShareHandle(); }
    uint32_t GetKernelHandle() const override { return next_->GetKernelHandle(); }

    Platform::IQueueSemaphore* GetNext() const { return next_; }
    DeviceDecorator* GetDevice() const { return device_; }

private:
    Platform::IQueueSemaphore* next_;
    DeviceDecorator* device_;
};

// Wraps a GPU memory object. Besides forwarding, its NextOf is the translation step that the bind
// methods of the other wrappers depend on.
class GpuMemoryDecorator final : public Platform::IGpuMemory {
public:
    GpuMemoryDecorator(Platform::IGpuMemory* next, DeviceDecorator* device) : next_(next), device_(device) {}

    // The memory below a decorated one; null stays null.
    static Platform::IGpuMemory* NextOf(Platform::IGpuMemory* memory) {
        return memory == nullptr ? nullptr : static_cast<GpuMemoryDecorator*>(memory)->next_;
    }
    static const Platform::IGpuMemory* NextOf(const Platform::IGpuMemory* memory) {
        return memory == nullptr ? nullptr : static_cast<const GpuMemoryDecorator*>(memory)->next_;
    }

    void Destroy() override {
        Platform::IGpuMemory* next = next_;
        this->~GpuMemoryDecorator();
        next->Destroy();
    }
    Platform::Result SetPriority(uint32_t priority, uint32_t offset) override {
        return next_->SetPriority(priority, offset);
    }
    // The address comes straight from the object below, so reads and writes through it do not pass
    // this layer again.
    Platform::Result Map(void** cpuAddress) override { return next_->Map(cpuAddress); }
    Platform::Result Unmap() override { return next_->Unmap(); }
    uint64_t GetSharedExternalHandle() const override { return next_->GetSharedExternalHandle(); }
    // Unlike NextOf, which removes one layer, this is asked of each wrapper in turn until an
    // object that is not a wrapper answers. The caller then holds an object beneath the layers,
    // and calls on it bypass them.
    Platform::GpuMemory* BaseGpuMemory() override { return next_->BaseGpuMemory(); }
    const Platform::GpuMemory* BaseGpuMemory() const override { return next_->BaseGpuMemory(); }

    Platform::IGpuMemory* GetNext() const { return next_; }
    DeviceDecorator* GetDevice() const { return device_; }

private:
    Platform::IGpuMemory* next_;
    DeviceDecorator* device_;
};

// Wraps a GPU event. Set, Reset and GetStatus all act on the event below and nothing is cached, so
// a change made directly on that event is visible here too.
class GpuEventDecorator final : public Platform::IGpuEvent {
public:
    GpuEventDecorator(Platform::IGpuEvent* next, DeviceDecorator* device) : next_(next), device_(device) {}

    // The event below a decorated one; null stays null.
    static Platform::IGpuEvent* NextOf(Platform::IGpuEvent* event) {
        return event == nullptr ? nullptr : static_cast<GpuEventDecorator*>(event)->next_;
    }
    static const Platform::IGpuEvent* NextOf(const Platform::IGpuEvent* event) {
        return event == nullptr ? nullptr : static_cast<const GpuEventDecorator*>(event)->next_;
    }

    void Destroy() override {
        Platform::IGpuEvent* next = next_;
        this->~GpuEventDecorator();
        next->Destroy();
    }
    Platform::Result GetStatus() const override { return next_->GetStatus(); }
    Platform::Result Set() override { return next_->Set(); }
    Platform::Result Reset() override { return next_->Reset(); }
    Platform::GpuEvent* BaseGpuEvent() override { return next_->BaseGpuEvent(); }
    const Platform::GpuEvent* BaseGpuEvent() const override { return next_->BaseGpuEvent(); }

    Platform::IGpuEvent* GetNext() const { return next_; }
    DeviceDecorator* GetDevice() const { return device_; }

private:
    Platform::IGpuEvent* next_;
    DeviceDecorator* device_;
};

// A query pool's decorator: a bind goes down with the memory below.
class QueryPoolDecorator final : public Platform::IQueryPool {
public:
    QueryPoolDecorator(Platform::IQueryPool* next, DeviceDecorator* device) : next_(next), device_(device) {}

    // The pool below a decorated one; null stays null.
    static Platform::IQueryPool* NextOf(Platform::IQueryPool* pool) {
        return pool == nullptr ? nullptr : static_cast<QueryPoolDecorator*>(pool)->next_;
    }

    void Destroy() override {
        Platform::IQueryPool* next = next_;
        this->~QueryPoolDecorator();
        next->Destroy();
    }
    Platform::Result GetGpuMemoryRequirements(Platform::QueryPoolMemoryRequirements* requirements) const override {
        return next_->GetGpuMemoryRequirements(requirements);
    }
    // The pool below expects memory of its own level, hence the exchange. With two wrappers
    // stacked, a bind at offset 4096 takes one layer off the memory at each step and arrives with
    // offset 4096 still in place. Null memory is passed down as null.
    Platform::Result BindGpuMemory(Platform::IGpuMemory* memory, uint64_t offset) override {
        return next_->BindGpuMemory(GpuMemoryDecorator::NextOf(memory), offset);
    }
    // The mapped address is a plain CPU pointer rather than a wrapped object, so every argument
    // goes down untouched.
    Platform::Result GetResults(uint32_t flags, uint32_t queryType, uint32_t firstSlot, uint32_t count,
                                const void* mappedAddress, uint64_t* dataSize, void* data, uint64_t stride) override {
        return next_->GetResults(flags, queryType, firstSlot, count, mappedAddress, dataSize, data, stride);
    }
    Platform::QueryPool* BaseQueryPool() override { return next_->BaseQueryPool(); }
    const Platform::QueryPool* BaseQueryPool() const override { return next_->BaseQueryPool(); }

    Platform::IQueryPool* GetNext() const { return next_; }
    DeviceDecorator* GetDevice() const { return device_; }

private:
    Platform::IQueryPool* next_;
    DeviceDecorator* device_;
};

// A border-colour palette's decorator: a bind goes down with the memory
// below.
class BorderColorPaletteDecorator final : public Platform::IBorderColorPalette {
public:
    // This class has no static NextOf, so code that must hand the palette below to another call
    // uses GetNext, which needs a palette that is not null.
    BorderColorPaletteDecorator(Platform::IBorderColorPalette* next, DeviceDecorator* device)
        : next_(next), device_(device) {}

    void Destroy() override {
        Platform::IBorderColorPalette* next = next_;
        this->~BorderColorPaletteDecorator();
        next->Destroy();
    }
    Platform::GpuMemoryRequirements GetGpuMemoryRequirements() const override {
        return next_->GetGpuMemoryRequirements();
    }
    // Passing the wrapper itself down would give the palette below an object of the wrong level.
    Platform::Result BindGpuMemory(Platform::IGpuMemory* memory, uint64_t offset) override {
        return next_->BindGpuMemory(GpuMemoryDecorator::NextOf(memory), offset);
    }
    Platform::Result Update(uint32_t first, uint32_t count, const void* colors) override {
        return next_->Update(first, count, colors);
    }
    Platform::BorderColorPalette* BasePalette() override { return next_->BasePalette(); }

    Platform::IBorderColorPalette* GetNext() const { return next_; }
    DeviceDecorator* GetDevice() const { return device_; }

private:
    Platform::IBorderColorPalette* next_;
    DeviceDecorator* device_;
};

// A state object's decorator, of every kind: command buffers bind the
// object below.
class StateObjectDecorator final : public Platform::IStateObject {
public:
    StateObjectDecorator(Platform::IStateObject* next, DeviceDecorator* device) : next_(next), device_(device) {}

    // The state below a decorated one; null stays null.
    static const Platform::IStateObject* NextOf(const Platform::IStateObject* state) {
        return state == nullptr ? nullptr : static_cast<const StateObjectDecorator*>(state)->next_;
    }

    void Destroy() override {
        Platform::IStateObject* next = next_;
        this->~StateObjectDecorator();
        next->Destroy();
    }
    // Passes through every wrapper down to the state object itself, so a stack of layers and a
    // single one give the same answer.
    const Platform::StateObject* BaseState() const override { return next_->BaseState(); }

    Platform::IStateObject* GetNext() const { return next_; }
    DeviceDecorator* GetDevice() const { return device_; }

private:
    Platform::IStateObject* next_;
    DeviceDecorator* device_;
};

// A performance experiment's decorator: a bind goes down with the memory
// below.
class PerfExperimentDecorator final : public Platform::IPerfExperiment {
public:
    // As with the palette there is no static NextOf; the object below is reached through GetNext
    // on an experiment that is not null.
    PerfExperimentDecorator(Platform::IPerfExperiment* next, DeviceDecorator* device) : next_(next), device_(device) {}

    void Destroy() override {
        Platform::IPerfExperiment* next = next_;
        this->~PerfExperimentDecorator();
        next->Destroy();
    }
    Platform::Result GetGpuMemoryRequirements(Platform::PerfMemoryRequirements* out) const override {
        return next_->GetGpuMemoryRequirements(out);
    }
    // The memory is the only argument in this class that is translated.
    Platform::Result BindGpuMemory(Platform::IGpuMemory* memory, uint64_t offset) override {
        return next_->BindGpuMemory(GpuMemoryDecorator::NextOf(memory), offset);
    }
    // The info goes down as the caller gave it, as it does for traces. If such a record ever came
    // to name a wrapped object, it would need a copy with that object replaced, in the way the
    // device's SetPowerSchedule treats its screen.
    Platform::Result AddCounter(const Platform::PerfCounterInfo& info) override { return next_->AddCounter(info); }
    Platform::Result GetGlobalCounterLayout(uint32_t* count, Platform::PerfCounterLayoutEntry* entries) const override {
        return next_->GetGlobalCounterLayout(count, entries);
    }
    Platform::Result AddThreadTrace(const Platform::ThreadTraceInfo& info) override {
        return next_->AddThreadTrace(info);
    }
    Platform::Result GetThreadTraceLayout(uint32_t* count, Platform::ThreadTraceLayoutEntry* entries) const override {
        return next_->GetThreadTraceLayout(count, entries);
    }
    Platform::Result GetSpmTraceLayout(Platform::SpmTraceLayout* layout, uint32_t* count,
                                       Platform::SpmCounterLayoutEntry* entries) const override {
        return next_->GetSpmTraceLayout(layout, count, entries);
    }
    Platform::Result AddSpmTrace(const Platform::SpmTraceInfo& info) override { return next_->AddSpmTrace(info); }
    // No record is kept here of what was added or whether this was called, so any rule about the
    // order of these calls is enforced below and shows only in the returned result.
    Platform::Result Finalize() override { return next_->Finalize(); }
    Platform::PerfExperiment* BasePerfExperiment() override { return next_->BasePerfExperiment(); }

    Platform::IPerfExperiment* GetNext() const { return next_; }
    DeviceDecorator* GetDevice() const { return device_; }

private:
    Platform::IPerfExperiment* next_;
    DeviceDecorator* device_;
};

} // namespace Layers
