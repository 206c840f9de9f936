#include "capture/ftl/FtlElement.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"

namespace Pipelines {

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

// The offset of the next four-byte start code at or after `from`, or size.
int64_t NextStartCode(const uint8_t* bytes, int64_t size, int64_t from) {
    for (int64_t i = from; i + 4 <= size; ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 1) return i;
    }
    return size;
}

} // namespace

const FtlElement::Kit FtlElement::kRealKit = {ftl_ingest_create, ftl_ingest_connect, ftl_ingest_send_media,
                                              ftl_ingest_disconnect, ftl_ingest_destroy};

FtlElement::FtlElement(const Kit& kit) : kit_(kit) {
    WSADATA data;
    socketsStarted_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

FtlElement::~FtlElement() {
    // The owner stopped the element, which disconnected it; a handle left
    // by a broadcast that was never stopped is still given back.
    if (hasHandle_) kit_.destroy(&handle_);
    if (socketsStarted_) WSACleanup();
}

int32_t FtlElement::SetStreams(EncoderConfig config, nqs::NQSInterfacePtr_T<nqs::NQSInterface> videoHeader,
                               nqs::NQSInterfacePtr_T<nqs::NQSInterface> audioHeader) {
    nqs::NQSScopeLock lock(&lock_);
    frameRate_ = config.frameRate;
    videoHeader_ = std::move(videoHeader);
    audioHeader_ = std::move(audioHeader);
    return 0;
}

int32_t FtlElement::Connect(std::u16string address) {
    nqs::NQSScopeLock lock(&lock_);
    DisconnectLocked();
    // The whole text in the code page, then at most the kit's limit of it.
    const int wide = static_cast<int>(address.size());
    const int needed = WideCharToMultiByte(CP_ACP, 0, address.c_str(), wide, nullptr, 0, nullptr, nullptr);
    std::string text(needed > 0 ? static_cast<size_t>(needed) : 0, '\0');
    if (needed > 0) WideCharToMultiByte(CP_ACP, 0, address.c_str(), wide, text.data(), needed, nullptr, nullptr);
    if (text.size() > kMaxToken) text.resize(kMaxToken);
    char host[kMaxToken + 1] = {}, key[kMaxToken + 1] = {};
    std::sscanf(text.c_str(), "%199s %199s", host, key);
    ftl_ingest_params_t params{};
    params.ingest_hostname = host;
    params.stream_key = key;
    params.video_codec = FTL_VIDEO_H264;
    params.audio_codec = FTL_AUDIO_OPUS;
    params.peak_kbps = 0;
    params.fps_num = frameRate_;
    params.fps_den = 1;
    params.vendor_name = kVendorName;
    params.vendor_version = kVendorVersion;
    ftl_status_t status = kit_.create(&handle_, &params);
    if (status != FTL_SUCCESS) {
        Core::Logger::LogError(Core::kPipelineComponent, "ftl_ingest_create error %d", static_cast<int>(status));
        return 1;
    }
    hasHandle_ = true;
    status = kit_.connect(&handle_);
    if (status != FTL_SUCCESS) {
        Core::Logger::LogError(Core::kPipelineComponent, "ftl_ingest_connect error %d", static_cast<int>(status));
        DisconnectLocked();
        return 1;
    }
    return 0;
}

void FtlElement::Disconnect() {
    nqs::NQSScopeLock lock(&lock_);
    DisconnectLocked();
}

void FtlElement::DisconnectLocked() {
    if (!hasHandle_) return;
    kit_.disconnect(&handle_);
    hasHandle_ = false;
    kit_.destroy(&handle_);
    handle_ = {};
}

MediaResultCode FtlElement::SubmitInput(const nqs::NQSDataPtr& data, int32_t input) {
    nqs::NQSScopeLock lock(&lock_);
    if (!enabled_) return MediaResult::Ok;
    nqs::NQSBuffer* buffer = data ? data->AsBuffer() : nullptr;
    if (!buffer) return MediaResult::Ok;
    // Truncated toward zero, as the media clock's negative times are too.
    const int64_t t = buffer->GetPts() / 10;
    if (!baseTaken_) {
        baseTime_ = t;
        baseTaken_ = true;
    }
    const int64_t timestamp = t - baseTime_;
    if (!hasHandle_) return MediaResult::Failed;
    const auto* bytes = static_cast<const uint8_t*>(buffer->GetNative());
    const int64_t size = buffer->GetSize();
    if (!bytes || size <= 0) return MediaResult::Ok;
    if (input == 1) {
        kit_.send(&handle_, FTL_AUDIO_DATA, timestamp, bytes, static_cast<int32_t>(size), 0);
    } else {
        SendNalUnits(bytes, size, timestamp);
    }
    return MediaResult::Ok;
}

void FtlElement::SendNalUnits(const uint8_t* bytes, int64_t size, int64_t timestampUs) {
    int64_t start = NextStartCode(bytes, size, 0);
    while (start < size) {
        const int64_t unit = start + static_cast<int64_t>(sizeof(kStartCode));
        const int64_t end = NextStartCode(bytes, size, unit);
        if (end > size) {
            Core::Logger::LogError(Core::kPipelineComponent, "ftl nalu buffer out of bound!");
            return;
        }
        // Two start codes in a row (or one at the very end) hold no unit.
        if (end > unit) {
            kit_.send(&handle_, FTL_VIDEO_DATA, timestampUs, bytes + unit, static_cast<int32_t>(end - unit),
                      end == size ? 1 : 0);
        }
        start = end;
    }
}

MediaResultCode FtlElement::StopInput(int32_t) {
    nqs::NQSScopeLock lock(&lock_);
    DisconnectLocked();
    baseTaken_ = false;
    baseTime_ = -1;
    return MediaResult::Ok;
}

void FtlElement::SetEnabled(bool enabled) {
    nqs::NQSScopeLock lock(&lock_);
    enabled_ = enabled;
    if (!enabled) DisconnectLocked();
}

bool FtlElement::IsEnabled() { return enabled_; }

} // namespace Pipelines
