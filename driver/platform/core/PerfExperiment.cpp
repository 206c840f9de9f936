#include "core/PerfExperiment.h"

#include "core/Device.h"
#include "core/GpuMemory.h"

namespace Platform {

namespace {

constexpr uint64_t ResultsAlignment = 4096;

uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

} // namespace

PerfExperiment::PerfExperiment(Device* device, const PerfExperimentCreateInfo& info)
    : info_(info), device_(device), callbacks_(&device->GetAllocCallbacks()), counters_(callbacks_) {
    flags_ = ((info.optionFlags & 1u) != 0 && info.option0 ? 1u : 0u) |
             ((info.optionFlags & 2u) != 0 && info.option1 ? 2u : 0u);
    stageMask_ = (info.optionFlags & 4u) != 0 ? info.option2 : 127u;
}

PerfExperiment::~PerfExperiment() {
    for (uint32_t i = 0; i < counters_.Size(); ++i) {
        Delete(*callbacks_, counters_[i]);
    }
    for (ThreadTrace*& trace : traces_) {
        Delete(*callbacks_, trace);
        trace = nullptr;
    }
    counters_.FreeStorage();
}

uint32_t PerfExperiment::TraceCount() const {
    uint32_t n = 0;
    for (const ThreadTrace* trace : traces_) {
        n += trace != nullptr ? 1 : 0;
    }
    return n;
}

Result PerfExperiment::GetGpuMemoryRequirements(PerfMemoryRequirements* out) const {
    if (out == nullptr) {
        return ErrorInvalidPointer;
    }
    out->size = totalSize_;
    out->alignment = ResultsAlignment;
    if (TraceCount() == 0) {
        out->heapCount = 1;
        out->heaps[0] = GpuHeapSysUswc;
        out->heaps[1] = 0;
    } else {
        out->heapCount = 2;
        out->heaps[0] = GpuHeapLocalInvis;
        out->heaps[1] = GpuHeapLocalVis;
    }
    return Success;
}

Result PerfExperiment::BindGpuMemory(GpuMemory* memory, uint64_t offset) {
    const Result check = CheckBindable(memory, offset, totalSize_);
    if (check != Success) {
        return check;
    }
    memory_ = memory;
    memoryOffset_ = memory != nullptr ? offset : 0;
    return Success;
}

Result PerfExperiment::AddCounter(const PerfCounterInfo& info) {
    if (IsFinalized()) {
        return ErrorUnavailable;
    }
    const uint32_t options = info.optionFlags & 0x7u;
    if (options != 0 && info.block != 6) {
        return ErrorUnavailable;
    }
    if ((options & 0x6u) != 0 && device_->GetChipProperties().gfxIpLevel < 2) {
        return ErrorIncompatibleDevice;
    }
    PerfCounter* counter = CreateCounter(info);
    if (counter == nullptr) {
        return ErrorOutOfMemory;
    }
    const Result result = counters_.PushBack(counter);
    if (result != Success) {
        Delete(*callbacks_, counter);
    }
    return result;
}

Result PerfExperiment::AddThreadTrace(const ThreadTraceInfo& info) {
    if (IsFinalized()) {
        return ErrorUnavailable;
    }
    if (info.type != 0) {
        return Success;
    }
    // One trace per shader engine, and no engine past the four slots.
    if (info.shaderEngine >= MaxThreadTraces || traces_[info.shaderEngine] != nullptr) {
        return ErrorUnavailable;
    }
    ThreadTrace* trace = CreateThreadTrace(info);
    if (trace == nullptr) {
        return ErrorOutOfMemory;
    }
    traces_[info.shaderEngine] = trace;
    return Success;
}

Result PerfExperiment::Finalize() {
    if (IsFinalized()) {
        return ErrorUnavailable;
    }
    uint64_t sum = 0;
    for (uint32_t i = 0; i < counters_.Size(); ++i) {
        counters_[i]->offset = sum;
        sum += counters_[i]->dataSize;
    }
    beginOffset_ = 0;
    endOffset_ = AlignUp(sum, ResultsAlignment);
    totalSize_ = sum + endOffset_;
    for (ThreadTrace* trace : traces_) {
        if (trace != nullptr) {
            totalSize_ = AlignUp(totalSize_, trace->InfoAlignment());
            trace->infoOffset = totalSize_;
            totalSize_ += trace->infoSize;
        }
    }
    for (ThreadTrace* trace : traces_) {
        if (trace != nullptr) {
            totalSize_ = AlignUp(totalSize_, trace->DataAlignment());
            trace->dataOffset = totalSize_;
            totalSize_ += trace->dataSize;
        }
    }
    flags_ |= FlagFinalized;
    return Success;
}

Result PerfExperiment::GetGlobalCounterLayout(uint32_t* count, PerfCounterLayoutEntry* entries) const {
    if (count == nullptr) {
        return ErrorInvalidPointer;
    }
    const uint32_t n = counters_.Size();
    if (*count < n || !IsFinalized()) {
        if (*count != 0) {
            return ErrorInvalidValue;
        }
        *count = n;
        return Success;
    }
    if (entries == nullptr) {
        return ErrorInvalidPointer;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const PerfCounter& c = *counters_[i];
        entries[i] = {c.block,
                      c.instance,
                      c.slot,
                      c.eventId,
                      c.dataSize == 8 ? 1u : 0u,
                      beginOffset_ + c.offset,
                      endOffset_ + c.offset};
    }
    *count = n;
    return Success;
}

Result PerfExperiment::GetThreadTraceLayout(uint32_t* count, ThreadTraceLayoutEntry* entries) const {
    if (count == nullptr) {
        return ErrorInvalidPointer;
    }
    const uint32_t n = TraceCount();
    if (*count < n || !IsFinalized()) {
        if (*count != 0) {
            return ErrorInvalidValue;
        }
        *count = n;
        return Success;
    }
    if (entries == nullptr && n != 0) {
        return ErrorInvalidPointer;
    }
    uint32_t written = 0;
    for (const ThreadTrace* trace : traces_) {
        if (trace != nullptr) {
            entries[written++] = {trace->shaderEngine, trace->ComputeUnit(), trace->infoOffset,
                                  trace->infoSize,     trace->dataOffset,    trace->dataSize};
        }
    }
    *count = written;
    return Success;
}

} // namespace Platform
