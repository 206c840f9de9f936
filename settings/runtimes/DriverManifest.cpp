#include "DriverManifest.h"

#include <QXmlStreamReader>

#include "DriverVersionCompare.h"

namespace Runtime {
namespace {

QString Attribute(const QXmlStreamReader& xml, const char* name) {
    return xml.attributes().value(QLatin1String(name)).toString();
}

struct ManifestVersion {
    QString number, betaname, internal, beta, rnoteswin, cleanbetanotes, minimalsetup, betaminimalsetup;
};

void Evaluate(const ManifestVersion& v, const DriverCheckFacts& facts, DriverCheckResult& result) {
    result.builds.clear();
    if (v.internal.isEmpty() && v.beta.isEmpty()) return;
    const bool newer = StartComparingBuild(facts.installedRelease, v.internal);
    // A driver that is not WHQL-signed is always offered the signed build.
    if (newer || !facts.whql)
        result.builds.append({QStringLiteral("Recommended"), v.number, v.internal, v.rnoteswin, v.minimalsetup, {}});
    const bool betaNewer = StartComparingBuild(facts.installedRelease, v.beta);
    if (betaNewer)
        result.builds.append(
            {QStringLiteral("Optional"), v.betaname, v.beta, v.cleanbetanotes, v.betaminimalsetup, {}});
    result.newer = newer || betaNewer;
}

} // namespace

DriverCheckResult ReadDriverManifest(QIODevice& manifest, const DriverCheckFacts& facts) {
    DriverCheckResult result;
    QXmlStreamReader xml(&manifest);
    bool productMatch = false;
    bool revisionMatch = false;
    ManifestVersion v;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("product")) {
            productMatch = false;
            revisionMatch = false;
            const QXmlStreamAttributes attributes = xml.attributes();
            if (attributes.hasAttribute(QLatin1String("ids")))
                productMatch = !facts.deviceId.isEmpty() && Attribute(xml, "ids").contains(facts.deviceId);
            if (attributes.hasAttribute(QLatin1String("rid"))) {
                const QString rid = Attribute(xml, "rid");
                revisionMatch = rid == facts.revisionId || (rid.isEmpty() && facts.revisionId == QLatin1String("00"));
            }
        }
        if (!productMatch || !revisionMatch) continue;
        if (name == QLatin1String("version")) {
            v.internal = Attribute(xml, "internal");
            v.beta = Attribute(xml, "beta");
            v.number = Attribute(xml, "number");
            v.betaname = Attribute(xml, "betaname");
            v.rnoteswin = Attribute(xml, "rnoteswin");
            v.cleanbetanotes = Attribute(xml, "cleanbetanotes");
        } else if (name.contains(QLatin1String("win"))) {
            if (Attribute(xml, "name") == facts.osName) result.found = true;
            v.minimalsetup = Attribute(xml, "minimalsetup");
            v.betaminimalsetup = Attribute(xml, "betaminimalsetup");
        }
        if (result.found) {
            Evaluate(v, facts, result);
            break;
        }
    }
    return result;
}

SwitchCheckResult ReadSwitchManifest(QIODevice& manifest, const SwitchCheckFacts& facts) {
    SwitchCheckResult result;
    QXmlStreamReader xml(&manifest);
    bool productMatch = false;
    bool revisionMatch = false;
    DriverBuild record;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("product")) {
            productMatch = false;
            revisionMatch = false;
            const QXmlStreamAttributes attributes = xml.attributes();
            if (attributes.hasAttribute(QLatin1String("ids"))) {
                // Every GPU of the maker must be served by the product.
                const QString ids = Attribute(xml, "ids");
                productMatch = !facts.deviceIds.isEmpty();
                for (const QString& id : facts.deviceIds) productMatch = productMatch && ids.contains(id);
            }
            if (attributes.hasAttribute(QLatin1String("rid")) && !facts.revisionIds.isEmpty()) {
                const QString rid = Attribute(xml, "rid");
                revisionMatch = true;
                for (const QString& id : facts.revisionIds)
                    revisionMatch = revisionMatch && ((rid.isEmpty() && id == QLatin1String("00")) || rid.contains(id));
            }
        }
        if (!productMatch || !revisionMatch) continue;
        result.productMatched = true;
        bool found = false;
        if (name == QLatin1String("version")) {
            record.kind = Attribute(xml, "type");
            record.shownVersion = Attribute(xml, "number");
            record.internalVersion = Attribute(xml, "internal");
            record.releaseNotesUrl = Attribute(xml, "rnoteswin");
        } else if (name.contains(QLatin1String("driver"))) {
            found = Attribute(xml, "name") == facts.osName;
            record.setupUrl = Attribute(xml, "minimalsetup");
        }
        if (!found || record.internalVersion == facts.installedRelease) continue;
        bool known = false;
        for (const DriverBuild& b : facts.switchList) known = known || b.internalVersion == record.internalVersion;
        for (const DriverBuild& b : result.offered) known = known || b.internalVersion == record.internalVersion;
        if (!known) result.offered.append(record);
    }
    return result;
}

} // namespace Runtime
