/*
 * Describes the encoders' streams to a muxer, links the sources to a gate in front of it and opens
 * or closes that gate for each output. Configure comes first, because in the file output it
 * creates the muxer and the gate the other calls work on; setting the path and connecting the
 * inputs follow. After that, outputs can start and stop repeatedly while the links stay. Media
 * passes through the gate, while settings and the opening and finishing of an output go to the
 * muxer directly. One lock covers these calls and is taken again by the same thread when an
 * override calls its base.
 */
#include "pipelines/output/OutputPipeline.h"

#include "core/base/Logger.h"
#include "pipelines/base/NQSFactoryHelper.h"

namespace {

// A 64-bit integer property: an empty value counts as 0, another kind is
// converted, and one that cannot be read answers `unreadable`.
int64_t ReadInt(nqs::NQSPropertyStorage* storage, const char16_t* name, int64_t unreadable) {
    MediaVariant value, number;
    if (!storage || storage->GetProperty(name, &value) != MediaResult::Ok) return unreadable;
    // Empty is answered before the conversion, so `unreadable` is kept for a missing storage, a
    // failed read or a failed conversion.
    if (value.kind == MediaVariant::kEmpty) return 0;
    if (MediaVariant::ChangeType(&number, &value, MediaVariant::kInt64) != MediaResult::Ok) return unreadable;
    return number.int64Value;
}

void SetInt(nqs::NQSPropertyStorage* storage, const char16_t* name, int64_t value) {
    MediaVariant v;
    MediaVariant::AssignInt64(&v, value);
    storage->SetProperty(name, v);
}

void SetBool(nqs::NQSPropertyStorage* storage, const char16_t* name, bool value) {
    MediaVariant v;
    MediaVariant::AssignBool(&v, value);
    storage->SetProperty(name, v);
}

void SetText(nqs::NQSPropertyStorage* storage, const char16_t* name, const std::u16string& value) {
    MediaVariant v;
    MediaVariant::AssignWideString(&v, value.c_str());
    storage->SetProperty(name, v);
}

// A size or rate as it comes, converted when it has another kind.
void CopyPair(nqs::NQSPropertyStorage* from, const char16_t* name, nqs::NQSPropertyStorage* to, const char16_t* as,
              int32_t kind) {
    MediaVariant value, converted;
    if (from) from->GetProperty(name, &value);
    // Only a value of another kind is converted. If that fails, the value is stored as it was
    // read, so the target property is written in every case.
    if (value.kind != kind && MediaVariant::ChangeType(&converted, &value, kind) == MediaResult::Ok) {
        to->SetProperty(as, converted);
    } else {
        to->SetProperty(as, value);
    }
}

// An interface value or an empty one.
void CopyInterface(nqs::NQSPropertyStorage* from, const char16_t* name, nqs::NQSPropertyStorage* to,
                   const char16_t* as) {
    MediaVariant value, empty;
    if (from && from->GetProperty(name, &value) == MediaResult::Ok && value.kind == MediaVariant::kInterface) {
        to->SetProperty(as, value);
    } else {
        // Writing the empty value replaces whatever the target held, so extra data of an earlier
        // encoder cannot stay behind.
        to->SetProperty(as, empty);
    }
}

void LogFailure(const char* what, MediaResultCode r) {
    std::u16string line(what, what + std::char_traits<char>::length(what));
    Core::Logger::LogStdString(Core::Logger::kLevelError, line + MediaResultText(r));
}

} // namespace

OutputPipeline::~OutputPipeline() {
    // The pipeline stops before the gate and the muxer go, so its elements no longer run when the
    // muxer reference is given up.
    Pipeline::Stop();
    gate_.reset();
    if (muxer_) muxer_->Release();
}

MediaResultCode OutputPipeline::Stop() { return Pipeline::Stop(); }

void OutputPipeline::SetMuxer(nqs::NQSComponentEx* muxer) {
    // The new muxer is acquired before the old one is released; setting the same muxer again would
    // otherwise drop what may be its last reference. Null just lets go of the current one.
    if (muxer) muxer->Acquire();
    if (muxer_) muxer_->Release();
    muxer_ = muxer;
}

std::shared_ptr<NQSComponentExElement> OutputPipeline::GetGate() {
    nqs::NQSScopeLock lock(&lock_);
    return gate_;
}

