#pragma once
// The sink of a low-latency stream: H.264 packets on input 0 and Opus
// packets on input 1 go to the FTL ingest through the kit, each video packet
// cut into its NAL units. Both inputs share one time origin, the first
// buffer after creation or after a stop, and the kit is given microseconds
// from it. Data flows only while the element is enabled and connected;
// disabling it ends the connection, and a new broadcast needs a new Connect.
#include <cstdint>
#include <string>

#include <ftl/ftl.h>

#include "capture/encoder/EncoderConfig.h"
#include "pipelines/base/NQSData.h"
#include "pipelines/base/NQSSynchronization.h"
#include "pipelines/base/PipelineElement.h"

namespace Pipelines {

class FtlElement : public PipelineElement {
public:
    // What the element gives the kit: its own calls, or a test's.
    struct Kit {
        ftl_status_t (*create)(ftl_handle_t*, const ftl_ingest_params_t*);
        ftl_status_t (*connect)(ftl_handle_t*);
        int (*send)(ftl_handle_t*, ftl_media_type_t, int64_t, const uint8_t*, int32_t, int);
        ftl_status_t (*disconnect)(ftl_handle_t*);
        ftl_status_t (*destroy)(ftl_handle_t*);
    };
    static const Kit kRealKit;
    static constexpr const char* kVendorName = "Qvx Valtor Kinrec";
    static constexpr const char* kVendorVersion = "2.0";
    // The longest host name and stream key the kit is given.
    static constexpr size_t kMaxToken = 199;

    explicit FtlElement(const Kit& kit = kRealKit);
    ~FtlElement() override;

    int32_t GetInputSlotCount() override { return 2; }
    int32_t GetOutputSlotCount() override { return 0; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr&) override { return MediaResult::NotSupported; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& data, int32_t input) override;
    MediaResultCode QueryOutput(nqs::NQSDataPtr*) override { return MediaResult::NotSupported; }
    MediaResultCode QueryOutput(nqs::NQSDataPtr*, int32_t) override { return MediaResult::NotSupported; }
    MediaResultCode StopInput(int32_t input) override;
    MediaResultCode InputsEnded() override { return MediaResult::Ok; }
    virtual void SetEnabled(bool enabled);
    virtual bool IsEnabled();

    // Takes the frame rate and holds the two stream headers (the video
    // carries its parameter sets in band, so neither is sent).
    int32_t SetStreams(EncoderConfig config, nqs::NQSInterfacePtr_T<nqs::NQSInterface> videoHeader,
                       nqs::NQSInterfacePtr_T<nqs::NQSInterface> audioHeader);
    // "<ingest host> <stream key>": 0 once connected, 1 on failure.
    int32_t Connect(std::u16string address);
    void Disconnect();

    int32_t GetFrameRate() const { return frameRate_; }
    bool HasVideoHeader() const { return static_cast<bool>(videoHeader_); }
    bool HasAudioHeader() const { return static_cast<bool>(audioHeader_); }

private:
    void DisconnectLocked();
    void SendNalUnits(const uint8_t* bytes, int64_t size, int64_t timestampUs);

    const Kit kit_;
    bool enabled_ = false;
    int64_t baseTime_ = -1;
    bool baseTaken_ = false;
    ftl_handle_t handle_{};
    bool hasHandle_ = false;
    int32_t frameRate_ = 0;
    nqs::NQSInterfacePtr_T<nqs::NQSInterface> videoHeader_, audioHeader_;
    nqs::NQSCriticalSection lock_;
    bool socketsStarted_ = false;
};

} // namespace Pipelines
