#include "DvrCommand.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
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

bool IsRecordingHostRunning() {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
    const std::string pid = e.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code readError;
    fs::path exe = fs::read_symlink(e.path() / "exe", readError);
    if (readError) continue;
    if (exe.filename().string().rfind("qvxdvr", 0) == 0) return true;
  }
  return false;
}

}  // namespace Core
