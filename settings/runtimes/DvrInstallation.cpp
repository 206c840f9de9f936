#include "DvrInstallation.h"

#include <windows.h>

#include <string>

#include "ComponentId.h"
#include "LauncherWindow.h"
#include "Logger.h"
#include "RegistryUtils.h"

namespace Runtime {

namespace {

constexpr int kComponent = Core::dvr_runtime_component;
constexpr int kMaxPackagePath = 259;

void Log(const QString& text) { Core::Logger::LogDebugString(kComponent, text); }

} // namespace

DvrInstallation::DvrInstallation(Hooks hooks) : hooks_(std::move(hooks)) {}

DvrInstallation::~DvrInstallation() {
    if (!worker_.joinable()) return;
    if (running_.load()) Log(QStringLiteral("Waiting for the running DVR installation to end."));
    worker_.join();
}

QString DvrInstallation::CommandLine(const QString& installDir) {
    QString folder = installDir;
    folder.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QStringLiteral("INSTALLDIR=\"") + folder + QLatin1Char('"');
}

bool DvrInstallation::Start(const QString& package) {
    bool idle = false;
    if (!running_.compare_exchange_strong(idle, true)) return true;
    if (package.size() > kMaxPackagePath) {
        Log(QStringLiteral("The DVR msi path is too long (%1 characters).").arg(package.size()));
        running_.store(false);
        return false;
    }
    // The former worker has ended (it cleared the flag as its last step but
    // one); nothing of it is reused.
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread(&DvrInstallation::Run, this, package);
    Log(QStringLiteral("A new thread is created to install the DVR msi."));
    return true;
}

void DvrInstallation::Run(QString package) {
    Log(QStringLiteral("DvrMsiBootstrapper is called."));
    HWND launcher = nullptr;
    EnumWindows(Core::FindLauncherWindowProc, reinterpret_cast<LPARAM>(&launcher));
    MsiSetInternalUI(static_cast<INSTALLUILEVEL>(INSTALLUILEVEL_NONE | INSTALLUILEVEL_UACONLY), &launcher);
    const QString commandLine = CommandLine(hooks_.installDir());
    Log(QStringLiteral("DvrMsiBootstrapper - %1 %2").arg(package, commandLine));
    const std::u16string path = package.toStdU16String();
    const std::u16string line = commandLine.toStdU16String();
    const UINT result = MsiInstallProductW(path.c_str(), line.c_str());
    Log(QStringLiteral("DvrMsiBootstrapper - MSI return code: [%1] ").arg(result));

    if (result == ERROR_SUCCESS && hooks_.installed()) {
        // The install report belongs to the usage reports, not built yet: none
        // is made, so none is marked as made.
        Log(QStringLiteral("DvrMsiBootstrapper - the install report is not built; nothing is sent."));
        DWORD clean = 0;
        if (Utilities::ReadRegistryDword(u"SOFTWARE\\Qvx\\Qk", u"CleanDvrMsi", &clean, false) && clean != 0) {
            Log(QStringLiteral("DvrMsiBootstrapper - Attempting to delete MSI file..."));
            if (DeleteFileW(path.c_str()))
                Log(QStringLiteral("DvrMsiBootstrapper - MSI file deleted."));
            else
                Log(QStringLiteral("DvrMsiBootstrapper - Failed to delete MSI file."));
        }
    }
    running_.exchange(false);
    if (hooks_.finished) hooks_.finished(result);
}

} // namespace Runtime
