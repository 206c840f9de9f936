// Driver manifests of any shape through both readers: the update check and
// the driver-switch check. Input: one byte choosing the machine's facts, then
// the document. Neither reader may crash, offer more than the two builds of a
// product, or offer a switch package the machine already has or runs.
#include <QBuffer>

#include <cstdint>
#include <cstdlib>

#include "DriverManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t choice = data[0];
    QByteArray document(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));

    Runtime::DriverCheckFacts check;
    check.deviceId = choice & 1 ? QStringLiteral("73B3") : QString();
    check.revisionId = choice & 2 ? QStringLiteral("C1") : QStringLiteral("00");
    check.osName = QStringLiteral("Windows 10 - 64 Bit");
    check.installedRelease = choice & 4 ? QStringLiteral("18.1.1") : QString();
    check.whql = choice & 8;
    QBuffer first(&document);
    first.open(QIODevice::ReadOnly);
    const Runtime::DriverCheckResult result = Runtime::ReadDriverManifest(first, check);
    if (result.builds.size() > 2 || (!result.found && !result.builds.isEmpty())) std::abort();

    Runtime::SwitchCheckFacts switching;
    if (choice & 16) switching.deviceIds = QStringList{QStringLiteral("73B3"), QStringLiteral("73BF")};
    if (choice & 32) switching.revisionIds = QStringList{QStringLiteral("C1"), QStringLiteral("00")};
    switching.osName = check.osName;
    switching.installedRelease = QStringLiteral("18.1.1");
    if (choice & 64) switching.switchList.append({QStringLiteral("Valtor"), {}, QStringLiteral("18.2.1"), {}, {}, {}});
    QBuffer second(&document);
    second.open(QIODevice::ReadOnly);
    const Runtime::SwitchCheckResult offered = Runtime::ReadSwitchManifest(second, switching);
    for (int i = 0; i < offered.offered.size(); ++i) {
        const QString& internal = offered.offered[i].internalVersion;
        if (internal == switching.installedRelease) std::abort();
        for (const Runtime::DriverBuild& known : switching.switchList)
            if (known.internalVersion == internal) std::abort();
        for (int j = 0; j < i; ++j)
            if (offered.offered[j].internalVersion == internal) std::abort();
    }
    if (!offered.offered.isEmpty() && !offered.productMatched) std::abort();
    return 0;
}
