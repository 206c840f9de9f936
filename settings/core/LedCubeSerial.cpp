#include "LedCubeSerial.h"

#include <string>

namespace Core::LedCubeSerial {
namespace {

// The symbolic name is read into a buffer of this many bytes; a longer value
// is no cube's.
constexpr DWORD kNameBytes = 1024;
// A device that never stops sending must not hold the request for ever.
constexpr int kMostDrainedBytes = 4096;

bool ReadText(HKEY key, const char16_t* name, std::u16string* text) {
    WCHAR buffer[kNameBytes / sizeof(WCHAR) + 1] = {};
    DWORD size = kNameBytes;
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // The value need not end in a terminator; the buffer has one spare.
    buffer[size / sizeof(WCHAR)] = 0;
    *text = buffer;
    return true;
}

bool IsCube(const std::u16string& symbolicName) {
    auto has = [&](const char16_t* part) { return symbolicName.find(part) != std::u16string::npos; };
    return (has(u"VID_16C0") && has(u"PID_0483")) || (has(kMakerVendorId) && has(kCubeProductId));
}

// The port name of the first present cube, or empty.
std::u16string FindPort() {
    GUID ports{};
    DWORD count = 0;
    if (!SetupDiClassGuidsFromNameW(u"Ports", &ports, 1, &count) || count == 0) return u"";
    HDEVINFO devices = SetupDiGetClassDevsExW(&ports, nullptr, nullptr, DIGCF_PRESENT, nullptr, nullptr, nullptr);
    if (devices == INVALID_HANDLE_VALUE) return u"";
    std::u16string port;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof(data);
    for (DWORD i = 0; port.empty() && SetupDiEnumDeviceInfo(devices, i, &data); ++i) {
        HKEY key = SetupDiOpenDevRegKey(devices, &data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == static_cast<HKEY>(INVALID_HANDLE_VALUE)) continue;
        std::u16string symbolicName;
        if (ReadText(key, u"SymbolicName", &symbolicName) && IsCube(symbolicName)) {
            std::u16string name;
            if (ReadText(key, u"PortName", &name) && !name.empty()) port = name;
        }
        RegCloseKey(key);
    }
    SetupDiDestroyDeviceInfoList(devices);
    return port;
}

bool SetTimeouts(HANDLE port, DWORD interval, DWORD total) {
    COMMTIMEOUTS timeouts = {interval, 0, total, 0, total};
    return SetCommTimeouts(port, &timeouts) != FALSE;
}

} // namespace

HANDLE Open() {
    const std::u16string name = FindPort();
    if (name.empty()) return INVALID_HANDLE_VALUE;
    const std::u16string path = u"\\\\.\\" + name;
    HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    DWORD errors = 0;
    COMSTAT stat{};
    ClearCommError(port, &errors, &stat);
    if (!SetTimeouts(port, 10, 100)) {
        CloseHandle(port);
        return INVALID_HANDLE_VALUE;
    }
    // Whatever an earlier exchange left behind would be read as the answer.
    uint8_t byte = 0;
    DWORD got = 0;
    for (int drained = 0; drained < kMostDrainedBytes; ++drained)
        if (!ReadFile(port, &byte, 1, &got, nullptr) || got == 0) break;
    if (!SetTimeouts(port, 1000, 1000)) {
        CloseHandle(port);
        return INVALID_HANDLE_VALUE;
    }
    return port;
}

int Transact(HANDLE port, uint8_t command, const uint8_t* payload, size_t payloadLength, uint8_t* reply,
             size_t replyLength) {
    DWORD count = 0;
    bool written = WriteFile(port, &command, 1, &count, nullptr) && count == 1;
    if (written && payloadLength > 0)
        written =
            WriteFile(port, payload, static_cast<DWORD>(payloadLength), &count, nullptr) && count == payloadLength;
    int result = kOk;
    if (!written) {
        result = kWriteFailed;
    } else {
        count = 0;
        if (!ReadFile(port, reply, static_cast<DWORD>(replyLength), &count, nullptr) || count != replyLength) {
            result = kBadAnswer;
            if (count == 1 && replyLength > 1) {
                // A lone status 0 where a longer answer was due is no success:
                // the rest of the answer never came.
                const int status = static_cast<int8_t>(reply[0]);
                if (status < 16 && status != kOk) result = status;
            }
        }
    }
    CloseHandle(port);
    return result;
}

} // namespace Core::LedCubeSerial
