#include "pipelines/base/OutputSlot.h"

#include "pipelines/base/InputSlot.h"
#include "pipelines/base/PipelineConnector.h"

namespace {
constexpr DWORD kQueueWaitMs = 50;
}

OutputSlot::~OutputSlot() { queue_.Clear(); }

MediaResultCode OutputSlot::Poll(nqs::NQSDataPtr* item) {
    int32_t id = 0;
    if (!queue_.Get(&id, item, kQueueWaitMs)) return MediaResult::Repeat;
    if (*item) return MediaResult::Ok;
    connector_->CheckEnded();
    return MediaResult::EndOfStream;
}

MediaResultCode OutputSlot::Forward(const nqs::NQSDataPtr& item) {
    if (mode_ != ConnectionMode::Queued) return downstream_->Submit(item, true);
    // An item that meets a full queue at stop time is dropped.
    while (!StopRequested()) {
        if (queue_.Add(0, item, 0, kQueueWaitMs)) break;
    }
    return MediaResult::Ok;
}

MediaResultCode OutputSlot::Pump(bool keepGoing) {
    PipelineElement* element = connector_->Element();
    MediaResultCode result = MediaResult::Ok;
    while (!StopRequested()) {
        nqs::NQSDataPtr item;
        const MediaResultCode answer = element->QueryOutput(&item, index_);
        if (item) {
            if (answer == MediaResult::EndOfStream) keepGoing = true;
            ++connector_->framesOut;
            const MediaResultCode forwarded = Forward(item);
            if (mode_ != ConnectionMode::Queued) result = forwarded;
            continue;
        }
        if (answer == MediaResult::EndOfStream) {
            keepGoing = true;
            const MediaResultCode forwarded = Forward(nqs::NQSDataPtr());
            result = mode_ == ConnectionMode::Queued ? MediaResult::EndOfStream : forwarded;
        } else {
            result = answer == MediaResult::Ok ? MediaResult::Repeat : answer;
        }
        if (!keepGoing || result == MediaResult::EndOfStream) break;
        Pause();
    }
    if (keepGoing) connector_->CheckEnded();
    return result;
}

void OutputSlot::Run() {
    MediaResultCode last = MediaResult::Ok;
    while (!StopRequested()) {
        if (last == MediaResult::EndOfStream) {
            Pause();
            continue;
        }
        last = Pump(false);
        if (last != MediaResult::Ok) Pause();
    }
}
