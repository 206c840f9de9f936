// Restart registrations, one file per registered process in the machine
// root. The process's start time is kept with it, so the registration of a
// process that ended is not taken for that of a later one with its id.
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/Liveness.h"
#include "core/Wide.h"
#include "machine/MachineRoot.h"
#include "win32/errors.h"
#include "win32/process.h"
#include "core/FileBytes.h"

using namespace win32;

namespace {

constexpr DWORD kKnownFlags = RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_PATCH | RESTART_NO_REBOOT;

std::filesystem::path RegistrationOf(uint32_t pid) { return valtor::machine::Folder("restart") / std::to_string(pid); }

struct Registration {
    std::u16string commandLine;
    DWORD flags = 0;
};

std::optional<Registration> Read(uint32_t pid) {
    const std::optional<std::string> text = ReadFileBytes(RegistrationOf(pid));
    if (!text) return std::nullopt;
    const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return std::nullopt;
    const auto start = doc.find("start");
    const auto line = doc.find("commandLine");
    const auto flags = doc.find("flags");
    if (start == doc.end() || !start->is_number_unsigned() || start->get<uint64_t>() != ProcessStartTime(pid) ||
        line == doc.end() || !line->is_string() || flags == doc.end() || !flags->is_number_unsigned()) {
        return std::nullopt;
    }
    Registration r;
    r.commandLine = Widen(line->get<std::string>());
    r.flags = flags->get<DWORD>() & kKnownFlags;
    if (r.commandLine.size() >= RESTART_MAX_CMD_LINE) return std::nullopt;
    return r;
}

} // namespace

extern "C" {

HRESULT WINAPI RegisterApplicationRestart(PCWSTR commandLine, DWORD flags) {
    const std::u16string_view line = WView(commandLine);
    if (line.size() >= RESTART_MAX_CMD_LINE || (flags & ~kKnownFlags)) return E_INVALIDARG;
    const uint32_t pid = CurrentPid();
    const nlohmann::json doc = {{"start", ProcessStartTime(pid)}, {"commandLine", Narrow(line)}, {"flags", flags}};
    if (!valtor::machine::WriteFileAtomically(RegistrationOf(pid), doc.dump())) return E_FAIL;
    return S_OK;
}

HRESULT WINAPI UnregisterApplicationRestart(void) {
    std::error_code ec;
    return std::filesystem::remove(RegistrationOf(CurrentPid()), ec) ? S_OK : S_FALSE;
}

HRESULT WINAPI GetApplicationRestartSettings(HANDLE process, PWSTR commandLine, PDWORD size, PDWORD flags) {
    if (!size) return E_INVALIDARG;
    const DWORD pid = GetProcessId(process);
    if (pid == 0) return E_INVALIDARG;
    const std::optional<Registration> r = Read(pid);
    if (!r) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    const DWORD needed = static_cast<DWORD>(r->commandLine.size() + 1);
    if (!commandLine || *size < needed) {
        *size = needed;
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(r->commandLine.begin(), r->commandLine.end(), commandLine);
    commandLine[r->commandLine.size()] = 0;
    *size = needed;
    if (flags) *flags = r->flags;
    return S_OK;
}

} // extern "C"
