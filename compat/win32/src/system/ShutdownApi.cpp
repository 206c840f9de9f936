// Shutdown and restart requests, recorded in the machine root instead of
// acting on the machine the simulation runs on.
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "core/Wide.h"
#include "machine/MachineRoot.h"
#include "token/Privileges.h"
#include "token/ProcessToken.h"
#include "win32/process.h"
#include "win32/system.h"

namespace {

constexpr DWORD kKnownFlags = 0x000003FFu;

} // namespace

extern "C" DWORD WINAPI InitiateShutdownW(LPWSTR machineName, LPWSTR message, DWORD gracePeriod, DWORD flags,
                                          DWORD reason) {
    if (machineName && *machineName) return ERROR_BAD_NETPATH;
    if (flags & ~kKnownFlags) return ERROR_INVALID_PARAMETER;
    const std::optional<uint32_t> shutdown = win32::token::PrivilegeId(u"SeShutdownPrivilege");
    if (!shutdown || !win32::token::ProcessToken::Instance().IsEnabled(*shutdown)) return ERROR_PRIVILEGE_NOT_HELD;
    nlohmann::json request = {{"pid", GetCurrentProcessId()},
                              {"flags", flags},
                              {"reason", reason},
                              {"grace", gracePeriod},
                              {"message", win32::Narrow(win32::WView(message))}};
    const std::string line = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const std::string path = (valtor::machine::Folder("power") / "shutdown-requests").string();
    // One write of a whole line in append mode: requests of several processes
    // never interleave.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return ERROR_ACCESS_DENIED;
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return written ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}
