#pragma once
// A pipeline that ends in a muxer behind a gate: the capture chain's
// splitters feed it all the time, and opening or closing the gate starts and
// ends an output without tearing the pipeline down. Muxer failures to open
// or to finish an output are answered, so a file that could not be written
// never counts as recorded.
#include <memory>

#include "capture/encoder/EncoderElement.h"
#include "core/EventManagerClient.h"
#include "pipelines/base/Pipeline.h"
#include "pipelines/output/NQSComponentExElement.h"
#include "pipelines/output/OutputParameters.h"
#include "pipelines/output/OutputTarget.h"

class OutputPipeline : public Pipeline, public Core::EventManagerClient {
public:
    OutputPipeline() = default;
    ~OutputPipeline() override;

    MediaResultCode Stop() override;
    // Links the two sources (either may be empty) to the muxer inputs of
    // their stream types and starts the pipeline.
    virtual MediaResultCode ConnectInputs(std::shared_ptr<PipelineElement> video, int32_t videoSlot,
                                          std::shared_ptr<PipelineElement> audio, int32_t audioSlot);
    virtual MediaResultCode Configure(OutputParameters parameters, Core::OutputTarget target,
                                      std::shared_ptr<Pipelines::EncoderElement> video,
                                      nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio);
    // 9 here; the file output names the muxer's file.
    virtual MediaResultCode SetPath(std::u16string path);
    // The muxer's Init result: the gate opens only when the muxer could open
    // its target. An open gate asks the encoder for a key frame, so the
    // output starts at its next picture, however slowly pictures come.
    virtual MediaResultCode StartOutput();
    // Closes the gate and terminates the muxer: the result says whether the
    // output was finished.
    virtual MediaResultCode StopOutput();
    virtual bool IsOutputActive();

    int32_t OnEvent(const Core::EventArgs*) override { return 0; }
    std::shared_ptr<NQSComponentExElement> GetGate();

protected:
    // Links one source to muxer input `input`: straight to the gate here.
    virtual void LinkInput(int32_t input, std::shared_ptr<PipelineElement> source, int32_t slot);
    void SetMuxer(nqs::NQSComponentEx* muxer);
    std::shared_ptr<NQSComponentExElement> gate_;
    nqs::NQSComponentEx* muxer_ = nullptr;
    // Asked for a key frame each time the gate opens.
    std::weak_ptr<Pipelines::EncoderElement> encoder_;
};

// MP4 files (and a stream's archive copy) through "MuxerFFMPEG".
class FileOutputPipeline : public OutputPipeline {
public:
    MediaResultCode Configure(OutputParameters parameters, Core::OutputTarget target,
                              std::shared_ptr<Pipelines::EncoderElement> video,
                              nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio) override;
    MediaResultCode SetPath(std::u16string path) override;
    MediaResultCode StartOutput() override;
    MediaResultCode StopOutput() override;

protected:
    // A new "MuxerFFMPEG" in the capture's context, in place of the old one.
    MediaResultCode LoadMuxer(const OutputParameters& parameters);
};
