/*
 * Stands between the pipeline and a component as a gate: while enabled it passes copies of the
 * items on, with time stamps counted from the first one accepted. SetEnabled opens and closes it
 * at once, while SetEndTime lets the inputs run up to a common end. The per-slot arrays record
 * which inputs have ended and the last time each one delivered; once all have ended, StopInput
 * drains the component. The state is guarded by lock_, which must be re-entrant because StopInput
 * calls InputsEnded while holding it.
 */
#include "pipelines/output/NQSComponentExElement.h"

#include <algorithm>

#include <windows.h>

#include "control/base/PipelineStatistics.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "nqs/NQSDataCopy.h"

namespace {

// Posted, not sent: SubmitInput reports with lock_ held, and a send would keep the lock until the
// window had answered.
void PostOutputError(MediaResultCode result) {
    if (HWND window = Core::ServiceLocator::GetEventManager()->GetWindowHandle()) {
        PostMessageW(window, Core::DVR_EVENT_CAPTURE_PIPELINE_OUTPUT_ERROR, static_cast<WPARAM>(result), 0);
    }
}

} // namespace

// The component may be null and come later through SetComponent. The gate takes a reference of its
// own, which the destructor gives back.
NQSComponentExElement::NQSComponentExElement(nqs::NQSComponentEx* component, uint32_t tag, bool keyFrameWait)
    : component_(component), tag_(tag), keyFrameWait_(keyFrameWait), report_(PostOutputError) {
    if (component_) component_->Acquire();
    SizeState();
}

NQSComponentExElement::~NQSComponentExElement() {
    if (component_) component_->Release();
}

// One state entry per output of the component, or per input when it has none.
void NQSComponentExElement::SizeState() {
    if (!component_) return;
    const int32_t outputs = component_->GetOutputCount();
    // A muxer with two inputs and no outputs gets two entries.
    const size_t count = static_cast<size_t>(std::max(0, outputs > 0 ? outputs : component_->GetInputCount()));
    // resize fills just the new entries, so a mark from MarkInputUnlinked survives a change to a
    // component of the same size.
    ended_.resize(count, false);
    lastPts_.resize(count, -1);
    reachedEnd_.resize(count, false);
}

void NQSComponentExElement::CloseWhenAllAtTheEnd() {
    for (size_t i = 0; i < ended_.size(); ++i) {
        // One linked input still short of the end time keeps the gate open, so audio and video
        // both run up to the same end.
        if (!ended_[i] && !reachedEnd_[i]) return;
    }
    enabled_ = false;
    startPts_ = -1;
}

int32_t NQSComponentExElement::GetInputSlotCount() { return GetInputCount(); }
int32_t NQSComponentExElement::GetOutputSlotCount() { return GetOutputCount(); }

int32_t NQSComponentExElement::GetInputCount() {
    nqs::NQSScopeLock lock(&lock_);
    return component_ ? component_->GetInputCount() : 0;
}

int32_t NQSComponentExElement::GetOutputCount() {
    nqs::NQSScopeLock lock(&lock_);
    return component_ ? component_->GetOutputCount() : 0;
}

MediaResultCode NQSComponentExElement::GetInput(int32_t index, nqs::NQSInput** input) {
    nqs::NQSScopeLock lock(&lock_);
    if (!component_) return MediaResult::NotInitialized;
    // The caller has to release what it gets, as SubmitInput and QueryOutput do with theirs.
    return component_->GetInput(index, input);
}

MediaResultCode NQSComponentExElement::GetOutput(int32_t index, nqs::NQSOutput** output) {
    nqs::NQSScopeLock lock(&lock_);
    if (!component_) return MediaResult::NotInitialized;
    return component_->GetOutput(index, output);
}

void NQSComponentExElement::SetComponent(nqs::NQSComponentEx* component) {
    nqs::NQSScopeLock lock(&lock_);
    if (component != component_) {
        if (component) component->Acquire();
        if (component_) component_->Release();
        component_ = component;
    }
    SizeState();
    // The next accepted item sets a new zero point for the new component.
    startPts_ = -1;
}

