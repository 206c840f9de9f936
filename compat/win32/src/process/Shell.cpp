// The shell's start of a file: programs run (with their parameters split by
// the platform's rules, never through a command interpreter); web addresses,
// store links and documents go to what this machine has in place of a
// browser or viewer: a line in <root>/shell/started.log that tests read.
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/Wide.h"
#include "machine/MachineRoot.h"
#include "process/CommandLine.h"
#include "process/ProcessHandle.h"
#include "process/ProgramResolver.h"
#include "process/Spawner.h"
#include "win32/errors.h"
#include "win32/process.h"

namespace {

namespace fs = std::filesystem;

bool LooksLikeUri(const std::string& s) {
    size_t colon = s.find(':');
    // "C:/x" is a drive, not a scheme.
    if (colon == std::string::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = s[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
    }
    return true;
}

// Appends one line; lines are short, so O_APPEND keeps concurrent writers apart.
void RecordStart(const std::string& verb, const std::string& target, const std::string& params) {
    std::string line = verb + "\t" + target + "\t" + params + "\n";
    for (auto& c : line)
        if (c == '\r') c = ' ';
    fs::path log = valtor::machine::Root() / VALTOR_SHELL_LOG;
    valtor::machine::CreateUserOnlyFolders(log.parent_path());
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::close(fd);
}

// Returns the platform's result value (> 32 on success) and the process
// handle when one was asked for.
INT_PTR Execute(LPCWSTR verbW, LPCWSTR fileW, LPCWSTR paramsW, LPCWSTR dirW, HANDLE* process) {
    if (process) *process = nullptr;
    if (!fileW || !*fileW) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return SE_ERR_FNF;
    }
    std::string verb = verbW && *verbW ? win32::Narrow(win32::WView(verbW)) : "open";
    std::string file = win32::Narrow(win32::WView(fileW));
    std::string params = paramsW ? win32::Narrow(win32::WView(paramsW)) : "";
    fs::path dir = dirW && *dirW ? fs::path(win32::Narrow(win32::WView(dirW))) : fs::current_path();

    if (verb != "open" && verb != "runas" && verb != "explore" && verb != "edit" && verb != "print") {
        SetLastError(ERROR_NO_ASSOCIATION);
        return SE_ERR_NOASSOC;
    }
    if (auto program = win32::ResolveProgram(file, dir); program && verb != "explore") {
        win32::SpawnRequest req{*program, {program->string()}, dir, std::nullopt};
        if (paramsW && *paramsW) {
            std::u16string line = u"x " + std::u16string(win32::WView(paramsW));
            auto args = win32::SplitCommandLine(line);
            for (size_t i = 1; i < args.size(); ++i) req.args.push_back(win32::Narrow(args[i]));
        }
        int err = 0;
        auto pid = win32::Spawn(req, &err);
        if (!pid) {
            SetLastError(ERROR_ACCESS_DENIED);
            return SE_ERR_ACCESSDENIED;
        }
        if (process) *process = win32::MakeProcessHandle(*pid, 0, PROCESS_ALL_ACCESS);
        return 42;
    }
    if (LooksLikeUri(file)) {
        RecordStart(verb, file, params);
        return 42;
    }
    std::string local = file;
    for (auto& c : local)
        if (c == '\\') c = '/';
    fs::path target = fs::path(local).is_absolute() ? fs::path(local) : dir / local;
    std::error_code ec;
    if (fs::exists(target, ec)) {
        RecordStart(verb, target.string(), params);
        return 42;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return SE_ERR_FNF;
}

} // namespace

extern "C" {

HINSTANCE WINAPI ShellExecuteW(HWND, LPCWSTR op, LPCWSTR file, LPCWSTR params, LPCWSTR dir, INT) {
    return reinterpret_cast<HINSTANCE>(Execute(op, file, params, dir, nullptr));
}

BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW* info) {
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HANDLE process = nullptr;
    bool wantProcess = (info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0;
    INT_PTR rc =
        Execute(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory, wantProcess ? &process : nullptr);
    info->hInstApp = reinterpret_cast<HINSTANCE>(rc);
    info->hProcess = process;
    return rc > 32 ? TRUE : FALSE;
}

} // extern "C"
