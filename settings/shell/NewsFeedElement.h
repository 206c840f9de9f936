#pragma once

#include <QMetaType>
#include <QString>

namespace UI_NewsFeed {

// One news feed item as the runtime hands it to the page model, copied by
// value. Image paths use "/" as separator.
struct NewsFeedElement {
    QString id;
    QString title;
    QString text;
    QString rawLink;
    QString link;
    QString extra1;
    QString extra2;
    QString logoImage;
    QString backgroundImage;
    QString partnerTag;
    QString destination;
    // Set once the logo is on disk and either the background image is too or
    // a destination is set.
    bool ready = false;
    // Counted and not yet reported.
    int impressions = 0;
};

} // namespace UI_NewsFeed

Q_DECLARE_METATYPE(UI_NewsFeed::NewsFeedElement)
