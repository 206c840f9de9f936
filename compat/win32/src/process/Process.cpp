// Process objects: the handles of started and opened processes, signalled
// when the process ends, and the calls that start, query and end them.
#include <climits>
#include <csignal>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "core/Liveness.h"
#include "core/RootProcesses.h"
#include "core/Wide.h"
#include "kernel/HandleTable.h"
#include "kernel/Waitable.h"
#include "process/CommandLine.h"
#include "process/ProcessHandle.h"
#include "process/ProgramResolver.h"
#include "process/Spawner.h"
#include "win32/errors.h"
#include "win32/process.h"
#include "win32/thread.h"

namespace win32 {
namespace {

// How soon the end of a process that is not our child is noticed.
constexpr int64_t kForeignProcessRecheckMs = 10;

class ProcessObject : public Waitable {
public:
    ProcessObject(uint32_t pid, uint64_t startTime) : Waitable(ObjectType::Process), pid_(pid), start_(startTime) {}

    bool IsSignaled(uint32_t) override { return ExitCodeOf(pid_, start_).has_value(); }
    int64_t RecheckMs() override { return kForeignProcessRecheckMs; }

    uint32_t Pid() const { return pid_; }
    uint64_t Start() const { return start_; }
    DWORD ExitCode() {
        auto code = ExitCodeOf(pid_, start_);
        if (!code) return STILL_ACTIVE;
        return terminatedWith_ >= 0 ? static_cast<DWORD>(terminatedWith_) : *code;
    }
    void MarkTerminated(UINT code) { terminatedWith_ = code; }

private:
    uint32_t pid_;
    uint64_t start_;
    int64_t terminatedWith_ = -1;
};

const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

std::shared_ptr<ProcessObject> ProcessOf(HANDLE h) {
    if (h == kCurrentProcess) return std::make_shared<ProcessObject>(CurrentPid(), ProcessStartTime(CurrentPid()));
    return HandleTable::Instance().Get<ProcessObject>(h);
}

} // namespace

HANDLE MakeProcessHandle(uint32_t pid, uint64_t startTime, DWORD access) {
    if (startTime == 0) startTime = ProcessStartTime(pid);
    return HandleTable::Instance().Insert(std::make_shared<ProcessObject>(pid, startTime), access);
}

} // namespace win32

using win32::ProcessOf;

