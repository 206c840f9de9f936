#pragma once
// What the maker's installer and install manager are started with, and the
// names taken from a setup URL.
#include <QString>

#include "DriverBuild.h"

namespace Runtime {

enum class InstallMode { Update = 0, Switch = 1, SwitchAndInstall = 2, Install = 3 };

// The installer's parameters (at most 259 characters). Update: the offered
// build and the update flag; Switch: a package of the switch list;
// SwitchAndInstall and Install: a package of the driver-switch manifest, with
// the gaming package to remove first (null for none).
QString InstallerParameters(InstallMode mode, const DriverBuild& source, int updateFlag, const DriverBuild* uninstall);

// The install manager's parameters: download the update, or only look for it.
QString InstallManagerParameters(bool download, bool whql);

// The package's file name: the URL's text after its last '/'. Empty unless it
// is a plain file name (no separator, not "." or "..", no ".." inside), so a
// manifest cannot steer the download or the extraction outside their folders.
QString SetupFileName(const QString& setupUrl);
// The file name up to its last '.'.
QString SetupBaseName(const QString& fileName);

// Where a package is extracted: the Qvx folder of the system drive (the
// drive that holds the system directory), C:\Qvx\<base> on most machines.
QString ExtractionFolder(const QString& systemDirectory, const QString& baseName);
// The extraction folder's installer: <folder>\Bin64 (or \Bin)\ValtorInstaller.exe.
QString ExtractedInstallerPath(const QString& extractionFolder, bool is64bitOs);
// The self-extractor's command line: silent, no CRC check, into the folder.
QString SelfExtractorCommandLine(const QString& packagePath, const QString& extractionFolder);

} // namespace Runtime