MediaResultCode OutputPipeline::ConnectInputs(std::shared_ptr<PipelineElement> video, int32_t videoSlot,
                                              std::shared_ptr<PipelineElement> audio, int32_t audioSlot) {
    nqs::NQSScopeLock lock(&lock_);
    if (!muxer_ || !gate_) return MediaResult::Failed;
    // ConnectSlots takes the receiving element first and its source second; the null source enters
    // this element as a head of the pipeline, with nothing before it.
    if (video) ConnectSlots(video, 0, nullptr, 0, 1, ConnectionMode::Direct);
    if (audio) ConnectSlots(audio, 0, nullptr, 0, 1, ConnectionMode::Direct);
    for (int32_t i = 0, n = gate_->GetInputCount(); i < n; ++i) {
        nqs::NQSInput* input = nullptr;
        if (const MediaResultCode r = gate_->GetInput(i, &input); r != MediaResult::Ok || !input) {
            LogFailure("FFmpegMuxer_->GetInput() failed", r);
            // A call that reports Ok but gives no input is turned into Unexpected, so the caller
            // never sees success here.
            return r != MediaResult::Ok ? r : MediaResult::Unexpected;
        }
        // Type 0 is video and 1 is audio. An unreadable type becomes -1, matches neither and ends
        // up marked as unlinked.
        const int64_t type = ReadInt(input, u"StreamType", -1);
        input->Release();
        if (type == 0 && video) {
            LinkInput(i, video, videoSlot);
        } else if (type == 1 && audio) {
            LinkInput(i, audio, audioSlot);
        } else {
            // Without this mark the gate would wait for an end that never comes on this input, and
            // a video-only output could not close by itself.
            gate_->MarkInputUnlinked(i);
        }
    }
    // Started last, when every input is either linked or marked.
    return Start();
}

void OutputPipeline::LinkInput(int32_t input, std::shared_ptr<PipelineElement> source, int32_t slot) {
    ConnectSlots(gate_, input, std::move(source), slot, 60, ConnectionMode::Queued);
}

MediaResultCode OutputPipeline::Configure(OutputParameters parameters, Core::OutputTarget,
                                          std::shared_ptr<Pipelines::EncoderElement> video,
                                          nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio) {
    nqs::NQSScopeLock lock(&lock_);
    if (!muxer_) return MediaResult::Failed;
    // Held weakly: the pipeline asks this encoder for key frames but does not keep it alive.
    encoder_ = video;
    SetBool(muxer_, u"EnableVideo", video != nullptr);
    SetBool(muxer_, u"EnableAudio", static_cast<bool>(audio));
    nqs::NQSComponent* encoder = video ? video->GetComponent() : nullptr;
    // Codec 2 selects the properties with the Hevc prefix and CodecID 174; any other value selects
    // the plain names and 28.
    const bool hevc = parameters.encoderConfig.codec == 2;
    for (int32_t i = 0, n = muxer_->GetInputCount(); i < n; ++i) {
        nqs::NQSInput* raw = nullptr;
        if (const MediaResultCode r = muxer_->GetInput(i, &raw); r != MediaResult::Ok || !raw) {
            LogFailure("OutputComponent_->GetInput() failed", r);
            return r != MediaResult::Ok ? r : MediaResult::Unexpected;
        }
        // Attach takes over the reference GetInput handed out, so it is released at the end of
        // each round without a call here.
        auto input = nqs::NQSInterfacePtr_T<nqs::NQSInput>::Attach(raw);
        const int64_t type = ReadInt(raw, u"StreamType", -1);
        if (type == 0) {
            SetBool(raw, u"Enabled", true);
            SetInt(raw, u"CodecID", hevc ? 174 : 28);
            SetInt(raw, u"BitRate", ReadInt(encoder, hevc ? u"HevcTargetBitrate" : u"TargetBitrate", 0));
            CopyPair(encoder, hevc ? u"HevcFrameSize" : u"FrameSize", raw, u"FrameSize", MediaVariant::kSize);
            CopyPair(encoder, hevc ? u"HevcFrameRate" : u"FrameRate", raw, u"FrameRate", MediaVariant::kRate);
            CopyInterface(encoder, hevc ? u"HevcExtraData" : u"ExtraData", raw, u"ExtraData");
            SetInt(raw, u"FrameRotation", parameters.rotation);
        } else if (type == 1) {
            nqs::NQSComponent* a = audio.Get();
            SetBool(raw, u"Enabled", true);
            SetInt(raw, u"CodecID", ReadInt(a, u"CodecID", 0));
            SetInt(raw, u"BitRate", ReadInt(a, u"Out_BitRate", 0));
            SetInt(raw, u"SampleRate", ReadInt(a, u"Out_SampleRate", 0));
            SetInt(raw, u"Channels", ReadInt(a, u"Out_Channels", 0));
            // The 8 applies when the property cannot be read or there is no audio component; a
            // property that is present but empty still gives 0.
            SetInt(raw, u"SampleFormat", ReadInt(a, u"Out_SampleFormat", 8));
            SetInt(raw, u"ChannelLayout", ReadInt(a, u"Out_ChannelLayout", 0));
            SetInt(raw, u"BlockAlign", ReadInt(a, u"Out_BlockAlign", 0));
            SetInt(raw, u"FrameSize", ReadInt(a, u"Out_FrameSize", 0));
            CopyInterface(a, u"Out_ExtraData", raw, u"ExtraData");
        }
    }
    // Both targets are written here, so a path given before Configure does not survive it.
    SetText(muxer_, u"Path", u"");
    SetText(muxer_, u"Url", u"");
    return MediaResult::Ok;
}

