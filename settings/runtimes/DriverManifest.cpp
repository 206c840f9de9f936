/*
 * Reads the driver manifest in one forward pass and picks out what fits this machine.
 * WalkMatchingProducts follows the product elements and passes on the elements of a product whose
 * ids and revision both match; each reader supplies that test and a visitor that gathers
 * attributes as they go by. The update reader stops at the first entry for this OS and lets
 * Evaluate compare versions, while the switch reader goes through the whole document and collects
 * packages. Because attributes are gathered in document order, a version element has to come
 * before the OS elements it belongs to.
 */
#include "DriverManifest.h"

#include <QXmlStreamReader>

#include <functional>

#include "DriverVersionCompare.h"

namespace Runtime {
namespace {

QString Attribute(const QXmlStreamReader& xml, const char* name) {
    return xml.attributes().value(QLatin1String(name)).toString();
}

// The attributes gathered so far for the update check: the two setup addresses come from an OS
// element, the other six from the version element before it.
struct ManifestVersion {
    QString number, betaname, internal, beta, rnoteswin, cleanbetanotes, minimalsetup, betaminimalsetup;
};

// When neither version compares as newer but the driver is not WHQL-signed, the recommended build
// is listed while result.newer stays false. With neither an internal nor a beta version the list
// is left empty.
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

// Which products serve this machine: a test of the product's `ids` and one
// of its `rid` (each only made when the attribute is there).
struct ProductMatch {
    std::function<bool(const QString& ids)> ids;
    std::function<bool(const QString& rid)> revision;
};

// Reads the start elements in order and hands `visit` those inside a product
// that matches, the product element included; stops when `visit` returns
// false. A document that is not well-formed is read up to its first error.
void WalkMatchingProducts(QIODevice& manifest, const ProductMatch& match,
                          const std::function<bool(const QXmlStreamReader&)>& visit) {
    QXmlStreamReader xml(&manifest);
    // Both verdicts stay in force until the next product element, so the elements nested in a
    // product need no test of their own.
    bool productMatch = false;
    bool revisionMatch = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("product")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            productMatch = attributes.hasAttribute(QLatin1String("ids")) && match.ids(Attribute(xml, "ids"));
            revisionMatch = attributes.hasAttribute(QLatin1String("rid")) && match.revision(Attribute(xml, "rid"));
        }
        if (productMatch && revisionMatch && !visit(xml)) return;
    }
}

} // namespace

DriverCheckResult ReadDriverManifest(QIODevice& manifest, const DriverCheckFacts& facts) {
    DriverCheckResult result;
    // The id test is a substring search in the product's list; an empty id is ruled out first
    // because every string contains it. A product with an empty rid serves revision 00.
    const ProductMatch match{
        [&](const QString& ids) { return !facts.deviceId.isEmpty() && ids.contains(facts.deviceId); },
        [&](const QString& rid) {
            return rid == facts.revisionId || (rid.isEmpty() && facts.revisionId == QLatin1String("00"));
        }};
    ManifestVersion v;
    WalkMatchingProducts(manifest, match, [&](const QXmlStreamReader& xml) {
        const QStringRef name = xml.name();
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
        // Until this OS turns up the walk goes on; the first match is evaluated at once, so the
        // setup addresses are those of the matching element.
        if (!result.found) return true;
        Evaluate(v, facts, result);
        return false;
    });
    return result;
}

SwitchCheckResult ReadSwitchManifest(QIODevice& manifest, const SwitchCheckFacts& facts) {
    SwitchCheckResult result;
    const ProductMatch match{[&](const QString& ids) {
                                 // Every GPU of the maker must be served by the product.
                                 bool all = !facts.deviceIds.isEmpty();
                                 for (const QString& id : facts.deviceIds) all = all && ids.contains(id);
                                 return all;
                             },
                             [&](const QString& rid) {
                                 // Unlike in the update check, the rid is searched, not compared
                                 // as a whole, so a rid such as "C0,C1" serves C1 too.
                                 bool all = !facts.revisionIds.isEmpty();
                                 for (const QString& id : facts.revisionIds)
                                     all = all && ((rid.isEmpty() && id == QLatin1String("00")) || rid.contains(id));
                                 return all;
                             }};
    // Kept from one element to the next: a version element fills in the versions, and a driver
    // element after it adds the setup address.
    DriverBuild record;
    WalkMatchingProducts(manifest, match, [&](const QXmlStreamReader& xml) {
        result.productMatched = true;
        const QStringRef name = xml.name();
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
        if (!found || record.internalVersion == facts.installedRelease) return true;
        bool known = false;
        for (const DriverBuild& b : facts.switchList) known = known || b.internalVersion == record.internalVersion;
        for (const DriverBuild& b : result.offered) known = known || b.internalVersion == record.internalVersion;
        // A version already on the machine or offered by an earlier element is skipped, so each
        // internal version is offered once.
        if (!known) result.offered.append(record);
        return true;
    });
    return result;
}

} // namespace Runtime
