#include "pipelines/base/PipelineConnector.h"

#include "pipelines/base/Pipeline.h"

PipelineConnector::~PipelineConnector() { Stop(); }

void PipelineConnector::Start() {
    stopping = false;
    for (const auto& input : inputs) {
        if (input->Mode() != ConnectionMode::Direct) input->Start();
    }
    for (const auto& output : outputs) {
        // A direct output of an element with inputs is driven from its input side.
        if (output->Mode() == ConnectionMode::Queued || element_->GetInputSlotCount() == 0 || first) output->Start();
    }
}

void PipelineConnector::Stop() {
    // The destructor stops again what the pipeline already stopped.
    if (stopping.exchange(true)) return;
    for (size_t i = 0; i < inputs.size(); ++i) {
        inputs[i]->RequestStop();
        inputs[i]->WaitForStop();
        element_->StopInput(static_cast<int32_t>(i));
    }
    for (const auto& output : outputs) {
        output->RequestStop();
        output->WaitForStop();
    }
}

MediaResultCode PipelineConnector::PumpOutputs(bool ended) {
    MediaResultCode result = MediaResult::Ok;
    for (const auto& output : outputs) {
        if (output->Mode() != ConnectionMode::Direct || last) continue;
        result = output->Pump(ended);
        if (result == MediaResult::EndOfStream) {
            ended = true;
            continue;
        }
        if (result != MediaResult::Ok) break;
    }
    if (ended) CheckEnded();
    return ended ? MediaResult::EndOfStream : result;
}

void PipelineConnector::CheckEnded() {
    if (last && element_->InputsEnded() == MediaResult::EndOfStream) pipeline_->MarkEnded();
}
