#pragma once
// The microphone track of instant-replay clips: the last seconds of the
// microphone's own encoder kept by a ring gate (open or not), written beside
// each saved clip under the clip's name with ".m4a" for ".mp4".
#include <memory>

#include "pipelines/output/NQSComponentExRingBufferElement.h"
#include "pipelines/output/OutputPipeline.h"

class MicInstantReplayOutputPipeline : public FileOutputPipeline {
public:
    // The video encoder is not used.
    MediaResultCode Configure(OutputParameters parameters, Core::OutputTarget target,
                              std::shared_ptr<Pipelines::EncoderElement> video,
                              nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio) override;
    // 9: the file is named at each save.
    MediaResultCode SetPath(std::u16string path) override;
    // Marks the output open; the muxer is opened by each save.
    MediaResultCode StartOutput() override;
    void SetDuration(int32_t seconds);
    // Writes what is kept to the clip's microphone file and empties the
    // buffer; a name that cannot be opened keeps it for the next save.
    void SaveRingBuffer(std::u16string fileName);

    // The clip's name with its last ".mp4" made ".m4a".
    static std::u16string MicrophoneFileName(std::u16string clipName);

private:
    std::shared_ptr<NQSComponentExRingBufferElement> ring_;
};
