#include "control/base/PipelineStatistics.h"

namespace {

struct Layout {
    int32_t id;
    char kind; // 'i' integer, 'l' long, 'r' real
    int32_t capacity;
};

constexpr Layout kLayout[] = {
    {0, 'i', 1},  {1, 'i', 120}, {2, 'l', 120}, {3, 'l', 120}, {4, 'l', 120}, {5, 'l', 120},
    {6, 'i', 1},  {7, 'r', 30},  {8, 'i', 30},  {9, 'i', 30},  {10, 'i', 1},  {11, 'i', 1},
    {12, 'i', 1}, {13, 'i', 1},  {14, 'i', 1},  {15, 'i', 1},  {16, 'l', 10}, {17, 'l', 10},
};

} // namespace

PipelineStatistics::PipelineStatistics() {
    for (const Layout& l : kLayout) {
        if (l.kind == 'i') ints_[l.id] = std::make_unique<IntWindow>(l.capacity);
        if (l.kind == 'l') longs_[l.id] = std::make_unique<LongWindow>(l.capacity);
        if (l.kind == 'r') reals_[l.id] = std::make_unique<RealWindow>(l.capacity);
    }
}

namespace {

// The window of that id in one kind's map; none when the id is of another kind.
template <typename Window> Window* Find(const std::map<int32_t, std::unique_ptr<Window>>& windows, int32_t id) {
    auto it = windows.find(id);
    return it == windows.end() ? nullptr : it->second.get();
}

} // namespace

PipelineStatistics::IntWindow* PipelineStatistics::Int(int32_t id) { return Find(ints_, id); }

PipelineStatistics::LongWindow* PipelineStatistics::Long(int32_t id) { return Find(longs_, id); }

void PipelineStatistics::SetValue(int32_t id, int32_t value) {
    Core::ScopedLock guard(&lock_);
    if (IntWindow* w = Int(id)) w->Push(value);
}

int32_t PipelineStatistics::GetValue(int32_t id) {
    Core::ScopedLock guard(&lock_);
    IntWindow* w = Int(id);
    return w ? w->Latest() : 0;
}

int32_t PipelineStatistics::GetValue9() {
    Core::ScopedLock guard(&lock_);
    return Int(kOutputQueueBytes)->Average();
}

void PipelineStatistics::AddSample(int32_t id, int64_t value) {
    Core::ScopedLock guard(&lock_);
    if (LongWindow* w = Long(id)) w->Push(value);
}

int64_t PipelineStatistics::GetAverage(int32_t id) {
    Core::ScopedLock guard(&lock_);
    LongWindow* w = Long(id);
    return w ? w->Average() : 0;
}

int64_t PipelineStatistics::GetLastSample(int32_t id) {
    Core::ScopedLock guard(&lock_);
    LongWindow* w = Long(id);
    return w ? w->Latest() : 0;
}

void PipelineStatistics::SetDouble(double value) {
    Core::ScopedLock guard(&lock_);
    reals_[kOutputQueueFill]->Push(value);
}

double PipelineStatistics::GetDouble() {
    Core::ScopedLock guard(&lock_);
    return reals_[kOutputQueueFill]->Latest();
}

void PipelineStatistics::Reset(int32_t id) {
    Core::ScopedLock guard(&lock_);
    if (IntWindow* w = Int(id)) w->Clear();
    if (LongWindow* w = Long(id)) w->Clear();
    if (id == kOutputQueueFill) reals_[id]->Clear();
}

void PipelineStatistics::ResetAll() {
    Core::ScopedLock guard(&lock_);
    for (auto& entry : longs_) entry.second->Clear();
    for (auto& entry : ints_) entry.second->Clear();
    for (auto& entry : reals_) entry.second->Clear();
}
