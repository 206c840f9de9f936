#include "DvrCommand.h"

#include <windows.h>

#include <string>

#include "RegistryConfig.h"
#include "ServiceLocator.h"

namespace Core {

HANDLE StartDvrCommand(const QString& word) {
    QString dir = ServiceLocator::GetRegistryConfig()->GetApplicationDir();
    if (dir.isEmpty()) return nullptr;
    std::u16string line = (QStringLiteral("\"") + dir + QStringLiteral("\\kinrecctl.exe\" ") + word).toStdU16String();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

bool RunDvrCommand(const QString& word) {
    HANDLE process = StartDvrCommand(word);
    if (!process) return false;
    CloseHandle(process);
    return true;
}

} // namespace Core
