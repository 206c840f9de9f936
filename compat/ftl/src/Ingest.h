#pragma once
// One broadcast behind a handle. Connecting walks the control channel's
// handshake: the server's challenge, the channel with the key's HMAC over
// the challenge (the secret itself never leaves the machine), the stream's
// description, and the server's answer naming the media port. Media then
// goes as RTP datagrams to that port while a keep-alive thread pings the
// control channel; a ping that fails marks the broadcast broken, after which
// sends answer 0 until a new connect.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ControlChannel.h"
#include "RtpPacketizer.h"
#include "ftl/ftl.h"

namespace ftl {

struct IngestSettings {
    std::string host;
    std::string port;
    uint32_t channel = 0;
    std::string secret;
    ftl_audio_codec_t audio = FTL_AUDIO_NONE;
    int peakKbps = 0;
    int fpsNumerator = 0;
    int fpsDenominator = 1;
    std::string vendorName;
    std::string vendorVersion;
};

// Checks and copies the parameters.
ftl_status_t ReadParameters(const ftl_ingest_params_t& params, IngestSettings* settings);

class Ingest {
public:
    // The kit's limits: each answer of the server, and the keep-alive period.
    static constexpr int kAnswerTimeoutMs = 5000;
    static constexpr int kKeepAliveMs = 5000;
    static constexpr size_t kMaxDatagram = 1200;
    static constexpr uint8_t kVideoPayloadType = 96, kAudioPayloadType = 97;

    explicit Ingest(IngestSettings settings) : settings_(std::move(settings)) {}
    Ingest(const Ingest&) = delete;
    Ingest& operator=(const Ingest&) = delete;
    ~Ingest() { Disconnect(); }

    ftl_status_t Connect();
    int Send(ftl_media_type_t type, int64_t timestampUs, const uint8_t* data, int32_t length, bool endOfFrame);
    ftl_status_t Disconnect();

private:
    ftl_status_t Handshake();
    // A request and the code of its answer (-1 when none came).
    int Ask(const std::string& request, std::string* answer);
    void KeepAlive();
    int SendDatagram(const Datagram& d);
    void Pace(size_t bytes);

    const IngestSettings settings_;
    std::mutex control_; // the control channel
    ControlChannel channel_;
    std::mutex media_; // the media socket and packetizers
    int mediaSocket_ = -1;
    std::unique_ptr<RtpPacketizer> video_, audio_;
    std::chrono::steady_clock::time_point paceStart_;
    uint64_t pacedBytes_ = 0;
    std::atomic<bool> connected_{false};
    std::atomic<bool> broken_{false};
    std::mutex stopLock_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::thread keepAlive_;
};

} // namespace ftl
