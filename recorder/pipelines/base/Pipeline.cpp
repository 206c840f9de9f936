#include "pipelines/base/Pipeline.h"

#include <cstdio>
#include <string>

#include "core/base/Logger.h"
#include "core/base/PreciseTime.h"

namespace {

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

} // namespace

Pipeline::~Pipeline() { Pipeline::Stop(); }

MediaResultCode Pipeline::ConnectSlots(const std::shared_ptr<PipelineElement>& element, int32_t inputSlot,
                                       const std::shared_ptr<PipelineElement>& upstream, int32_t outputSlot,
                                       int32_t queueSize, ConnectionMode mode) {
    nqs::NQSScopeLock guard(&lock_);
    std::shared_ptr<PipelineConnector> from;
    if (upstream) {
        for (const auto& connector : connectors_) {
            if (connector->Element() == upstream.get()) {
                from = connector;
                break;
            }
        }
    }
    if (from) from->last = false;
    auto connector = std::make_shared<PipelineConnector>(this, element);
    if (from) {
        auto output = std::make_shared<OutputSlot>(mode, from.get(), outputSlot);
        output->Queue().SetQueueSize(queueSize);
        auto input = std::make_shared<InputSlot>(mode, connector.get(), inputSlot);
        output->SetDownstream(input.get());
        input->SetUpstream(output.get());
        from->outputs.push_back(output);
        connector->inputs.push_back(input);
    } else {
        connector->first = true;
    }
    connectors_.push_back(connector);
    state_ = PipelineState::Connected;
    return MediaResult::Ok;
}

MediaResultCode Pipeline::Connect(const std::shared_ptr<PipelineElement>& element, int32_t queueSize,
                                  ConnectionMode mode) {
    nqs::NQSScopeLock guard(&lock_);
    std::shared_ptr<PipelineElement> upstream;
    if (!connectors_.empty()) {
        connectors_.back()->last = false;
        upstream = connectors_.back()->SharedElement();
    }
    return ConnectSlots(element, 0, upstream, 0, queueSize, mode);
}

MediaResultCode Pipeline::Start() {
    nqs::NQSScopeLock guard(&lock_);
    if (state_ != PipelineState::Connected) return MediaResult::WrongState;
    startTime_ = Core::GetPreciseTime100ns(false);
    for (const auto& connector : connectors_) connector->Start();
    state_ = PipelineState::Running;
    return MediaResult::Ok;
}

MediaResultCode Pipeline::Stop() {
    std::vector<std::shared_ptr<PipelineConnector>> connectors;
    {
        nqs::NQSScopeLock guard(&lock_);
        connectors = connectors_;
    }
    // Slot threads take the lock when they end the pipeline: it is not held
    // while they are waited for.
    for (const auto& connector : connectors) connector->Stop();
    nqs::NQSScopeLock guard(&lock_);
    connectors_.clear();
    state_ = PipelineState::Empty;
    return MediaResult::Ok;
}

void Pipeline::MarkEnded() {
    nqs::NQSScopeLock guard(&lock_);
    state_ = PipelineState::Ended;
    endTime_ = Core::GetPreciseTime100ns(false);
}

PipelineState Pipeline::GetState() {
    nqs::NQSScopeLock guard(&lock_);
    return state_;
}

int64_t Pipeline::StartTime() {
    nqs::NQSScopeLock guard(&lock_);
    return startTime_;
}

int64_t Pipeline::EndTime() {
    nqs::NQSScopeLock guard(&lock_);
    return endTime_;
}

void Pipeline::LogStatistics() {
    nqs::NQSScopeLock guard(&lock_);
    if (connectors_.empty()) return;
    const uint64_t frames = connectors_.back()->framesIn.load();
    for (const auto& connector : connectors_) {
        Core::Logger::LogStdString(Core::Logger::kLevelDebug, connector->Element()->GetDisplayResult());
    }
    const double duration = static_cast<double>(endTime_ - startTime_);
    // No frames or no time make no rate: both show as 0.
    const double perFrame = frames ? duration / 10000.0 / static_cast<double>(frames) : 0.0;
    const double perSecond = duration > 0 ? static_cast<double>(frames) / (duration / 10000000.0) : 0.0;
    char line[160];
    std::snprintf(line, sizeof(line), " Frames processed: %llu Frame process time: %.1fms FPS: %.1f",
                  static_cast<unsigned long long>(frames), perFrame, perSecond);
    Core::Logger::LogStdString(Core::Logger::kLevelDebug, Ascii(line));
}