void NQSComponentExElement::SetEndTime(int64_t pts) {
    nqs::NQSScopeLock lock(&lock_);
    // In the source's time, not counted from the start of the output; a negative value means no
    // end.
    endPts_ = pts;
    std::fill(reachedEnd_.begin(), reachedEnd_.end(), false);
}

void NQSComponentExElement::SetEnabled(bool on) {
    nqs::NQSScopeLock lock(&lock_);
    endPts_ = -1;
    std::fill(reachedEnd_.begin(), reachedEnd_.end(), false);
    // Enabling an open gate cancels a pending end time but keeps the zero point, so the running
    // output's time stamps go on without a jump.
    if (on == enabled_) return;
    startPts_ = -1;
    std::fill(lastPts_.begin(), lastPts_.end(), -1);
    enabled_ = on;
}

void NQSComponentExElement::MarkInputUnlinked(int32_t slot) {
    nqs::NQSScopeLock lock(&lock_);
    // An input without a source would never report its end, and InputsEnded would wait for it for
    // good.
    if (slot >= 0 && static_cast<size_t>(slot) < ended_.size()) ended_[static_cast<size_t>(slot)] = true;
}

bool NQSComponentExElement::IsEnabled() {
    nqs::NQSScopeLock lock(&lock_);
    return enabled_;
}

bool NQSComponentExElement::IsVideoItem(nqs::NQSData* item) {
    return item && (item->HasProperty(u"OutputDataType") || item->HasProperty(u"HevcOutputDataType"));
}

bool NQSComponentExElement::IsKeyFrame(nqs::NQSData* item) {
    if (!item) return false;
    MediaVariant value, number;
    const bool found = item->GetProperty(u"OutputDataType", &value) == MediaResult::Ok ||
                       item->GetProperty(u"HevcOutputDataType", &value) == MediaResult::Ok;
    if (!found || MediaVariant::ChangeType(&number, &value, MediaVariant::kInt64) != MediaResult::Ok) return false;
    // An item with neither property, such as audio, has already returned false, so it can't start
    // an output that waits for a key frame.
    return number.int64Value == 0 || number.int64Value == 1;
}

MediaResultCode NQSComponentExElement::SubmitInput(const nqs::NQSDataPtr& item, int32_t slot) {
    nqs::NQSScopeLock lock(&lock_);
    // A closed gate swallows items with Ok, even without a component, so the source keeps running.
    // An open one without a component refuses them.
    if (!enabled_) return MediaResult::Ok;
    if (!component_ || slot < 0 || static_cast<size_t>(slot) >= lastPts_.size()) return MediaResult::InvalidArgument;
    nqs::NQSInterfacePtr_T<nqs::NQSInput> input;
    if (component_->GetInputCount() > 0) {
        nqs::NQSInput* raw = nullptr;
        if (component_->GetInput(slot, &raw) != MediaResult::Ok || !raw) return MediaResult::InvalidArgument;
        input = nqs::NQSInterfacePtr_T<nqs::NQSInput>::Attach(raw);
    }
    if (!item) {
        const MediaResultCode drained = component_->Drain();
        // A component with outputs gets this mark later, when QueryOutput sees EndOfStream.
        if (component_->GetOutputCount() == 0) ended_[static_cast<size_t>(slot)] = true;
        return drained;
    }
    // The end itself is left out: with an end of 5000, an item at 4999 passes and one at 5000 is
    // dropped.
    if (endPts_ >= 0 && item->GetPts() >= endPts_) {
        reachedEnd_[static_cast<size_t>(slot)] = true;
        CloseWhenAllAtTheEnd();
        return MediaResult::Ok;
    }
    nqs::NQSData* raw = nullptr;
    // The time stamp is rewritten below, and the source's item must keep its own.
    if (const MediaResultCode r = nqs::DuplicateWithProperties(item.Get(), &raw); r != MediaResult::Ok) return r;
    const nqs::NQSDataPtr copy = nqs::NQSDataPtr::Attach(raw);
    if (startPts_ == -1) {
        if (keyFrameWait_ && !IsKeyFrame(copy.Get())) return MediaResult::Ok;
        // One zero point for all slots keeps audio and video in step. If video starts it at 1000,
        // audio at 1200 goes out as 200 and audio at 900 is dropped as -100.
        startPts_ = copy->GetPts();
        Core::Logger::LogDebug(Core::kPipelineComponent, "starting pts %lld", static_cast<long long>(startPts_));
    }
    Core::ServiceLocator::GetPipelineStatistics()->AddSample(
        IsVideoItem(copy.Get()) ? PipelineStatistics::kMuxerVideoTime : PipelineStatistics::kMuxerAudioTime,
        copy->GetPts());
    const int64_t relative = copy->GetPts() - startPts_;
    if (relative < 0) {
        Core::Logger::LogWarning(Core::kPipelineComponent, "pts is negative %lld", static_cast<long long>(relative));
        return MediaResult::Ok;
    }
    int64_t& last = lastPts_[static_cast<size_t>(slot)];
    // Times must rise strictly within a slot: after 200, another 200 is dropped and 201 passes. -1
    // means nothing has been taken yet.
    if (last != -1 && last >= relative) {
        Core::Logger::LogWarning(Core::kPipelineComponent, "pts is invalid %lld, last pts %lld",
                                 static_cast<long long>(relative), static_cast<long long>(last));
        return MediaResult::Ok;
    }
    copy->SetPts(relative);
    const MediaResultCode r = input ? input->SubmitInput(copy.Get()) : component_->SubmitInput(copy.Get());
    if (r == MediaResult::Ok) {
        // Only a taken item moves the input's time on: one refused as busy is
        // offered again with the same time stamp and must pass.
        last = relative;
        return MediaResult::Ok;
    }
    Core::Logger::LogError(Core::kPipelineComponent, "Muxer SubmitInput failed %d", r);
    // The report carries the component's own code; the caller gets Busy as InputFull and Failed as
    // EndOfStream.
    if (report_) report_(r);
    if (r == MediaResult::Busy) return MediaResult::InputFull;
    if (r == MediaResult::Failed) return MediaResult::EndOfStream;
    return r;
}

