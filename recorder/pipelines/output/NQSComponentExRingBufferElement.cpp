/*
 * Holds the newest stretch of each input in a queue of its own and passes it to the component on
 * request. Accepting an item trims every queue, so time stamps and not a count bound their length.
 * A flush sends restamped copies and empties the queues. The calls share one lock, which the same
 * thread takes again when one calls another.
 */
#include "pipelines/output/NQSComponentExRingBufferElement.h"

#include <limits>
#include <string>

#include "core/base/Logger.h"
#include "nqs/NQSDataCopy.h"

// The queues are counted once, here; a null component gives none, so every slot is then refused.
NQSComponentExRingBufferElement::NQSComponentExRingBufferElement(nqs::NQSComponentEx* component, int64_t seconds)
    : NQSComponentExElement(component, 241, false), seconds_(seconds),
      kept_(component ? static_cast<size_t>(std::max(0, component->GetInputCount())) : 0) {}

NQSComponentExRingBufferElement::~NQSComponentExRingBufferElement() {
    nqs::NQSScopeLock lock(&lock_);
    kept_.clear();
}

bool NQSComponentExRingBufferElement::BadSlot(int32_t slot) {
    if (slot >= 0 && static_cast<size_t>(slot) < kept_.size()) return false;
    const std::string number = std::to_string(slot);
    Core::Logger::LogStdString(Core::Logger::kLevelError, u"Bad slot=" + std::u16string(number.begin(), number.end()));
    return true;
}

MediaResultCode NQSComponentExRingBufferElement::SubmitInput(const nqs::NQSDataPtr& item, int32_t slot) {
    nqs::NQSScopeLock lock(&lock_);
    if (BadSlot(slot)) return MediaResult::InvalidArgument;
    if (!item) return MediaResult::Ok;
    kept_[static_cast<size_t>(slot)].push_back(item);
    Trim();
    return MediaResult::Ok;
}

void NQSComponentExRingBufferElement::Trim() {
    nqs::NQSScopeLock lock(&lock_);
    for (auto& list : kept_) {
        // Stamps run at 10,000,000 a second. With 30 seconds and a newest stamp of 400,000,000 the
        // limit is 100,000,000: an item at 99,999,999 goes, one at the limit stays. Each queue is
        // measured against its own newest item.
        while (!list.empty() && list.front()->GetPts() < list.back()->GetPts() - seconds_ * 10000000) {
            list.pop_front();
        }
    }
}

void NQSComponentExRingBufferElement::SetDuration(int64_t seconds) {
    nqs::NQSScopeLock lock(&lock_);
    seconds_ = seconds;
    Trim();
}

size_t NQSComponentExRingBufferElement::KeptCount(int32_t slot) {
    nqs::NQSScopeLock lock(&lock_);
    return slot >= 0 && static_cast<size_t>(slot) < kept_.size() ? kept_[static_cast<size_t>(slot)].size() : 0;
}

void NQSComponentExRingBufferElement::Flush() {
    nqs::NQSScopeLock lock(&lock_);
    if (!component_) return;
    int64_t base = std::numeric_limits<int64_t>::max();
    for (const auto& list : kept_) {
        if (!list.empty()) base = std::min(base, list.front()->GetPts());
    }
    for (size_t index = 0; index < kept_.size(); ++index) {
        nqs::NQSInput* input = nullptr;
        if (component_->GetInputCount() > 0 && component_->GetInput(static_cast<int32_t>(index), &input) == 0 &&
            input) {
            for (const nqs::NQSDataPtr& item : kept_[index]) {
                // The kept item is shared with the other outputs: the new
                // time goes on a copy.
                nqs::NQSData* copy = nullptr;
                if (nqs::DuplicateWithProperties(item.Get(), &copy) != MediaResult::Ok) continue;
                // Queues starting at 50,000,000 and 52,000,000 share the base 50,000,000, so the
                // second starts at 2,000,000 and keeps its 0.2 second delay.
                copy->SetPts(item->GetPts() - base);
                input->SubmitInput(copy);
                copy->Release();
            }
            input->Release();
        }
        // Emptied even when the input could not be had, so no later flush repeats these items.
        kept_[index].clear();
    }
}

MediaResultCode NQSComponentExRingBufferElement::StopInput(int32_t slot) {
    nqs::NQSScopeLock lock(&lock_);
    if (BadSlot(slot)) return MediaResult::InvalidArgument;
    kept_[static_cast<size_t>(slot)].clear();
    return NQSComponentExElement::StopInput(slot);
}
