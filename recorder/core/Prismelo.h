#pragma once
// The maker's USB LED cube as the host knows it: whether it is connected,
// its versions and serial number, the nine clips it may play and which of
// them it holds. The clip requests run on short-lived detached threads; the
// caller does not wait for the device.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Utilities {

class Prismelo {
public:
    static constexpr int kClipCount = 9;
    // Transfer results besides the cube's status bytes and the serial link's.
    static constexpr int kBadName = 11;
    static constexpr int kBadArguments = 12;

    Prismelo();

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
    bool IsClipAvailable(int clip) const;
    // Marks the clip whose file name equals `name`, ignoring case, available.
    void FindClip(const std::string& name);

    // Each starts a detached thread that sends the request and logs its
    // result, and returns at once. A clip outside 0-8 is not sent.
    void AddVideoFile(int clip, bool flag);
    void RemoveVideoFile(int clip);

    // The synchronous commands: 'i' identity, 'l' the clip list. 0 on
    // success, else the serial link's or the cube's result.
    static int QueryIdentity(int32_t* hardware, int32_t* software, int32_t* serial);
    // The name of every non-empty record of the list, in list order.
    static int ListClips(std::vector<std::string>* names);
    // 'r' with the clip's name, then 'a' with the name and mode byte; the
    // result of 'a'. 'r' alone for a removal.
    static int AddClip(const std::string& name, uint8_t mode);
    static int RemoveClip(const std::string& name);

private:
    static int Command(uint8_t command, const uint8_t* payload, size_t payloadLength, uint8_t* reply,
                       size_t replyLength);

    bool connected_ = false;
    int32_t hardwareVersion_ = -1;
    int32_t softwareVersion_ = -1;
    int32_t serialNumber_ = -1;
    std::array<const char*, kClipCount> clips_;
    std::array<bool, kClipCount> available_{};
};

} // namespace Utilities
