/*
 * Runs one broadcast from checked settings to shutdown. Connect opens the control channel, lets
 * Handshake prove the key and set up the media socket, then starts the keep-alive thread; Send
 * packetizes, sends and paces media; Disconnect undoes it all. control_ keeps a request and its
 * answer together, media_ covers the media socket, packetizers and pacing, and stopLock_ guards
 * the flag that ends the thread. The atomics connected_ and broken_ let Send turn calls away
 * before it takes a lock.
 */
#include "Ingest.h"

#include "KeyProof.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

namespace ftl {

namespace {

// A codec field as the caller stored it: the caller may store any number in
// it, and reading one outside the enumeration's values through the enum type
// is undefined.
template <typename Enum> std::underlying_type_t<Enum> StoredValue(const Enum& field) {
    std::underlying_type_t<Enum> value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

} // namespace

ftl_status_t ReadParameters(const ftl_ingest_params_t& params, IngestSettings* s) {
    if (!params.ingest_hostname || !*params.ingest_hostname || !params.stream_key) return FTL_INVALID_PARAMETERS;
    if (params.fps_num <= 0 || params.fps_den <= 0 || params.peak_kbps < 0) return FTL_INVALID_PARAMETERS;
    if (StoredValue(params.video_codec) != FTL_VIDEO_H264) return FTL_UNSUPPORTED_CODEC;
    const auto audio = StoredValue(params.audio_codec);
    if (audio != FTL_AUDIO_OPUS && audio != FTL_AUDIO_NONE) return FTL_UNSUPPORTED_CODEC;
    const std::string host = params.ingest_hostname;
    // "host:9000" splits at its single colon. "::1" has several colons and "[::1]" has a bracket,
    // so both are taken whole with port 8084, and the brackets come off below because the resolver
    // wants the bare address.
    const size_t colon = host.rfind(':');
    // A bracketed IPv6 address keeps its colons.
    if (colon != std::string::npos && host.find(']') == std::string::npos && host.find(':') == colon) {
        s->host = host.substr(0, colon);
        s->port = host.substr(colon + 1);
    } else {
        s->host = host;
        s->port = "8084";
    }
    if (!s->host.empty() && s->host.front() == '[' && s->host.back() == ']')
        s->host = s->host.substr(1, s->host.size() - 2);
    if (s->host.empty() || s->port.empty() || s->port.find_first_not_of("0123456789") != std::string::npos) {
        return FTL_INVALID_PARAMETERS;
    }
    const std::string key = params.stream_key;
    const size_t dash = key.find('-');
    // The first dash splits the key, so "12-a-b" is channel 12 with secret "a-b". At most nine
    // digits may stand before it, which keeps stoul from throwing and leaves room in 32 bits for
    // channel + 1, used as the video's SSRC.
    if (dash == 0 || dash == std::string::npos || dash + 1 == key.size() || dash > 9) return FTL_MALFORMED_STREAM_KEY;
    const std::string channel = key.substr(0, dash);
    if (channel.find_first_not_of("0123456789") != std::string::npos) return FTL_MALFORMED_STREAM_KEY;
    s->channel = static_cast<uint32_t>(std::stoul(channel));
    s->secret = key.substr(dash + 1);
    // Read through the enum type only now that the stored value is known to be one of its
    // enumerators.
    s->audio = params.audio_codec;
    s->peakKbps = params.peak_kbps;
    s->fpsNumerator = params.fps_num;
    s->fpsDenominator = params.fps_den;
    s->vendorName = params.vendor_name ? params.vendor_name : "";
    s->vendorVersion = params.vendor_version ? params.vendor_version : "";
    return FTL_SUCCESS;
}

int Ingest::Ask(const std::string& request, std::string* answer) {
    // The answer is matched to its request by order alone, so once the keep-alive thread runs,
    // callers must hold control_ across the pair. A line that arrives without a valid code also
    // gives -1.
    if (!channel_.Send(request) || !channel_.ReadLine(answer, kAnswerTimeoutMs)) return -1;
    return ControlChannel::AnswerCode(*answer);
}

// Called by Connect with control_ held. The steps must keep this order, as each request relies on
// the answer before it; the media socket is stored only at the very end, so a failure on the way
// leaves nothing for Connect to undo but the channel.
ftl_status_t Ingest::Handshake() {
    std::string answer;
    int code = Ask("HMAC", &answer);
    if (code < 0) return FTL_NO_ANSWER;
    std::vector<uint8_t> challenge;
    // The hex starts at index 4, after "200 "; the size test keeps substr in range and asks for at
    // least one character.
    if (code != 200 || answer.size() < 5 || !FromHexText(answer.substr(4), &challenge)) return FTL_REFUSED;
    const std::string proof = KeyProof(settings_.secret, challenge.data(), challenge.size());
    if (proof.empty()) return FTL_REFUSED;
    code = Ask("CONNECT " + std::to_string(settings_.channel) + " $" + proof, &answer);
    if (code < 0) return FTL_NO_ANSWER;
    if (code >= 400 && code < 500) return FTL_KEY_REFUSED;
    if (code != 200) return FTL_REFUSED;
    const bool audio = settings_.audio == FTL_AUDIO_OPUS;
    const std::string attributes[] = {
        "ProtocolVersion: 0.9",
        "VendorName: " + settings_.vendorName,
        "VendorVersion: " + settings_.vendorVersion,
        "Video: true",
        "VideoCodec: H264",
        "VideoPayloadType: " + std::to_string(kVideoPayloadType),
        "VideoIngestSSRC: " + std::to_string(settings_.channel + 1),
        "FrameRate: " + std::to_string(settings_.fpsNumerator) + "/" + std::to_string(settings_.fpsDenominator),
        std::string("Audio: ") + (audio ? "true" : "false"),
        std::string("AudioCodec: ") + (audio ? "OPUS" : "NONE"),
        "AudioPayloadType: " + std::to_string(kAudioPayloadType),
        "AudioIngestSSRC: " + std::to_string(settings_.channel),
    };
    // The attribute lines get no answer of their own here; the single "." after them asks for the
    // one that carries the media port.
    for (const std::string& line : attributes) {
        if (!channel_.Send(line)) return FTL_NO_ANSWER;
    }
    code = Ask(".", &answer);
    if (code < 0) return FTL_NO_ANSWER;
    if (code >= 400 && code < 500) return FTL_KEY_REFUSED;
    const long port = ControlChannel::TrailingNumber(answer);
    if (code != 200 || port <= 0 || port > 65535) return FTL_REFUSED;

    // Media goes to the address the control connection reached, with only the port replaced, so
    // the host is not resolved a second time.
    sockaddr_storage media = channel_.Peer();
    if (media.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&media)->sin_port = htons(static_cast<uint16_t>(port));
    } else {
        reinterpret_cast<sockaddr_in6*>(&media)->sin6_port = htons(static_cast<uint16_t>(port));
    }
    const int s = socket(media.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Connecting a UDP socket exchanges no packets; it fixes the destination so that SendDatagram
    // can use plain send.
    if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&media), channel_.PeerLength()) != 0) {
        if (s >= 0) ::close(s);
        return FTL_CONNECT_FAILED;
    }
    std::lock_guard<std::mutex> guard(media_);
    mediaSocket_ = s;
    // New packetizers are made for each connect. Their clock rates, 90000 and 48000, turn
    // microseconds into RTP ticks: 20000 us of audio is 960 ticks.
    video_ = std::make_unique<RtpPacketizer>(kVideoPayloadType, settings_.channel + 1, 90000, kMaxDatagram);
    audio_ = std::make_unique<RtpPacketizer>(kAudioPayloadType, settings_.channel, 48000, kMaxDatagram);
    paceStart_ = std::chrono::steady_clock::now();
    pacedBytes_ = 0;
    return FTL_SUCCESS;
}

