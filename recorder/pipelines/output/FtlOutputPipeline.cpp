#include "pipelines/output/FtlOutputPipeline.h"

#include <windows.h>

#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"

namespace {

void PostOutputError(int32_t result) {
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    if (HWND window = events ? events->GetWindowHandle() : nullptr) {
        PostMessageW(window, Core::DVR_EVENT_CAPTURE_PIPELINE_OUTPUT_ERROR, static_cast<WPARAM>(result), 0);
    }
}

// An interface property of a component, or none.
nqs::NQSInterfacePtr_T<nqs::NQSInterface> ReadInterface(nqs::NQSPropertyStorage* storage, const char16_t* name) {
    MediaVariant value;
    if (!storage || storage->GetProperty(name, &value) != MediaResult::Ok) return {};
    if (value.kind != MediaVariant::kInterface) return {};
    return nqs::NQSInterfacePtr_T<nqs::NQSInterface>(value.interfaceValue);
}

} // namespace

FtlOutputPipeline::FtlOutputPipeline(std::shared_ptr<Pipelines::FtlElement> element)
    : element_(element ? std::move(element) : std::make_shared<Pipelines::FtlElement>()), report_(PostOutputError) {}

FtlOutputPipeline::~FtlOutputPipeline() {
    Pipeline::Stop();
    element_.reset();
    queue_.reset();
}

MediaResultCode FtlOutputPipeline::Configure(OutputParameters parameters, Core::OutputTarget,
                                             std::shared_ptr<Pipelines::EncoderElement> video,
                                             nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio) {
    nqs::NQSScopeLock lock(&lock_);
    encoder_ = video;
    const int32_t frameRate = parameters.encoderConfig.frameRate;
    queue_ = std::make_shared<TrackedQueue>(static_cast<uint64_t>(frameRate > 0 ? frameRate : 0) * kQueueSeconds);
    // Only the AVC name: an FTL stream is always H.264.
    auto videoHeader = ReadInterface(video ? video->GetComponent() : nullptr, u"ExtraData");
    auto audioHeader = ReadInterface(audio.Get(), u"Out_ExtraData");
    element_->SetStreams(parameters.encoderConfig, std::move(videoHeader), std::move(audioHeader));
    return MediaResult::Ok;
}

MediaResultCode FtlOutputPipeline::ConnectInputs(std::shared_ptr<PipelineElement> video, int32_t videoSlot,
                                                 std::shared_ptr<PipelineElement> audio, int32_t audioSlot) {
    nqs::NQSScopeLock lock(&lock_);
    if (!queue_) return MediaResult::Failed;
    if (video) ConnectSlots(video, 0, nullptr, 0, 1, ConnectionMode::Direct);
    if (audio) ConnectSlots(audio, 0, nullptr, 0, 1, ConnectionMode::Direct);
    // Lane 0 and element input 0 carry video, lane 1 and input 1 audio,
    // whichever splitter slots feed them. A missing source leaves its lane
    // empty; both lanes still reach the element once the queue is placed.
    if (video) ConnectSlots(queue_, 0, video, videoSlot, 60, ConnectionMode::Queued);
    if (audio) ConnectSlots(queue_, 1, audio, audioSlot, 60, ConnectionMode::Queued);
    if (video || audio) {
        ConnectSlots(element_, 0, queue_, 0, 60, ConnectionMode::Queued);
        ConnectSlots(element_, 1, queue_, 1, 60, ConnectionMode::Queued);
    }
    return Start();
}

MediaResultCode FtlOutputPipeline::SetPath(std::u16string ingest) {
    nqs::NQSScopeLock lock(&lock_);
    const int32_t result = element_->Connect(std::move(ingest));
    if (result != 0 && report_) report_(result);
    return result;
}

MediaResultCode FtlOutputPipeline::StartOutput() {
    nqs::NQSScopeLock lock(&lock_);
    element_->SetEnabled(true);
    // The element sends what comes: without a key frame now, the ingest's
    // viewers wait for the encoder's next one, and at constant bit rate
    // that comes a period of frames later.
    if (const std::shared_ptr<Pipelines::EncoderElement> encoder = encoder_.lock()) encoder->RequestKeyFrame();
    return MediaResult::Ok;
}

MediaResultCode FtlOutputPipeline::StopOutput() {
    nqs::NQSScopeLock lock(&lock_);
    element_->SetEnabled(false);
    return MediaResult::Ok;
}

bool FtlOutputPipeline::IsOutputActive() {
    nqs::NQSScopeLock lock(&lock_);
    return element_->IsEnabled();
}
