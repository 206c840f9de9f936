#include "pipelines/base/InputSlot.h"

#include <string>

#include "core/base/Logger.h"
#include "pipelines/base/OutputSlot.h"
#include "pipelines/base/PipelineConnector.h"

namespace {

// The runtime's text for a code comes with its binding; until then the code
// stands for itself.
std::u16string ErrorText(MediaResultCode code) {
    const std::string digits = std::to_string(code);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

InputSlot::~InputSlot() = default;

bool InputSlot::RequestStop() {
    const bool asked = Slot::RequestStop();
    if (upstream_ && mode_ == ConnectionMode::Queued) upstream_->Queue().WakeReader();
    return asked;
}

void InputSlot::Run() {
    MediaResultCode last = MediaResult::Ok;
    while (!StopRequested()) {
        if (last == MediaResult::EndOfStream) {
            Pause();
            continue;
        }
        nqs::NQSDataPtr item;
        const MediaResultCode polled = upstream_->Poll(&item);
        if (polled == MediaResult::Ok || polled == MediaResult::EndOfStream) {
            last = Submit(polled == MediaResult::Ok ? item : nqs::NQSDataPtr(), false);
        } else {
            last = MediaResult::Repeat;
            Pause();
        }
    }
}

MediaResultCode InputSlot::Submit(const nqs::NQSDataPtr& item, bool direct) {
    PipelineElement* element = connector_->Element();
    nqs::NQSDataPtr current = item;
    MediaResultCode result = MediaResult::Ok;
    if (!current) {
        if (!StopRequested()) {
            while (element->StopInput(index_) == MediaResult::InputFull && !StopRequested()) {
                if (mode_ == ConnectionMode::Direct) {
                    connector_->PumpOutputs(false);
                } else {
                    Pause();
                }
            }
        }
        result = MediaResult::EndOfStream;
    } else if (!StopRequested()) {
        for (;;) {
            const MediaResultCode answer = element->SubmitInput(current, index_);
            if (answer == MediaResult::Ok || answer == MediaResult::AlsoAccepted) {
                if (current) ++connector_->framesIn;
                result = answer;
                break;
            }
            if (answer == MediaResult::EndOfStream) {
                result = answer;
                break;
            }
            if (answer == MediaResult::Repeat) {
                current.Reset();
                if (StopRequested()) {
                    result = answer;
                    break;
                }
                continue;
            }
            if (answer == MediaResult::InputFull || answer == MediaResult::Busy) {
                if (direct) {
                    const MediaResultCode pumped = connector_->PumpOutputs(false);
                    if (pumped != MediaResult::Ok && pumped != MediaResult::Repeat &&
                        pumped != MediaResult::AlsoAccepted) {
                        result = pumped;
                        break;
                    }
                } else {
                    Pause();
                }
                if (StopRequested()) {
                    result = answer;
                    break;
                }
                continue;
            }
            if (answer == MediaResult::Abort) return answer;
            Core::Logger::LogStdString(Core::Logger::kLevelError,
                                       u"SubmitInput() returned error: " + ErrorText(answer));
            result = answer;
            break;
        }
        if (result != MediaResult::Ok && result != MediaResult::EndOfStream) return result;
    }
    connector_->PumpOutputs(result == MediaResult::EndOfStream);
    if (!current) connector_->CheckEnded();
    return result;
}