extern "C" {

DWORD WINAPI GetCurrentProcessId(void) { return win32::CurrentPid(); }
HANDLE WINAPI GetCurrentProcess(void) { return win32::kCurrentProcess; }

DWORD WINAPI GetProcessId(HANDLE h) {
    auto p = ProcessOf(h);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return p->Pid();
}

BOOL WINAPI CreateProcessW(LPCWSTR appName, LPWSTR cmdLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                           DWORD flags, LPVOID environment, LPCWSTR currentDir, LPSTARTUPINFOW startup,
                           LPPROCESS_INFORMATION info) {
    if ((!appName || !*appName) && (!cmdLine || !*cmdLine)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!startup || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::u16string> args =
        cmdLine && *cmdLine ? win32::SplitCommandLine(win32::WView(cmdLine)) : std::vector<std::u16string>{};
    std::u16string program = appName && *appName ? std::u16string(win32::WView(appName)) : args.front();
    std::filesystem::path dir = currentDir && *currentDir
                                    ? std::filesystem::path(win32::Narrow(win32::WView(currentDir)))
                                    : std::filesystem::current_path();
    auto resolved = win32::ResolveProgram(win32::Narrow(program), dir);
    if (!resolved) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    win32::SpawnRequest req{*resolved, {resolved->string()}, dir, std::nullopt};
    for (size_t i = 1; i < args.size(); ++i) req.args.push_back(win32::Narrow(args[i]));
    if (environment) {
        // A block of zero-terminated "NAME=value" strings ending with an empty one.
        std::vector<std::string> env;
        if (flags & CREATE_UNICODE_ENVIRONMENT) {
            for (auto* p = static_cast<const WCHAR*>(environment); *p; p += win32::WLen(p) + 1)
                env.push_back(win32::Narrow(win32::WView(p)));
        } else {
            for (auto* p = static_cast<const char*>(environment); *p; p += std::strlen(p) + 1) env.emplace_back(p);
        }
        req.environment = std::move(env);
    }
    int err = 0;
    auto pid = win32::Spawn(req, &err);
    if (!pid) {
        SetLastError(err == ENOEXEC ? ERROR_BAD_EXE_FORMAT : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    uint64_t start = win32::ProcessStartTime(*pid);
    info->hProcess = win32::MakeProcessHandle(*pid, start, PROCESS_ALL_ACCESS);
    // The primary thread ends with the process here; its handle waits alike.
    info->hThread = win32::MakeProcessHandle(*pid, start, SYNCHRONIZE);
    info->dwProcessId = *pid;
    info->dwThreadId = *pid;
    return TRUE;
}

BOOL WINAPI CreateProcessA(LPCSTR appName, LPSTR cmdLine, LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inherit, DWORD flags, LPVOID environment,
                           LPCSTR currentDir, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info) {
    if (!startup) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Null stays null: the wide call tells a missing string from an empty one.
    struct Text {
        std::u16string text;
        bool given;
        explicit Text(const char* s) : text(s ? win32::Widen(s) : std::u16string()), given(s != nullptr) {}
        LPWSTR Get() { return given ? text.data() : nullptr; }
    };
    Text app(appName), line(cmdLine), dir(currentDir), desktop(startup->lpDesktop), title(startup->lpTitle);
    static_assert(sizeof(STARTUPINFOW) == sizeof(STARTUPINFOA), "the two forms differ only in their strings");
    STARTUPINFOW wide{};
    std::memcpy(&wide, startup, sizeof wide);
    wide.cb = sizeof wide;
    wide.lpReserved = nullptr;
    wide.lpDesktop = desktop.Get();
    wide.lpTitle = title.Get();
    return CreateProcessW(app.Get(), line.Get(), processAttributes, threadAttributes, inherit, flags, environment,
                          dir.Get(), &wide, info);
}

HANDLE WINAPI OpenProcess(DWORD access, BOOL, DWORD pid) {
    uint64_t start = win32::ProcessStartTime(pid);
    // A process of another machine root does not exist on this machine.
    if (pid == 0 || start == 0 || !win32::RootProcesses().Includes(pid)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return win32::MakeProcessHandle(pid, start, access);
}

BOOL WINAPI GetExitCodeProcess(HANDLE h, LPDWORD code) {
    auto p = ProcessOf(h);
    if (!p || !code) {
        SetLastError(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *code = p->ExitCode();
    return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE h, UINT code) {
    uint32_t access = 0;
    auto p = h == win32::kCurrentProcess ? ProcessOf(h)
                                         : win32::HandleTable::Instance().Get<win32::ProcessObject>(h, &access);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (h != win32::kCurrentProcess && !(access & PROCESS_TERMINATE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (p->Pid() == win32::CurrentPid()) ::_exit(static_cast<int>(code));
    if (!win32::ProcessAlive(p->Pid(), p->Start())) {
        SetLastError(ERROR_ACCESS_DENIED); // the platform's answer for a process that has ended
        return FALSE;
    }
    p->MarkTerminated(code);
    ::kill(static_cast<pid_t>(p->Pid()), SIGKILL);
    return TRUE;
}

BOOL WINAPI QueryFullProcessImageNameW(HANDLE h, DWORD, LPWSTR name, PDWORD size) {
    auto p = ProcessOf(h);
    if (!p || !size) {
        SetLastError(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    char link[64], buf[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/%u/exe", p->Pid());
    ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    if (n <= 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::u16string w = win32::Widen(std::string(buf, static_cast<size_t>(n)));
    if (!name || *size < w.size() + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(name, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
    *size = static_cast<DWORD>(w.size());
    return TRUE;
}

void WINAPI ExitProcess(UINT code) { std::exit(static_cast<int>(code)); }

} // extern "C"
