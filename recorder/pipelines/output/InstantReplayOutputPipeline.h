#pragma once
// Instant replay: the output whose "muxer" is the ring-buffer component,
// which keeps the last seconds of the capture in a folder of its own under
// the capture folder's hidden "replay_cache". Saving hands the filled
// component to a worker thread that writes the clip and moves it to its
// name, while a fresh component goes on buffering.
#include <memory>
#include <string>

#include "pipelines/output/OutputPipeline.h"

class InstantReplayOutputPipeline : public OutputPipeline {
public:
    // Empties what an earlier run left in the replay folder.
    InstantReplayOutputPipeline();
    // Waits (bounded) for clips still being written.
    ~InstantReplayOutputPipeline() override;

    MediaResultCode Configure(OutputParameters parameters, Core::OutputTarget target,
                              std::shared_ptr<Pipelines::EncoderElement> video,
                              nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio) override;
    MediaResultCode StartOutput() override;
    MediaResultCode StopOutput() override;
    void SetDuration(int32_t seconds);
    // "" ends the buffer without a clip and leaves the output closed; a path
    // saves the buffer there and buffering goes on with a new one.
    void SaveRingBuffer(std::u16string fileName);

    // The worker's body: terminates the component (the clip appears as the
    // cache file), moves the clip to its name and announces it with
    // DVR_EVENT_CAPTURE_PIPELINE_FILE_SAVED, then removes the cache folder.
    static void FinishReplayFile(nqs::NQSComponentEx* component, std::u16string fileName, std::u16string cacheFolder,
                                 std::u16string cacheFile);
    // True once no worker is writing a clip, false when `ms` ran out first.
    static bool WaitForSaves(int ms);

    std::u16string GetCacheFolder();
    static constexpr uint32_t kGateTag = 1;

private:
    void CleanReplayCache();
    int32_t PrepareCacheFolder();
    void ApplyReplaySettings();
    static std::u16string CaptureFolder();

    std::u16string cacheFolder_;
    std::u16string cacheFile_;
    OutputParameters parameters_;
    Core::OutputTarget target_;
    std::shared_ptr<Pipelines::EncoderElement> video_;
    nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio_;
};
