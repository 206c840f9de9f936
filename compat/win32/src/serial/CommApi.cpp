// Opening the serial ports of machine.json by name, and the transfers and
// settings of an opened port.
#include <fstream>
#include <iterator>
#include <string>

#include "core/Wide.h"
#include "kernel/HandleTable.h"
#include "serial/LedCube.h"
#include "serial/SerialPort.h"
#include "system/MachineFacts.h"
#include "win32/comm.h"
#include "core/FileBytes.h"

namespace {

using win32::HandleTable;
using win32::serial::LedCube;
using win32::serial::SerialPort;

// The open port a handle names with the rights it was opened with, or null
// with ERROR_INVALID_HANDLE.
std::shared_ptr<SerialPort> PortOf(HANDLE handle, uint32_t* access = nullptr) {
    auto port = HandleTable::Instance().Get<SerialPort>(handle, access);
    if (!port) SetLastError(ERROR_INVALID_HANDLE);
    return port;
}

// The port a read or write goes to, after the checks both share: a port
// handle, no overlapped form, an out count and a buffer, and the right the
// handle was opened with; null with the error set otherwise.
std::shared_ptr<SerialPort> PortForTransfer(HANDLE handle, const void* bytes, DWORD size, const DWORD* count,
                                            LPOVERLAPPED overlapped, uint32_t right) {
    uint32_t access = 0;
    auto port = PortOf(handle, &access);
    if (!port) return nullptr;
    if (overlapped) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!count || (!bytes && size != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!(access & (right | GENERIC_ALL))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return port;
}

} // namespace

extern "C" {

HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                          HANDLE templateFile) {
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string_view path = name;
    const bool deviceSpace = path.substr(0, 4) == u"\\\\.\\";
    if (deviceSpace) path.remove_prefix(4);
    std::string port;
    if (!win32::system::NormalPortName(win32::Narrow(path), &port)) {
        // Only devices are built; a device name that is no port names nothing.
        SetLastError(deviceSpace ? ERROR_FILE_NOT_FOUND : ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    if (disposition != OPEN_EXISTING || templateFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (flags & FILE_FLAG_OVERLAPPED) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    for (const win32::system::PortFacts& facts : win32::system::ReadPortFacts()) {
        if (facts.port != port) continue;
        auto opened = SerialPort::Open(port, LedCube::FromDescription(port, facts.device));
        if (!opened) return INVALID_HANDLE_VALUE;
        HANDLE handle = HandleTable::Instance().Insert(std::move(opened), access);
        return handle ? handle : INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    auto port = PortForTransfer(handle, buffer, size, got, overlapped, GENERIC_READ);
    if (!port) return FALSE;
    return port->Read(static_cast<uint8_t*>(buffer), size, got) ? TRUE : FALSE;
}

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    auto port = PortForTransfer(handle, data, size, written, overlapped, GENERIC_WRITE);
    if (!port) return FALSE;
    return port->Write(static_cast<const uint8_t*>(data), size, written) ? TRUE : FALSE;
}

BOOL WINAPI GetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
    auto port = PortOf(handle);
    if (!port) return FALSE;
    if (!timeouts) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return port->GetTimeouts(timeouts) ? TRUE : FALSE;
}

BOOL WINAPI SetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
    auto port = PortOf(handle);
    if (!port) return FALSE;
    if (!timeouts) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return port->SetTimeouts(*timeouts) ? TRUE : FALSE;
}

BOOL WINAPI ClearCommError(HANDLE handle, LPDWORD errors, LPCOMSTAT stat) {
    auto port = PortOf(handle);
    if (!port) return FALSE;
    return port->ClearError(errors, stat) ? TRUE : FALSE;
}

BOOL WINAPI PurgeComm(HANDLE handle, DWORD flags) {
    auto port = PortOf(handle);
    if (!port) return FALSE;
    return port->Purge(flags) ? TRUE : FALSE;
}

DWORD WINAPI ValtorSerialTranscript(LPCWSTR port, LPSTR buffer, DWORD size) {
    std::string name;
    if (!port || !win32::system::NormalPortName(win32::Narrow(port), &name)) return 0;
    const std::optional<std::string> transcript = win32::ReadFileBytes(LedCube::TranscriptPath(name));
    if (!transcript) return 0;
    const std::string& text = *transcript;
    if (!buffer || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return static_cast<DWORD>(text.size());
}

} // extern "C"
