#pragma once
// An ingest server for tests, on the loopback: it answers the control
// channel's handshake for one channel and secret (checking the HMAC over its
// own challenge), answers pings, and gathers the media datagrams that
// arrive, rebuilding the video's NAL units from their fragments. One client
// at a time; a new one may come after a disconnect.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ftltest {

class FtlTestServer {
public:
    struct Nal {
        uint32_t clock = 0; // the 90 kHz stream clock
        bool endOfFrame = false;
        std::vector<uint8_t> bytes;
    };
    struct AudioPacket {
        uint32_t clock = 0; // 48 kHz
        std::vector<uint8_t> bytes;
    };

    FtlTestServer(uint32_t channel, std::string secret);
    ~FtlTestServer();
    FtlTestServer(const FtlTestServer&) = delete;
    FtlTestServer& operator=(const FtlTestServer&) = delete;

    // "127.0.0.1:<control port>", the ingest host name to give the kit.
    std::string Host() const;
    std::string StreamKey() const { return std::to_string(channel_) + "-" + secret_; }

    // Handshakes that reached the media port's answer, and disconnect requests.
    int Connects() const { return connects_; }
    int Disconnects() const { return disconnects_; }
    int Pings() const { return pings_; }
    int RefusedKeys() const { return refusedKeys_; }
    // The attributes of the last handshake.
    std::map<std::string, std::string> Attributes();
    std::vector<Nal> Nals();
    std::vector<AudioPacket> Audio();
    // Datagrams whose sequence number was not the one after the last.
    int SequenceGaps() const { return gaps_; }
    // Ends the client's control channel, as a server going away would.
    void DropClient();
    // The video as an H.264 byte stream (every unit behind a start code),
    // written as a file ffprobe reads.
    bool WriteVideo(const std::filesystem::path& file);

private:
    void ServeControl();
    void ServeClient(int client);
    void ServeMedia();
    void TakeDatagram(const uint8_t* d, size_t length);

    const uint32_t channel_;
    const std::string secret_;
    int listener_ = -1;
    int media_ = -1;
    uint16_t controlPort_ = 0, mediaPort_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connects_{0}, disconnects_{0}, pings_{0}, refusedKeys_{0}, gaps_{0};
    std::atomic<int> client_{-1};
    std::mutex lock_;
    std::map<std::string, std::string> attributes_;
    std::vector<Nal> nals_;
    std::vector<AudioPacket> audio_;
    Nal partial_;
    bool inFragment_ = false;
    std::map<uint32_t, uint16_t> nextSequence_;
    std::thread control_, mediaThread_;
};

} // namespace ftltest
