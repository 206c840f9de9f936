#include "pipelines/base/NQSQueue.h"

namespace nqs {

NQSQueue::NQSQueue() = default;

NQSQueue::~NQSQueue() { Clear(); }

bool NQSQueue::SetQueueSize(int32_t n) {
    places_.Create(n, n > 0 ? n + 1 : 0, nullptr);
    size_ = n;
    return true;
}

bool NQSQueue::Add(int32_t id, const NQSDataPtr& item, int32_t priority, DWORD ms) {
    if (!places_.Wait(ms)) return false;
    NQSScopeLock guard(&lock_);
    auto at = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->priority >= priority) at = std::next(it);
    }
    entries_.insert(at, Entry{item, id, priority});
    ready_.Set();
    return true;
}

bool NQSQueue::TakeFront(int32_t* id, NQSDataPtr* item) {
    NQSScopeLock guard(&lock_);
    if (entries_.empty()) return false;
    if (id) *id = entries_.front().id;
    *item = std::move(entries_.front().item);
    entries_.pop_front();
    places_.Release();
    if (entries_.empty()) ready_.Reset();
    return true;
}

bool NQSQueue::Get(int32_t* id, NQSDataPtr* item, DWORD ms) {
    if (!item) return false;
    if (TakeFront(id, item)) return true;
    // The wake is one signal of an auto-reset event, taken by the first
    // wait after it: the flag keeps every later Get from waiting.
    if (!readerStopping_.load()) ready_.Wait(ms);
    return TakeFront(id, item);
}

void NQSQueue::WakeReader() {
    NQSScopeLock guard(&lock_);
    readerStopping_ = true;
    ready_.Set();
}

void NQSQueue::Clear() {
    NQSDataPtr item;
    while (TakeFront(nullptr, &item)) item.Reset();
}

int32_t NQSQueue::GetSize() {
    NQSScopeLock guard(&lock_);
    return static_cast<int32_t>(entries_.size());
}

} // namespace nqs
