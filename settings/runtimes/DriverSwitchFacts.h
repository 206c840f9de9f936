#pragma once
// The driver switch's view of the machine: the device and revision ids of the
// maker's GPUs, and the switchable packages the switch component has listed.
#include <QByteArray>
#include <QString>
#include <QVector>

#include "DriverBuild.h"

namespace Runtime {

// "PCI\VEN_1002&DEV_73BF&SUBSYS_0E3A1002&REV_C1\6&1" gives 73BF and C1. An
// empty id, or one without a second '\' part, leaves both unchanged.
void ParseDeviceAndRevision(const QString& pnpId, QString& deviceId, QString& revisionId);

struct SwitchableDrivers {
    // Packages whose internal version differs from the installed one.
    QVector<DriverBuild> switchList;
    // Gaming ("Valtor") packages, which the professional install can remove.
    QVector<DriverBuild> uninstallList;
};

// SwitchDrvVersion.json: {"SwitchDrivers": [{"Type", "ExternalVersion",
// "Internalversion", "Driverversion"}...]}. A member missing from an element
// (or "NA") keeps the previous element's value. False when the text is not a
// JSON object.
bool ReadSwitchableDrivers(const QByteArray& json, const QString& installedRelease, SwitchableDrivers& out);

} // namespace Runtime
