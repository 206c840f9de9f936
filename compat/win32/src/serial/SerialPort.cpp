#include "serial/SerialPort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "machine/MachineRoot.h"

namespace win32::serial {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(uint64_t milliseconds) { return Clock::now() + std::chrono::milliseconds(milliseconds); }

} // namespace

std::shared_ptr<SerialPort> SerialPort::Open(const std::string& port, std::unique_ptr<LedCube> device) {
    const std::string path = (valtor::machine::Folder("serial") / (port + ".lock")).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // A port has one user at a time, whatever sharing the caller asks for.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return std::shared_ptr<SerialPort>(new SerialPort(fd, std::move(device)));
}

SerialPort::SerialPort(int lockFd, std::unique_ptr<LedCube> device)
    : Object(ObjectType::Other), lockFd_(lockFd), device_(std::move(device)) {
    if (device_) input_.assign(device_->pending(), 0xEE);
}

SerialPort::~SerialPort() { ::close(lockFd_); }

bool SerialPort::Gone() const {
    if (device_ && device_->answer() == LedCube::Answer::Unplugged) {
        SetLastError(ERROR_GEN_FAILURE);
        return true;
    }
    return false;
}

bool SerialPort::WaitInput(std::unique_lock<std::mutex>& lock, const Clock::time_point* deadline) {
    const size_t before = input_.size();
    auto more = [&] { return input_.size() > before; };
    if (!deadline) {
        arrived_.wait(lock, more);
        return true;
    }
    return arrived_.wait_until(lock, *deadline, more);
}

bool SerialPort::Read(uint8_t* buffer, DWORD size, DWORD* got) {
    *got = 0;
    if (Gone()) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    const COMMTIMEOUTS t = timeouts_;
    auto take = [&] {
        while (*got < size && !input_.empty()) {
            buffer[(*got)++] = input_.front();
            input_.pop_front();
        }
    };
    take();
    if (*got == size) return true;
    if (t.ReadIntervalTimeout == MAXDWORD) {
        if (t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) return true;
        if (t.ReadTotalTimeoutMultiplier == MAXDWORD && t.ReadTotalTimeoutConstant != MAXDWORD &&
            t.ReadTotalTimeoutConstant != 0) {
            if (*got == 0) {
                const Clock::time_point deadline = After(t.ReadTotalTimeoutConstant);
                if (WaitInput(lock, &deadline)) take();
            }
            return true;
        }
    }
    // The total limit counts from the start of the call, the interval from the
    // last byte that came.
    const uint64_t total = uint64_t{t.ReadTotalTimeoutMultiplier} * size + t.ReadTotalTimeoutConstant;
    const bool hasTotal = total != 0;
    const Clock::time_point totalDeadline = After(total);
    const bool hasInterval = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;
    Clock::time_point lastByte = Clock::now();
    while (*got < size) {
        Clock::time_point deadline = totalDeadline;
        bool limited = hasTotal;
        if (hasInterval && *got > 0) {
            const Clock::time_point gap = lastByte + std::chrono::milliseconds(t.ReadIntervalTimeout);
            deadline = limited ? std::min(deadline, gap) : gap;
            limited = true;
        }
        if (!WaitInput(lock, limited ? &deadline : nullptr)) break;
        take();
        lastByte = Clock::now();
    }
    return true;
}

bool SerialPort::Write(const uint8_t* data, DWORD size, DWORD* written) {
    *written = 0;
    if (Gone()) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    if (size == 0) return true;
    if (device_ && device_->answer() == LedCube::Answer::Stalled) {
        // Nothing leaves the port: the write lasts its time-out (for ever when
        // there is none) and then reports what went out, nothing.
        const uint64_t total =
            uint64_t{timeouts_.WriteTotalTimeoutMultiplier} * size + timeouts_.WriteTotalTimeoutConstant;
        if (total == 0) {
            arrived_.wait(lock, [] { return false; });
        }
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(total));
        return true;
    }
    *written = size;
    if (!device_) return true;
    std::vector<uint8_t> answer;
    device_->Receive(data, size, &answer);
    if (!answer.empty()) {
        input_.insert(input_.end(), answer.begin(), answer.end());
        arrived_.notify_all();
    }
    return true;
}

bool SerialPort::GetTimeouts(COMMTIMEOUTS* timeouts) {
    if (Gone()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    *timeouts = timeouts_;
    return true;
}

bool SerialPort::SetTimeouts(const COMMTIMEOUTS& timeouts) {
    if (Gone()) return false;
    // Both read limits at their special value leave no rule to follow.
    if (timeouts.ReadIntervalTimeout == MAXDWORD && timeouts.ReadTotalTimeoutMultiplier == MAXDWORD &&
        timeouts.ReadTotalTimeoutConstant == MAXDWORD) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    timeouts_ = timeouts;
    return true;
}

bool SerialPort::ClearError(DWORD* errors, COMSTAT* stat) {
    if (Gone()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The simulated line never loses or garbles a byte.
    if (errors) *errors = 0;
    if (stat) {
        *stat = COMSTAT{};
        stat->cbInQue = static_cast<DWORD>(input_.size());
    }
    return true;
}

bool SerialPort::Purge(DWORD flags) {
    if (flags == 0 || (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (Gone()) return false;
    // Writes leave at once, so there is no output to drop and no transfer to
    // abort; the input is dropped.
    std::lock_guard<std::mutex> lock(mutex_);
    if (flags & PURGE_RXCLEAR) input_.clear();
    return true;
}

} // namespace win32::serial
