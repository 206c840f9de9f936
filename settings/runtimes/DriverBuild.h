#pragma once
// One driver package: offered by a manifest, or found on the machine as a
// package the driver switch can move to.
#include <QString>

namespace Runtime {

struct DriverBuild {
    // "Recommended" or "Optional" for an offered update; the driver type
    // ("Valtor", "ValtorPro") in the driver-switch lists.
    QString kind;
    QString shownVersion;
    // Compared with the installed release version.
    QString internalVersion;
    QString releaseNotesUrl;
    QString setupUrl;
    QString driverVersion;
};

} // namespace Runtime
