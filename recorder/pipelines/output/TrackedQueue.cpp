/*
 * Both slots share one lock, one end flag and one set of counters. SubmitInput appends to a slot,
 * QueryOutput takes from its front, and both then call PublishStatistics, which reports only when
 * a report is due. StopInput discards its own slot's items but ends the queue as a whole: the
 * other slot can still be read out, and then answers EndOfStream instead of Abort.
 */
#include "pipelines/output/TrackedQueue.h"

#include <string>

#include <windows.h>

#include "control/base/PipelineStatistics.h"
#include "core/ServiceLocator.h"
#include "core/base/Logger.h"

TrackedQueue::TrackedQueue(uint64_t capacity) : capacity_(capacity) {}

bool TrackedQueue::BadSlot(int32_t slot) {
    if (slot == 0 || slot == 1) return false;
    const std::string number = std::to_string(slot);
    Core::Logger::LogStdString(Core::Logger::kLevelError, u"Bad slot=" + std::u16string(number.begin(), number.end()));
    return true;
}

MediaResultCode TrackedQueue::SubmitInput(const nqs::NQSDataPtr& item, int32_t slot) {
    nqs::NQSScopeLock lock(&lock_);
    if (BadSlot(slot)) return MediaResult::InvalidArgument;
    auto& list = items_[slot];
    // A full slot still answers Ok, so the producer gets no sign to wait. At capacity 60 the sixty
    // older items stay and the new one is lost.
    if (list.size() >= capacity_) {
        ++dropped_;
    } else {
        list.push_back(item);
    }
    PublishStatistics();
    return MediaResult::Ok;
}

MediaResultCode TrackedQueue::QueryOutput(nqs::NQSDataPtr* item, int32_t slot) {
    nqs::NQSScopeLock lock(&lock_);
    if (BadSlot(slot) || !item) return MediaResult::InvalidArgument;
    auto& list = items_[slot];
    if (list.empty()) return ended_ ? MediaResult::EndOfStream : MediaResult::Abort;
    *item = list.front();
    list.pop_front();
    if (*item) {
        if (nqs::NQSBuffer* buffer = (*item)->AsBuffer()) bytes_ += static_cast<int32_t>(buffer->GetSize());
    }
    PublishStatistics();
    return MediaResult::Ok;
}

MediaResultCode TrackedQueue::StopInput(int32_t slot) {
    nqs::NQSScopeLock lock(&lock_);
    if (BadSlot(slot)) return MediaResult::InvalidArgument;
    ended_ = true;
    items_[slot].clear();
    lastPublication_ = 0;
    dropped_ = bytes_ = 0;
    return MediaResult::Ok;
}

// Needs lock_ held by the caller, since it reads and zeroes the shared counters. After a report at
// tick 5000, calls up to 6000 return early and 6001 reports again.
void TrackedQueue::PublishStatistics() {
    const uint64_t now = GetTickCount64();
    if (now <= lastPublication_ + 1000) return;
    PipelineStatistics* statistics = Core::ServiceLocator::GetPipelineStatistics();
    statistics->SetDouble(capacity_ ? static_cast<double>(items_[0].size()) / static_cast<double>(capacity_) : 0.0);
    statistics->SetValue(PipelineStatistics::kOutputQueueBytes, bytes_);
    statistics->SetValue(PipelineStatistics::kOutputQueueItems, dropped_);
    lastPublication_ = now;
    bytes_ = dropped_ = 0;
}
