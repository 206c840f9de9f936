/*
 * Extracts the facts the driver switch works with: a GPU's device and revision ids from its PnP
 * string, and two package lists from the switch component's JSON, one of packages to switch to and
 * one of packages that can be removed.
 */
#include "DriverSwitchFacts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "JsonMembers.h"

namespace Runtime {

void ParseDeviceAndRevision(const QString& pnpId, QString& deviceId, QString& revisionId) {
    if (pnpId.isEmpty()) return;
    const QStringList parts = pnpId.split('\\');
    if (parts.size() < 2) return;
    // Only the second part counts, for example VEN_1002&DEV_73BF&REV_C1, whose pieces split at the
    // underscore into a name and a value.
    for (const QString& piece : parts[1].split('&')) {
        const QStringList pair = piece.split('_');
        if (pair.size() < 2) continue;
        if (pair[0] == QLatin1String("DEV")) deviceId = pair[1];
        if (pair[0] == QLatin1String("REV")) revisionId = pair[1];
    }
}

bool ReadSwitchableDrivers(const QByteArray& json, const QString& installedRelease, SwitchableDrivers& out) {
    // Cleared first, so text that is not a JSON object leaves both lists empty.
    out.switchList.clear();
    out.uninstallList.clear();
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) return false;
    QString type, external, internal, driver;
    const QJsonArray drivers = document.object().value(QStringLiteral("SwitchDrivers")).toArray();
    for (const QJsonValue& value : drivers) {
        const QJsonObject element = value.toObject();
        Utilities::GetStringFromJsonString(&element, QStringLiteral("Type"), &type, -1, 0);
        Utilities::GetStringFromJsonString(&element, QStringLiteral("ExternalVersion"), &external, -1, 0);
        Utilities::GetStringFromJsonString(&element, QStringLiteral("Internalversion"), &internal, -1, 0);
        Utilities::GetStringFromJsonString(&element, QStringLiteral("Driverversion"), &driver, -1, 0);
        const DriverBuild record{type, external, internal, {}, {}, driver};
        // The two tests are independent: the installed Valtor package goes to the uninstall list
        // only, another Valtor version to both.
        if (type == QLatin1String("Valtor")) out.uninstallList.append(record);
        if (internal != installedRelease) out.switchList.append(record);
    }
    return true;
}

} // namespace Runtime
