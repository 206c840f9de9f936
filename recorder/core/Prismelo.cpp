#include "core/Prismelo.h"

#include <cstring>
#include <thread>

#include <windows.h>

#include "core/LedCubeSerial.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"

namespace Utilities {
namespace {

constexpr uint8_t kIdentify = 'i';
constexpr uint8_t kList = 'l';
constexpr uint8_t kAdd = 'a';
constexpr uint8_t kRemove = 'r';
// The clip list: records of a 20-byte name and a 32-bit value.
constexpr int kRecords = 32;
constexpr int kRecordBytes = 24;
constexpr size_t kNameBytes = 20;

// A clip name NUL-padded to its 20-byte field; false when it is missing or
// does not leave room for its terminator.
bool NameField(const std::string& name, uint8_t* field) {
    if (name.empty() || name.size() >= kNameBytes) return false;
    std::memset(field, 0, kNameBytes);
    std::memcpy(field, name.data(), name.size());
    return true;
}

} // namespace

Prismelo::Prismelo()
    : clips_{"driverAvailable.avi", "gameLaunching.avi", "dvrRecord.avi",       "dvrStream.avi",     "dvrCapture.avi",
             "dvrInstantPlay.avi",  "driverinstall.avi", "driverinstallsd.avi", "driverinstalfd.avi"} {}

void Prismelo::ResetClips() {
    connected_ = false;
    available_.fill(false);
}

void Prismelo::SetVersions(int32_t hardware, int32_t software, int32_t serial) {
    hardwareVersion_ = hardware;
    softwareVersion_ = software;
    serialNumber_ = serial;
}

const char* Prismelo::ClipName(int clip) const {
    return clip >= 0 && clip < kClipCount ? clips_[static_cast<size_t>(clip)] : nullptr;
}

bool Prismelo::IsClipAvailable(int clip) const {
    return clip >= 0 && clip < kClipCount && available_[static_cast<size_t>(clip)];
}

void Prismelo::FindClip(const std::string& name) {
    for (size_t i = 0; i < clips_.size(); ++i) {
        if (_stricmp(clips_[i], name.c_str()) == 0) {
            available_[i] = true;
            return;
        }
    }
}

int Prismelo::Command(uint8_t command, const uint8_t* payload, size_t payloadLength, uint8_t* reply,
                      size_t replyLength) {
    HANDLE port = LedCubeSerial::Open();
    if (port == INVALID_HANDLE_VALUE) return LedCubeSerial::kWriteFailed;
    const int result = LedCubeSerial::Transact(command, payload, payloadLength, reply, replyLength, port);
    // A failed transfer has closed the port already.
    if (result == LedCubeSerial::kOk) CloseHandle(port);
    return result;
}

int Prismelo::QueryIdentity(int32_t* hardware, int32_t* software, int32_t* serial) {
    if (!hardware || !software || !serial) return kBadArguments;
    uint8_t reply[8] = {};
    const int result = Command(kIdentify, nullptr, 0, reply, sizeof(reply));
    if (result != 0) return result;
    uint16_t h = 0;
    uint16_t s = 0;
    std::memcpy(&h, reply, 2);
    std::memcpy(&s, reply + 2, 2);
    std::memcpy(serial, reply + 4, 4);
    *hardware = h;
    *software = s;
    return 0;
}

int Prismelo::ListClips(std::vector<std::string>* names) {
    if (!names) return kBadArguments;
    uint8_t records[kRecords][kRecordBytes];
    const int result = Command(kList, nullptr, 0, &records[0][0], sizeof(records));
    if (result != 0) return result;
    for (const auto& record : records) {
        if (record[0] == 0) continue;
        // The name need not be terminated within its field.
        size_t length = 0;
        while (length < kNameBytes && record[length] != 0) ++length;
        names->emplace_back(reinterpret_cast<const char*>(record), length);
    }
    return 0;
}

int Prismelo::AddClip(const std::string& name, uint8_t mode) {
    uint8_t payload[kNameBytes + 1];
    if (!NameField(name, payload)) return kBadName;
    payload[kNameBytes] = mode;
    RemoveClip(name);
    uint8_t status = 0xFF;
    const int result = Command(kAdd, payload, sizeof(payload), &status, 1);
    return result != 0 ? result : static_cast<int8_t>(status);
}

int Prismelo::RemoveClip(const std::string& name) {
    uint8_t payload[kNameBytes];
    if (!NameField(name, payload)) return kBadName;
    uint8_t status = 0xFF;
    const int result = Command(kRemove, payload, sizeof(payload), &status, 1);
    return result != 0 ? result : static_cast<int8_t>(status);
}

// The threads take copies of what they send, never the object: the system
// services that own it may be gone before a request ends.
void Prismelo::AddVideoFile(int clip, bool flag) {
    const char* name = ClipName(clip);
    if (!name) return;
    const bool connected = connected_;
    std::thread([name = std::string(name), flag, connected] {
        const bool ok = connected && AddClip(name, flag ? 1 : 0) == 0;
        Core::Logger::LogDebug(Core::kSystemServicesComponent, "Prismelo add video file %s ret=%d", name.c_str(),
                               ok ? 1 : 0);
    }).detach();
}

void Prismelo::RemoveVideoFile(int clip) {
    const char* name = ClipName(clip);
    if (!name) return;
    const bool connected = connected_;
    std::thread([name = std::string(name), connected] {
        const bool ok = connected && RemoveClip(name) == 0;
        Core::Logger::LogDebug(Core::kSystemServicesComponent, "Prismelo remove video file %s ret=%d", name.c_str(),
                               ok ? 1 : 0);
    }).detach();
}

} // namespace Utilities
