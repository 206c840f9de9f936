/*
 * Turns clip, identity and status requests into one-byte commands with optional payloads, sent
 * over the serial link to the LED cube. Adding or removing a clip from the object queues a closure
 * that a single lazily started worker runs in order, while the static commands block their caller
 * and touch none of the object's state. Mutex, condition variable and two flags coordinate queue,
 * worker, waiters and destruction; the connection flag, versions and clip flags lie outside that
 * mutex.
 */
#include "Prismelo.h"

#include <windows.h>

#include <cstring>

#include "ComponentId.h"
#include "LedCubeSerial.h"
#include "Logger.h"

namespace Utilities {
namespace {

constexpr int kComponent = Core::system_services_component;
constexpr uint8_t kIdentify = 'i';
constexpr uint8_t kList = 'l';
constexpr uint8_t kAdd = 'a';
constexpr uint8_t kRemove = 'r';
constexpr uint8_t kStatus = 's';
// The clip list: records of a 20-byte name and a 32-bit value.
constexpr int kRecords = 32;
constexpr int kRecordBytes = 24;
constexpr size_t kNameBytes = 20;

// A clip name NUL-padded to its 20-byte field; false when it is missing or
// leaves no room for its terminator.
bool NameField(const std::string& name, uint8_t* field) {
    // The longest name accepted is 19 characters, which "driverinstallsd.avi" reaches exactly; the
    // zeroed field then still ends in one NUL.
    if (name.empty() || name.size() >= kNameBytes) return false;
    std::memset(field, 0, kNameBytes);
    std::memcpy(field, name.data(), name.size());
    return true;
}

int StatusCommand(uint8_t command, const uint8_t* payload, size_t length,
                  int (*send)(uint8_t, const uint8_t*, size_t, uint8_t*, size_t)) {
    // Starts as 0xFF, which the signed cast below turns into -1, so a reply byte left unwritten
    // cannot pass for the success value 0.
    uint8_t status = 0xFF;
    const int result = send(command, payload, length, &status, 1);
    // A link failure takes precedence; the cube's byte counts only once the exchange itself
    // returned 0.
    return result != 0 ? result : static_cast<int8_t>(status);
}

} // namespace

Prismelo::Prismelo()
    : clips_{"driverAvailable.avi", "gameLaunching.avi", "dvrRecord.avi",       "dvrStream.avi",     "dvrCapture.avi",
             "dvrInstantPlay.avi",  "driverinstall.avi", "driverinstallsd.avi", "driverinstalfd.avi"} {}

Prismelo::~Prismelo() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        requests_.clear();
    }
    changed_.notify_all();
    // Joined after the mutex is released, because the worker must take it to see the stop flag;
    // joining under the lock would deadlock. Without any earlier request there is no thread to
    // join.
    if (worker_.joinable()) worker_.join();
}

void Prismelo::ResetClips() {
    // Versions and serial number keep their last values here.
    connected_ = false;
    present_.fill(false);
}

void Prismelo::SetVersions(int32_t hardware, int32_t software, int32_t serial) {
    hardwareVersion_ = hardware;
    softwareVersion_ = software;
    serialNumber_ = serial;
}

const char* Prismelo::ClipName(int clip) const {
    return clip >= 0 && clip < kClipCount ? clips_[static_cast<size_t>(clip)] : nullptr;
}

bool Prismelo::IsClipPresent(int clip) const {
    return clip >= 0 && clip < kClipCount && present_[static_cast<size_t>(clip)];
}

void Prismelo::MarkClipPresent(const std::string& name, bool present) {
    for (size_t i = 0; i < clips_.size(); ++i)
        if (_stricmp(clips_[i], name.c_str()) == 0) {
            present_[i] = present;
            return;
        }
}

int Prismelo::Command(uint8_t command, const uint8_t* payload, size_t payloadLength, uint8_t* reply,
                      size_t replyLength) {
    HANDLE port = Core::LedCubeSerial::Open();
    if (port == INVALID_HANDLE_VALUE) return Core::LedCubeSerial::kWriteFailed;
    return Core::LedCubeSerial::Transact(port, command, payload, payloadLength, reply, replyLength);
}

int Prismelo::QueryIdentity(int32_t* hardware, int32_t* software, int32_t* serial) {
    if (!hardware || !software || !serial) return kBadArguments;
    uint8_t reply[8] = {};
    const int result = Command(kIdentify, nullptr, 0, reply, sizeof(reply));
    if (result != 0) return result;
    uint16_t h = 0;
    uint16_t s = 0;
    // Bytes 0-1 hold the hardware version, 2-3 the software version and 4-7 the serial number. The
    // versions go through unsigned 16-bit values, so 0xFFFF arrives as 65535 and not -1. On
    // failure the outputs are left unwritten.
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
        size_t length = 0;
        while (length < kNameBytes && record[length] != 0) ++length;
        // Names are appended, so whatever the caller's vector already held stays in front.
        names->emplace_back(reinterpret_cast<const char*>(record), length);
    }
    return 0;
}

int Prismelo::AddClip(const std::string& name, uint8_t mode) {
    uint8_t payload[kNameBytes + 1];
    if (!NameField(name, payload)) return kBadName;
    payload[kNameBytes] = mode;
    // The result is ignored, so a removal that fails does not keep the addition from being tried.
    RemoveClip(name);
    return StatusCommand(kAdd, payload, sizeof(payload), Command);
}

int Prismelo::RemoveClip(const std::string& name) {
    uint8_t payload[kNameBytes];
    if (!NameField(name, payload)) return kBadName;
    return StatusCommand(kRemove, payload, sizeof(payload), Command);
}

bool Prismelo::SendStatus() { return StatusCommand(kStatus, nullptr, 0, Command) == 0; }

void Prismelo::Queue(std::function<void()> request) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (stopping_) return;
        requests_.push_back(std::move(request));
        // Started under the mutex, so concurrent first requests cannot create two workers.
        if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    }
    // Worker and waiters share this condition variable; waking just one could pick a waiter and
    // leave the worker asleep.
    changed_.notify_all();
}

void Prismelo::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
        // Checked before the queue, so stopping wins over requests still pending.
        if (stopping_) return;
        std::function<void()> request = std::move(requests_.front());
        requests_.pop_front();
        // Set before the lock is released: the queue may already be empty, and WaitForRequests
        // would otherwise return while this request is running.
        busy_ = true;
        lock.unlock();
        request();
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

void Prismelo::WaitForRequests() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || (requests_.empty() && !busy_); });
}

// The requests carry copies of what they send: the object's flags change
// under the system services' lock, which the worker does not hold.
void Prismelo::AddVideoFile(int clip, int mode) {
    const char* name = ClipName(clip);
    if (!name) return;
    // Captured when the request is made: one queued while disconnected is logged as failed without
    // reaching the port, even if the cube connects before it runs.
    const bool connected = connected_;
    Queue([name = std::string(name), mode, connected] {
        const bool ok = connected && AddClip(name, static_cast<uint8_t>(mode)) == 0;
        Core::Logger::LogDebug(kComponent, L"Prismelo add video file %s ret=%d", name.c_str(), ok ? 1 : 0);
    });
}

void Prismelo::RemoveVideoFile(int clip) {
    const char* name = ClipName(clip);
    if (!name) return;
    const bool connected = connected_;
    Queue([name = std::string(name), connected] {
        const bool ok = connected && RemoveClip(name) == 0;
        Core::Logger::LogDebug(kComponent, L"Prismelo remove video file %s ret=%d", name.c_str(), ok ? 1 : 0);
    });
}

} // namespace Utilities