ftl_status_t Ingest::Connect() {
    if (connected_) return FTL_ALREADY_CONNECTED;
    std::lock_guard<std::mutex> guard(control_);
    ftl_status_t status = channel_.Open(settings_.host, settings_.port, kAnswerTimeoutMs);
    if (status == FTL_SUCCESS) status = Handshake();
    if (status != FTL_SUCCESS) {
        channel_.Close();
        return status;
    }
    // The flags are reset before the thread starts: with stopping_ still true from an earlier
    // Disconnect, KeepAlive would return at once and no ping would be sent.
    broken_ = false;
    {
        std::lock_guard<std::mutex> stop(stopLock_);
        stopping_ = false;
    }
    connected_ = true;
    keepAlive_ = std::thread([this] { KeepAlive(); });
    return FTL_SUCCESS;
}

void Ingest::KeepAlive() {
    std::unique_lock<std::mutex> stop(stopLock_);
    // The wait ends early with true when Disconnect sets stopping_, and with false after a full
    // period, which is when a ping is due.
    while (!stopSignal_.wait_for(stop, std::chrono::milliseconds(kKeepAliveMs), [this] { return stopping_; })) {
        // Released during the ping, which can wait for seconds, so that Disconnect can set
        // stopping_ meanwhile.
        stop.unlock();
        std::string answer;
        int code;
        {
            std::lock_guard<std::mutex> guard(control_);
            code = Ask("PING " + std::to_string(settings_.channel), &answer);
        }
        stop.lock();
        if (code != 201 && code != 200) {
            // connected_ stays true here, so Connect answers FTL_ALREADY_CONNECTED until
            // Disconnect has run.
            broken_ = true;
            return;
        }
    }
}

