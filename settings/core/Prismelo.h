#pragma once
// The maker's USB LED cube: whether it is connected, its versions and serial
// number, the nine clips it may play and which of them it holds. Clip
// requests go to one worker of the object's own, in the order they were made
// (a removal never fails because an earlier addition still holds the port);
// the caller does not wait for the device.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Utilities {

class Prismelo {
public:
    static constexpr int kClipCount = 9;
    // Command results besides the cube's status bytes and the serial link's.
    static constexpr int kBadName = 11;
    static constexpr int kBadArguments = 12;

    Prismelo();
    // Drops the requests not yet started and waits for the one running.
    ~Prismelo();
    Prismelo(const Prismelo&) = delete;
    Prismelo& operator=(const Prismelo&) = delete;

    // Not connected, and no clip held.
    void ResetClips();
    bool IsConnected() const { return connected_; }
    void SetConnected(bool connected) { connected_ = connected; }
    void SetVersions(int32_t hardware, int32_t software, int32_t serial);
    int32_t GetHardwareVersion() const { return hardwareVersion_; }
    int32_t GetSoftwareVersion() const { return softwareVersion_; }
    int32_t GetSerialNumber() const { return serialNumber_; }
    // The file name of a clip 0-8, else null.
    const char* ClipName(int clip) const;
    bool IsClipPresent(int clip) const;
    // The first clip whose file name equals `name`, ignoring case.
    void MarkClipPresent(const std::string& name, bool present);

    // Queued for the worker; a clip outside 0-8 is not sent. The result is
    // logged.
    void AddVideoFile(int clip, int mode);
    void RemoveVideoFile(int clip);
    // The status command, at once: true when the cube answers 0.
    bool SendStatus();
    // Waits until every queued request has run; for tests.
    void WaitForRequests();

    // The synchronous commands: 'i' identity, 'l' the clip list. 0 on
    // success, else the serial link's or the cube's result.
    static int QueryIdentity(int32_t* hardware, int32_t* software, int32_t* serial);
    // The name of every non-empty record of the list, in list order; a name
    // ends at its 20-byte field even without a terminator.
    static int ListClips(std::vector<std::string>* names);
    // 'r' with the clip's name, then 'a' with the name and mode byte: the
    // result of 'a'. 'r' alone for a removal.
    static int AddClip(const std::string& name, uint8_t mode);
    static int RemoveClip(const std::string& name);

private:
    static int Command(uint8_t command, const uint8_t* payload, size_t payloadLength, uint8_t* reply,
                       size_t replyLength);
    void Queue(std::function<void()> request);
    void Work();

    bool connected_ = false;
    int32_t hardwareVersion_ = -1;
    int32_t softwareVersion_ = -1;
    int32_t serialNumber_ = -1;
    std::array<const char*, kClipCount> clips_;
    std::array<bool, kClipCount> present_{};

    std::mutex mutex_; // the queue and the worker's state
    std::condition_variable changed_;
    std::deque<std::function<void()>> requests_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace Utilities