MediaResultCode OutputPipeline::SetPath(std::u16string) { return MediaResult::NotImplemented; }

MediaResultCode OutputPipeline::StartOutput() {
    nqs::NQSScopeLock lock(&lock_);
    // A second start while the gate is open leaves the running output alone and does not call Init
    // again.
    if (!gate_ || gate_->IsEnabled()) return MediaResult::Ok;
    if (!muxer_) return MediaResult::NotInitialized;
    // Init runs while the gate is still closed: if it fails, the gate stays closed and no item
    // reaches a muxer without an open target.
    if (const MediaResultCode r = muxer_->Init(0, 0, 0); r != MediaResult::Ok) {
        LogFailure("Muxer Init failed", r);
        return r;
    }
    gate_->SetEnabled(true);
    // Asked once the gate is open: a key frame made before would pass it by.
    if (const std::shared_ptr<Pipelines::EncoderElement> encoder = encoder_.lock()) encoder->RequestKeyFrame();
    return MediaResult::Ok;
}

MediaResultCode OutputPipeline::StopOutput() {
    nqs::NQSScopeLock lock(&lock_);
    // Closed before Terminate, so no further items are let through while the muxer finishes the
    // output.
    if (gate_ && gate_->IsEnabled()) gate_->SetEnabled(false);
    if (!muxer_) return MediaResult::Ok;
    // Terminate does not depend on the gate having been open: the gate closes itself once all
    // inputs have ended, and the output must still be finished then.
    const MediaResultCode r = muxer_->Terminate();
    if (r != MediaResult::Ok) LogFailure("Muxer Terminate failed", r);
    return r;
}

bool OutputPipeline::IsOutputActive() {
    nqs::NQSScopeLock lock(&lock_);
    return gate_ && gate_->IsEnabled();
}

MediaResultCode FileOutputPipeline::Configure(OutputParameters parameters, Core::OutputTarget target,
                                              std::shared_ptr<Pipelines::EncoderElement> video,
                                              nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio) {
    nqs::NQSScopeLock lock(&lock_);
    // The muxer has to exist before the base describes the streams to it, and the gate is built
    // last, around that same muxer.
    if (const MediaResultCode r = LoadMuxer(parameters); r != MediaResult::Ok) return r;
    OutputPipeline::Configure(parameters, std::move(target), std::move(video), std::move(audio));
    gate_ = std::make_shared<NQSComponentExElement>(muxer_, 0, true);
    return MediaResult::Ok;
}

MediaResultCode FileOutputPipeline::LoadMuxer(const OutputParameters& parameters) {
    // The old muxer goes first, so after a failed load there is none, and SetPath answers
    // NotInitialized.
    SetMuxer(nullptr);
    nqs::NQSComponent* component = nullptr;
    const MediaResultCode loaded =
        LoadExternalComponent(parameters.context, u"nqs-component-ffmpeg64.dll", u"MuxerFFMPEG", &component);
    nqs::NQSComponentEx* muxer = component ? component->AsComponentEx() : nullptr;
    if (loaded != MediaResult::Ok || !muxer) {
        if (component) component->Release();
        const MediaResultCode r = loaded != MediaResult::Ok ? loaded : MediaResult::NotSupported;
        LogFailure("LoadExternalComponent nqs-component-ffmpeg64.dll failed", r);
        return r;
    }
    SetMuxer(muxer);
    // SetMuxer took a reference of its own; this gives back the one from loading and leaves the
    // pipeline as the holder.
    component->Release();
    return MediaResult::Ok;
}

MediaResultCode FileOutputPipeline::SetPath(std::u16string path) {
    nqs::NQSScopeLock lock(&lock_);
    if (!muxer_) return MediaResult::NotInitialized;
    MediaVariant v;
    MediaVariant::AssignWideString(&v, path.c_str());
    return muxer_->SetProperty(u"Path", v);
}

MediaResultCode FileOutputPipeline::StartOutput() {
    nqs::NQSScopeLock lock(&lock_);
    return OutputPipeline::StartOutput();
}

MediaResultCode FileOutputPipeline::StopOutput() {
    nqs::NQSScopeLock lock(&lock_);
    return OutputPipeline::StopOutput();
}