MediaResultCode NQSComponentExElement::QueryOutput(nqs::NQSDataPtr* item, int32_t slot) {
    nqs::NQSScopeLock lock(&lock_);
    if (!component_ || !item) return MediaResult::InvalidArgument;
    nqs::NQSData* raw = nullptr;
    MediaResultCode r;
    if (component_->GetOutputCount() > 0) {
        nqs::NQSOutput* output = nullptr;
        if (component_->GetOutput(slot, &output) != MediaResult::Ok || !output) return MediaResult::InvalidArgument;
        r = output->QueryOutput(&raw);
        output->Release();
    } else {
        r = component_->QueryOutput(&raw);
    }
    if (r == MediaResult::EndOfStream && slot >= 0 && static_cast<size_t>(slot) < ended_.size()) {
        ended_[static_cast<size_t>(slot)] = true;
    }
    *item = nqs::NQSDataPtr::Attach(raw);
    // Repeat turns into Ok, and raw may still be null then, so a caller has to test the item as
    // well as the code.
    return r == MediaResult::Repeat ? MediaResult::Ok : r;
}

MediaResultCode NQSComponentExElement::StopInput(int32_t slot) {
    nqs::NQSScopeLock lock(&lock_);
    if (slot >= 0 && static_cast<size_t>(slot) < ended_.size()) {
        ended_[static_cast<size_t>(slot)] = true;
        lastPts_[static_cast<size_t>(slot)] = -1;
    }
    // With an end time set, the other inputs may go on to it; without one, the first input to stop
    // closes the gate for all.
    if (endPts_ >= 0) {
        CloseWhenAllAtTheEnd();
    } else {
        enabled_ = false;
        startPts_ = -1;
    }
    // Draining waits for the last input, so the others' remaining items aren't cut off.
    if (InputsEnded() == MediaResult::EndOfStream && component_) return component_->Drain();
    return MediaResult::Ok;
}

MediaResultCode NQSComponentExElement::InputsEnded() {
    nqs::NQSScopeLock lock(&lock_);
    // With no entries at all the answer is EndOfStream, which is why StopInput also tests
    // component_.
    for (bool ended : ended_) {
        if (!ended) return MediaResult::Ok;
    }
    return MediaResult::EndOfStream;
}
