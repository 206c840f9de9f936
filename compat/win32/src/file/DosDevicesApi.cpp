// The drive letters a machine.json may give, with their volume devices, so
// that programs converting between device and drive paths meet the table of
// a Windows machine.
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "core/Wide.h"
#include "machine/MachineJson.h"
#include "win32/dosdevices.h"
#include "win32/kernel.h"

namespace {

// Letter-ordered "X:" -> device; entries that are not a letter and a colon,
// or whose device is not a non-empty text, are left out.
std::map<std::u16string, std::u16string> Volumes() {
    std::map<std::u16string, std::u16string> volumes;
    const nlohmann::json machine = valtor::machine::ReadMachineJson();
    const auto it = machine.find("volumes");
    if (it == machine.end() || !it->is_object()) return volumes;
    for (const auto& [name, device] : it->items()) {
        if (name.size() != 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0]))) continue;
        if (!device.is_string() || device.get<std::string>().empty()) continue;
        std::string drive = name;
        drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
        volumes[win32::Widen(drive)] = win32::Widen(device.get<std::string>());
    }
    return volumes;
}

std::u16string Upper(LPCWSTR text) {
    std::u16string out;
    for (; *text; ++text) out += (*text >= u'a' && *text <= u'z') ? static_cast<char16_t>(*text - 32) : *text;
    return out;
}

} // namespace

extern "C" DWORD WINAPI GetLogicalDriveStringsW(DWORD nBufferLength, LPWSTR lpBuffer) {
    std::u16string all;
    for (const auto& volume : Volumes()) {
        all += volume.first + u"\\";
        all += u'\0';
    }
    const DWORD needed = static_cast<DWORD>(all.size() + 1);
    if (!lpBuffer || nBufferLength < needed) return needed;
    all.copy(lpBuffer, all.size());
    lpBuffer[all.size()] = u'\0';
    return static_cast<DWORD>(all.size());
}

extern "C" DWORD WINAPI QueryDosDeviceW(LPCWSTR lpDeviceName, LPWSTR lpTargetPath, DWORD ucchMax) {
    const auto volumes = Volumes();
    std::u16string out;
    if (lpDeviceName) {
        const auto it = volumes.find(Upper(lpDeviceName));
        if (it == volumes.end()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return 0;
        }
        out = it->second;
        out += u'\0';
    } else {
        for (const auto& volume : volumes) {
            out += volume.first;
            out += u'\0';
        }
    }
    out += u'\0';
    if (!lpTargetPath || ucchMax < out.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    out.copy(lpTargetPath, out.size());
    return static_cast<DWORD>(out.size());
}
