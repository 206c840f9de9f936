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
    if (spmTrace_ != nullptr) {
        for (uint32_t i = 0; i < spmTrace_->counters.Size(); ++i) {
            Delete(*callbacks_, spmTrace_->counters[i]);
        }
        Delete(*callbacks_, spmTrace_);
    }
    counters_.FreeStorage();
}

Result PerfExperiment::AddSpmTrace(const SpmTraceInfo& info) {
    // One streaming trace per experiment.
    if (IsFinalized() || spmTrace_ != nullptr) {
        return ErrorUnavailable;
    }
    spmTrace_ = CreateSpmTrace();
    if (spmTrace_ == nullptr) {
        return ErrorOutOfMemory;
    }
    Result result = spmTrace_->Init(info);
    if (result != Success) {
        return result;
    }
    Vector<SpmCounter*, 8> made(callbacks_);
    result = GroupSpmCounters(info, &made);
    for (uint32_t i = 0; i < made.Size() && result == Success; ++i) {
        result = spmTrace_->counters.PushBack(made[i]);
        spmTrace_->needsIndex = spmTrace_->needsIndex || made[i]->NeedsIndex();
    }
    if (result != Success) {
        // Nothing of a failed grouping stays with the trace.
        spmTrace_->counters.Clear();
        spmTrace_->needsIndex = false;
        for (uint32_t i = 0; i < made.Size(); ++i) {
            Delete(*callbacks_, made[i]);
        }
    }
    made.FreeStorage();
    return result;
}

Result PerfExperiment::GroupSpmCounters(const SpmTraceInfo& info, Vector<SpmCounter*, 8>* made) {
    for (uint32_t c = 0; c < info.counterCount; ++c) {
        const SpmCounterRequest& request = info.counters[c];
        const uint32_t subUnits = GetBlockSubUnitCount(request.block);
        Result last = Success;
        bool placed = subUnits == 0; // a block without sub-units ignores it
        for (uint32_t unit = 0; unit < subUnits && !placed; ++unit) {
            SpmCounter* counter = nullptr;
            for (uint32_t i = 0; i < made->Size(); ++i) {
                SpmCounter* m = (*made)[i];
                if (m->block == request.block && m->instance == request.instance && m->subUnit == unit) {
                    counter = m;
                    break;
                }
            }
            if (counter == nullptr) {
                counter = CreateSpmCounter(request.block, request.instance, unit);
                if (counter == nullptr) {
                    return ErrorOutOfMemory;
                }
                if (made->PushBack(counter) != Success) {
                    Delete(*callbacks_, counter);
                    return ErrorOutOfMemory;
                }
                last = counter->AddEvent(request.eventId);
                if (last == Success) {
                    NoteSpmBlock(request.block, counter->NeedsIndex());
                }
            } else {
                last = counter->AddEvent(request.eventId);
            }
            placed = last == Success;
        }
        if (!placed) {
            return last;
        }
    }
    return Success;
}

uint64_t PerfExperiment::ResultsAddress() const {
    return memory_ != nullptr ? memory_->GpuVirtAddr() + memoryOffset_ : 0;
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

Result PerfExperiment::BindGpuMemory(IGpuMemory* bound, uint64_t offset) {
    GpuMemory* memory = GpuMemory::Of(bound);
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
    Result result = Success;
    if (spmTrace_ != nullptr) {
        result = spmTrace_->PrepareSegments();
        spmTrace_->offset = totalSize_;
        totalSize_ += spmTrace_->GetSize();
    }
    flags_ |= FlagFinalized;
    return result;
}

// The layouts' count rules: before finalisation, or with room for fewer
// than n entries, a count of 0 is answered with n and any other is -9.
bool PerfExperiment::AnswersCountOnly(uint32_t n, uint32_t* count, Result* result) const {
    if (*count >= n && IsFinalized()) {
        return false;
    }
    *result = *count != 0 ? ErrorInvalidValue : Success;
    if (*count == 0) {
        *count = n;
    }
    return true;
}

Result PerfExperiment::GetGlobalCounterLayout(uint32_t* count, PerfCounterLayoutEntry* entries) const {
    if (count == nullptr) {
        return ErrorInvalidPointer;
    }
    const uint32_t n = counters_.Size();
    if (Result answered = Success; AnswersCountOnly(n, count, &answered)) {
        return answered;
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

Result PerfExperiment::GetSpmTraceLayout(SpmTraceLayout* layout, uint32_t* count,
                                         SpmCounterLayoutEntry* entries) const {
    if (layout == nullptr || count == nullptr) {
        return ErrorInvalidPointer;
    }
    const uint32_t n = spmTrace_ != nullptr ? spmTrace_->EventCount() : 0;
    if (Result answered = Success; AnswersCountOnly(n, count, &answered)) {
        return answered;
    }
    if (entries == nullptr && n != 0) {
        return ErrorInvalidPointer;
    }
    *layout = {};
    if (spmTrace_ != nullptr) {
        spmTrace_->GetLayout(layout, entries);
    }
    *count = n;
    return Success;
}

Result PerfExperiment::GetThreadTraceLayout(uint32_t* count, ThreadTraceLayoutEntry* entries) const {
    if (count == nullptr) {
        return ErrorInvalidPointer;
    }
    const uint32_t n = TraceCount();
    if (Result answered = Success; AnswersCountOnly(n, count, &answered)) {
        return answered;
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
