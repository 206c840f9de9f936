#include "CliTool.h"

#include <windows.h>

#include <string>

#include "RegistryConfig.h"
#include "ServiceLocator.h"

namespace UI_Launcher {

bool StartCliTool(const QStringList& words) {
    QString path = Core::ServiceLocator::GetRegistryConfig()->GetCliToolPath();
    if (path.isEmpty()) return false;
    QString line = QLatin1Char('"') + path + QLatin1Char('"');
    for (const QString& word : words) line += QLatin1Char(' ') + word;
    std::u16string command = line.toStdU16String();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool StartCliDashboard(int productType) {
    QStringList words{QStringLiteral("start"), QStringLiteral("dashboard")};
    if (productType == 2 || productType == 4) words << QStringLiteral("LeafName=Leaf_WorkstationConfig2");
    return StartCliTool(words);
}

} // namespace UI_Launcher
