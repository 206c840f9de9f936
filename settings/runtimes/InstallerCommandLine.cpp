#include "InstallerCommandLine.h"

#include <QDir>

#include <algorithm>

namespace Runtime {
namespace {

constexpr int kMaxParameters = 259;

bool IsGamingType(const DriverBuild& b) { return b.kind == QLatin1String("Valtor"); }

QString InstallVariant(const DriverBuild& source, const DriverBuild* uninstall, const char* action) {
    if (IsGamingType(source) && uninstall)
        return QStringLiteral("/HRQUPGRADERUNINSTALLDRV %1 %2 %3 %4 %5")
            .arg(uninstall->driverVersion, uninstall->internalVersion, QStringLiteral("0"), source.internalVersion,
                 QLatin1String(action));
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(action))
        .arg(IsGamingType(source) ? 0 : 1)
        .arg(source.internalVersion);
}

} // namespace

QString InstallerParameters(InstallMode mode, const DriverBuild& source, int updateFlag, const DriverBuild* uninstall) {
    QString parameters;
    switch (mode) {
    case InstallMode::Update:
        parameters =
            (source.kind == QLatin1String("Recommended") ? QStringLiteral(" /WHQL") : QStringLiteral(" /BETA")) +
            (updateFlag != 0 ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral(" /UPDATECHKFRMQK");
        break;
    case InstallMode::Switch:
        parameters = QStringLiteral("/SWITCHDRV %1 %2 %3")
                         .arg(IsGamingType(source) ? 0 : 1)
                         .arg(source.driverVersion, source.internalVersion);
        break;
    case InstallMode::SwitchAndInstall: parameters = InstallVariant(source, uninstall, "/SWITCHINSTDRV"); break;
    case InstallMode::Install: parameters = InstallVariant(source, uninstall, "/HRQINSTALLQK"); break;
    }
    return parameters.left(kMaxParameters);
}

QString InstallManagerParameters(bool download, bool whql) {
    QString parameters = download ? QStringLiteral(" /UPDATEDWNLDFRMQK") : QStringLiteral(" /UPDATECHKFRMQK");
    if (!whql) parameters += QStringLiteral(" /BETA");
    return parameters;
}

QString SetupFileName(const QString& setupUrl) {
    const QString name = setupUrl.mid(setupUrl.lastIndexOf('/') + 1);
    if (name.isEmpty() || name.contains('\\') || name.contains(':') || name.contains(QLatin1String("..")) ||
        name == QLatin1String("."))
        return QString();
    return name;
}

QString SetupBaseName(const QString& fileName) {
    const int dot = fileName.lastIndexOf('.');
    return dot < 0 ? fileName : fileName.left(dot);
}

QString ExtractionFolder(const QString& systemDirectory, const QString& baseName) {
    // The system directory is <drive>/Windows/System32.
    QString root = QDir::cleanPath(QDir::fromNativeSeparators(systemDirectory));
    for (int level = 0; level < 2; ++level) root = root.left(std::max(0, static_cast<int>(root.lastIndexOf('/'))));
    if (root.isEmpty() && !systemDirectory.startsWith('/') && !systemDirectory.startsWith('\\'))
        root = QStringLiteral("C:");
    return QDir::toNativeSeparators(QDir::cleanPath(root + QStringLiteral("/Qvx/") + baseName));
}

QString ExtractedInstallerPath(const QString& extractionFolder, bool is64bitOs) {
    return QDir::toNativeSeparators(QDir::fromNativeSeparators(extractionFolder) +
                                    (is64bitOs ? QStringLiteral("/Bin64") : QStringLiteral("/Bin")) +
                                    QStringLiteral("/ValtorInstaller.exe"));
}

QString SelfExtractorCommandLine(const QString& packagePath, const QString& extractionFolder) {
    return QStringLiteral("\"") + packagePath + QStringLiteral("\" /S /NCRC /D=") + extractionFolder;
}

} // namespace Runtime
