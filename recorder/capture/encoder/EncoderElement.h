#pragma once
// The hardware video encoder in a capture pipeline: NV12 surfaces in, AVC or
// HEVC packets out. It chooses the component and every encoder property
// (preset, profile, rate control, level by frame size and rate, registry
// overrides last), stamps each surface for the encode-latency statistic and
// reports encoding failures to the controller.
#include <atomic>
#include <functional>

#include "capture/encoder/EncoderConfig.h"
#include "pipelines/base/NQSComponentElement.h"

namespace Pipelines {

class EncoderElement : public NQSComponentElement {
public:
    using ErrorReport = std::function<void(MediaResultCode)>;

    // Components come from the given factory, by default the runtime binding's.
    explicit EncoderElement(nqs::NQSFactory* factory = nullptr);

    MediaResultCode CreateEncoder(nqs::NQSContext* context, EncoderConfig config);
    // A new bit rate for the running encoder.
    MediaResultCode SetEncoderProperties(EncoderConfig config);

    using NQSComponentElement::QueryOutput;
    using NQSComponentElement::SubmitInput;
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& surface) override;
    MediaResultCode QueryOutput(nqs::NQSDataPtr* packet) override;
    MediaResultCode StopInput(int32_t input) override;

    nqs::NQSComponent* GetComponent() const { return Component(); }
    // The capture's end: the component is terminated and let go.
    void TerminateEncoder();
    // By default DVR_EVENT_CAPTURE_PIPELINE_OUTPUT_ERROR to the event window.
    void SetErrorReport(ErrorReport report) { report_ = std::move(report); }
    // The next surface submitted is encoded as a key frame. An output that
    // opens asks for one: its file starts at a key frame, and the encoder's
    // own period counts frames, which a starved chain makes seconds apart.
    void RequestKeyFrame() { keyFrameAsked_ = true; }

    // "ProfileLevel" by frame size and rate (AVC 41/42/51/52, HEVC
    // 120/123/150/153), 0 when none applies.
    static int64_t LevelFor(bool hevc, int32_t width, int32_t height, int32_t frameRate);

private:
    MediaResultCode SetAvcProperties(const EncoderConfig& config);
    MediaResultCode SetHevcProperties(const EncoderConfig& config);
    void ApplyOverrides();

    nqs::NQSFactory* factory_;
    bool ftlStream_ = false;
    bool hevc_ = false;
    std::atomic<bool> keyFrameAsked_{false};
    ErrorReport report_;
};

// Sets one property as a 64-bit integer (the value sign-extended).
MediaResultCode SetComponentPropertyInt64(nqs::NQSPropertyStorage* storage, const char16_t* name, int32_t value);

} // namespace Pipelines
