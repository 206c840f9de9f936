#pragma once
// The country's news document (a JSON array of banners) read into the
// launcher's news feed records: filtered by product, parental controls and
// expiry, with the link wrapped for usage reporting and the image files each
// entry needs.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include "NewsFeedElement.h"

namespace Runtime {

struct NewsDocumentFacts {
    QString brand; // the product family word, lower case; empty takes every entry
    bool parentalControls = false;
    bool reporting = false;
    int productType = 1;
    QString language; // "en_US"
    QDateTime now;
};

struct NewsEntry {
    UI_NewsFeed::NewsFeedElement element;
    QString logoUrl;
    QString backgroundUrl;
};

// The maker's redirect service, its query the word URL.
constexpr char kNewsRedirectTemplate[] = "https://www.qvx.com/redirect?URL";

// False (with the parser's complaint) unless the document is a non-empty
// array; entries kept are in document order, a later entry of the same id
// replacing an earlier one in place.
bool ReadNewsDocument(const QByteArray& json, const NewsDocumentFacts& facts, QVector<NewsEntry>* entries,
                      QString* error);

// "M/d/yyyy hh:mm", else "M/d/yy hh:mm" read as 20yy; invalid when neither.
QDateTime ParseNewsExpiry(const QString& text);

// The link wrapped in the redirect service with the tracking query.
QString TrackedNewsLink(const QString& link, const QString& title, const QString& liveDate,
                        const NewsDocumentFacts& facts);

// The image's file name in the image folder: QK_SMALL_IMAGE_<id>.<ext> for
// the logo, QK_LARGE_IMAGE_<id>.<ext> for the background, the extension being
// the URL's text after its last '.'. Empty when id or extension could leave
// the folder (a separator, "..", a drive colon) or is empty.
QString NewsImageFileName(bool logo, const QString& id, const QString& url);

} // namespace Runtime