int Ingest::SendDatagram(const Datagram& d) {
    for (;;) {
        const ssize_t n = ::send(mediaSocket_, d.data(), d.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A datagram the network refused (no listener yet) is lost as any
        // datagram may be; the broadcast goes on.
        return n > 0 ? static_cast<int>(n) : 0;
    }
}

void Ingest::Pace(size_t bytes) {
    if (settings_.peakKbps <= 0) return;
    pacedBytes_ += bytes;
    // Bytes times 8000 over kbit/s gives microseconds: 1200 bytes at 3000 kbit/s are due after
    // 3200 us. The time counts from paceStart_ over all bytes so far, so after a pause the due
    // time lies in the past and data goes out without sleeping until it catches up.
    const auto due = paceStart_ + std::chrono::microseconds(pacedBytes_ * 8000 / uint64_t(settings_.peakKbps));
    std::this_thread::sleep_until(due);
}

int Ingest::Send(ftl_media_type_t type, int64_t timestampUs, const uint8_t* data, int32_t length, bool endOfFrame) {
    if (!connected_ || broken_ || !data || length <= 0) return 0;
    if (type != FTL_VIDEO_DATA && type != FTL_AUDIO_DATA) return 0;
    std::lock_guard<std::mutex> guard(media_);
    // Checked again under the lock, because Disconnect may have closed the socket since the first
    // test.
    if (mediaSocket_ < 0) return 0;
    int sent = 0;
    if (type == FTL_AUDIO_DATA) {
        if (settings_.audio != FTL_AUDIO_OPUS) return 0;
        const Datagram d = audio_->Whole(data, static_cast<size_t>(length), timestampUs, false);
        sent += SendDatagram(d);
        Pace(d.size());
    } else {
        for (const Datagram& d : video_->Nal(data, static_cast<size_t>(length), timestampUs, endOfFrame)) {
            sent += SendDatagram(d);
            // Sleeps between fragments with media_ held, so a large unit is spread out and other
            // senders, as well as Disconnect, wait their turn. The RTP header counts towards the
            // rate.
            Pace(d.size());
        }
    }
    return sent;
}

ftl_status_t Ingest::Disconnect() {
    if (!connected_) return FTL_NOT_CONNECTED;
    {
        std::lock_guard<std::mutex> stop(stopLock_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    // Joined before control_ is taken: the thread needs that lock for its ping, and holding it
    // here would deadlock. A ping under way is waited for.
    if (keepAlive_.joinable()) keepAlive_.join();
    {
        std::lock_guard<std::mutex> guard(control_);
        // The server's answer is not waited for: the broadcast ends either way.
        channel_.Send("DISCONNECT");
        channel_.Close();
    }
    std::lock_guard<std::mutex> guard(media_);
    if (mediaSocket_ >= 0) ::close(mediaSocket_);
    mediaSocket_ = -1;
    connected_ = false;
    return FTL_SUCCESS;
}

} // namespace ftl
