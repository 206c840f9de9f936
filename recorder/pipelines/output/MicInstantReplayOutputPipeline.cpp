/*
 * Keeps recent microphone audio in a ring gate and writes it to a file when a clip is saved.
 * Configure builds the ring over the muxer and stores it twice, as ring_ for saving and as gate_
 * for the base class. A save names and opens the muxer, flushes the ring into it and closes it.
 */
#include "pipelines/output/MicInstantReplayOutputPipeline.h"

#include "core/Configurations.h"
#include "core/ServiceLocator.h"

MediaResultCode MicInstantReplayOutputPipeline::Configure(OutputParameters parameters, Core::OutputTarget target,
                                                          std::shared_ptr<Pipelines::EncoderElement>,
                                                          nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio) {
    nqs::NQSScopeLock lock(&lock_);
    if (const MediaResultCode r = LoadMuxer(parameters); r != MediaResult::Ok) {
        // With both dropped, StartOutput, SetDuration and SaveRingBuffer do nothing instead of
        // reaching an earlier muxer.
        ring_.reset();
        gate_.reset();
        return r;
    }
    OutputPipeline::Configure(parameters, std::move(target), nullptr, std::move(audio));
    ring_ = std::make_shared<NQSComponentExRingBufferElement>(
        muxer_, Core::ServiceLocator::GetConfigurations()->GetInstantReplayDuration());
    gate_ = ring_;
    return MediaResult::Ok;
}

MediaResultCode MicInstantReplayOutputPipeline::SetPath(std::u16string path) {
    return OutputPipeline::SetPath(std::move(path));
}

MediaResultCode MicInstantReplayOutputPipeline::StartOutput() {
    nqs::NQSScopeLock lock(&lock_);
    if (!gate_) return MediaResult::Ok;
    if (muxer_) muxer_->Init(0, 0, 0);
    gate_->SetEnabled(true);
    return MediaResult::Ok;
}

void MicInstantReplayOutputPipeline::SetDuration(int32_t seconds) {
    nqs::NQSScopeLock lock(&lock_);
    if (ring_) ring_->SetDuration(seconds);
}

std::u16string MicInstantReplayOutputPipeline::MicrophoneFileName(std::u16string clipName) {
    // Searched from the back: a.mp4.mp4 becomes a.mp4.m4a. A name without .mp4 in lower case comes
    // back unchanged.
    const size_t at = clipName.rfind(u".mp4");
    if (at != std::u16string::npos) clipName.replace(at, 4, u".m4a");
    return clipName;
}

void MicInstantReplayOutputPipeline::SaveRingBuffer(std::u16string fileName) {
    nqs::NQSScopeLock lock(&lock_);
    if (!muxer_ || !ring_) return;
    const std::u16string name = MicrophoneFileName(std::move(fileName));
    MediaVariant path;
    MediaVariant::AssignWideString(&path, name.c_str());
    // The path has to be set before Init. Both early returns come before Flush, so a failure
    // leaves the ring as it was.
    if (muxer_->SetProperty(u"Path", path) != MediaResult::Ok) return;
    if (muxer_->Init(0, 0, 0) != MediaResult::Ok) return;
    ring_->Flush();
    muxer_->Terminate();
}
