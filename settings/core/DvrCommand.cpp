#include "DvrCommand.h"

#include <windows.h>

#include <string>

#include "RegistryConfig.h"
#include "ServiceLocator.h"

namespace Core {

bool RunDvrCommand(const QString& word) {
    QString dir = ServiceLocator::GetRegistryConfig()->GetApplicationDir();
    if (dir.isEmpty()) return false;
    std::u16string line = (QStringLiteral("\"") + dir + QStringLiteral("\\kinrecctl.exe\" ") + word).toStdU16String();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

} // namespace Core
