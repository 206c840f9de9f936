#pragma once
// An opened serial port: the handle's object. It holds the port exclusively
// machine-wide (a lock file of the machine root, released with the object
// or the process), the port's time-outs and input queue, and the device
// attached to it, which answers what is written as soon as it is written.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "kernel/Object.h"
#include "serial/LedCube.h"
#include "win32/comm.h"

namespace win32::serial {

class SerialPort : public Object {
public:
    // Opens the port for this object; null with the last error set when it
    // is held by another handle (ERROR_ACCESS_DENIED) or cannot be locked.
    static std::shared_ptr<SerialPort> Open(const std::string& port, std::unique_ptr<LedCube> device);
    ~SerialPort() override;

    // Each returns false with the last error set on failure.
    bool Read(uint8_t* buffer, DWORD size, DWORD* got);
    bool Write(const uint8_t* data, DWORD size, DWORD* written);
    bool GetTimeouts(COMMTIMEOUTS* timeouts);
    bool SetTimeouts(const COMMTIMEOUTS& timeouts);
    bool ClearError(DWORD* errors, COMSTAT* stat);
    bool Purge(DWORD flags);

private:
    SerialPort(int lockFd, std::unique_ptr<LedCube> device);
    // A device pulled after the port was listed fails every call.
    bool Gone() const;
    // Waits for input until the deadline (none: for ever); false on time-out.
    bool WaitInput(std::unique_lock<std::mutex>& lock, const std::chrono::steady_clock::time_point* deadline);

    const int lockFd_;
    const std::unique_ptr<LedCube> device_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<uint8_t> input_;
    COMMTIMEOUTS timeouts_{};
};

} // namespace win32::serial
