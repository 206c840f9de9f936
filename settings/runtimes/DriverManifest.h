#pragma once
// Readers of the maker's driver manifest (XML): the update check's builds for
// the installed GPU, and the driver-switch check's offered packages.
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVector>

#include "DriverBuild.h"

namespace Runtime {

struct DriverCheckFacts {
    QString deviceId; // four hex digits of the GPU's DEV_ part
    QString revisionId; // two hex digits of its REV_ part
    QString osName; // "Windows 10 - 64 Bit" and the like
    QString installedRelease;
    bool whql = false;
};

struct DriverCheckResult {
    // A product for this GPU names this OS.
    bool found = false;
    // A newer build (or beta) is offered; builds may hold the recommended
    // build without it when the installed driver is not WHQL-signed.
    bool newer = false;
    QVector<DriverBuild> builds;
};

// The main check. A document that is not well-formed is read up to its first
// error.
DriverCheckResult ReadDriverManifest(QIODevice& manifest, const DriverCheckFacts& facts);

struct SwitchCheckFacts {
    QStringList deviceIds; // one per GPU of the maker
    QStringList revisionIds;
    QString osName;
    QString installedRelease;
    // Packages already on the machine: their versions are not offered again.
    QVector<DriverBuild> switchList;
};

struct SwitchCheckResult {
    bool productMatched = false;
    QVector<DriverBuild> offered;
};

SwitchCheckResult ReadSwitchManifest(QIODevice& manifest, const SwitchCheckFacts& facts);

} // namespace Runtime
