#include "NewsDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace Runtime {
namespace {

QString Member(const QJsonObject& o, const char* name) { return o.value(QLatin1String(name)).toString(); }

QString Encoded(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("(not set)");
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

bool IsSafeName(const QString& part) {
    return !part.isEmpty() && !part.contains('/') && !part.contains('\\') && !part.contains(':') &&
           !part.contains(QLatin1String(".."));
}

} // namespace

QDateTime ParseNewsExpiry(const QString& text) {
    QDateTime t = QDateTime::fromString(text, QStringLiteral("M/d/yyyy hh:mm"));
    if (t.isValid()) return t;
    t = QDateTime::fromString(text, QStringLiteral("M/d/yy hh:mm"));
    if (t.isValid() && t.date().year() < 2000) t = t.addYears(100);
    return t;
}

QString TrackedNewsLink(const QString& link, const QString& title, const QString& liveDate,
                        const NewsDocumentFacts& facts) {
    QString query = QStringLiteral("url=LNK&utm_campaign=TITLE&utm_medium=TAG-PLATFORM&utm_source=VMD_BANNER&"
                                   "utm_term=LANGUAGE&utm_content=LIVEDATE");
    query.replace(QLatin1String("LNK"), Encoded(link));
    query.replace(QLatin1String("TITLE"), Encoded(title));
    query.replace(QLatin1String("TAG-PLATFORM"), facts.productType == 1 || facts.productType == 4
                                                     ? QStringLiteral("valtor")
                                                     : QStringLiteral("workstation"));
    query.replace(QLatin1String("LANGUAGE"), QString(facts.language).replace('_', '-').toLower());
    query.replace(QLatin1String("LIVEDATE"), Encoded(liveDate));
    return QString::fromLatin1(kNewsRedirectTemplate).replace(QLatin1String("URL"), query);
}

QString NewsImageFileName(bool logo, const QString& id, const QString& url) {
    const int dot = url.lastIndexOf('.');
    const QString extension = dot < 0 ? QString() : url.mid(dot + 1);
    if (!IsSafeName(id) || !IsSafeName(extension)) return QString();
    return (logo ? QStringLiteral("QK_SMALL_IMAGE_") : QStringLiteral("QK_LARGE_IMAGE_")) + id + '.' + extension;
}

bool ReadNewsDocument(const QByteArray& json, const NewsDocumentFacts& facts, QVector<NewsEntry>* entries,
                      QString* error) {
    entries->clear();
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    if (document.isNull() || document.isEmpty() || !document.isArray()) {
        if (error) *error = parse.errorString();
        return false;
    }
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject()) continue;
        const QJsonObject o = value.toObject();
        const QString tag = Member(o, "tag").toLower();
        if (!facts.brand.isEmpty() && !tag.contains(facts.brand)) continue;
        if (facts.parentalControls && tag.contains(QLatin1String("adult"))) continue;
        const QDateTime expiry = ParseNewsExpiry(Member(o, "expires"));
        if (!expiry.isValid() || expiry < facts.now) continue;

        NewsEntry entry;
        UI_NewsFeed::NewsFeedElement& e = entry.element;
        e.id = Member(o, "id");
        entry.logoUrl = Member(o, "logo_img");
        entry.backgroundUrl = Member(o, "background_img");
        // Both image files are named after the id: one that could leave the
        // image folder is no entry at all.
        if (NewsImageFileName(true, e.id, entry.logoUrl).isEmpty() ||
            NewsImageFileName(false, e.id, entry.backgroundUrl).isEmpty())
            continue;
        e.title = Member(o, "title");
        e.text = Member(o, "txt");
        e.rawLink = Member(o, "lnk");
        e.link = facts.reporting ? TrackedNewsLink(e.rawLink, e.title, Member(o, "LIVEDATE"), facts) : e.rawLink;
        e.extra1 = tag;
        e.extra2 = Member(o, "expires");
        e.partnerTag = Member(o, "TAG-PARTNER");
        e.destination = Member(o, "destination");
        bool replaced = false;
        for (NewsEntry& earlier : *entries)
            if (earlier.element.id == e.id) {
                earlier = entry;
                replaced = true;
            }
        if (!replaced) entries->append(entry);
    }
    return true;
}

} // namespace Runtime
