#pragma once

#include "NewsFeedElement.h"

#include <QObject>
#include <QString>
#include <QVector>

namespace UI_NewsFeed {

// What the news feed page model needs of the news feed runtime: its items as
// they arrive and as a copy, and the hand-over of counted impressions, which
// the runtime reports after a short delay.
class NewsFeedRuntime : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // A copy of the current items in the runtime's order.
    virtual QVector<NewsFeedElement> GetElements() = 0;
    virtual void AddImpressions(const QString& id, int count) = 0;
    virtual void StartAnalyticsDelay() = 0;

signals:
    void NewsFeedElementCreated(UI_NewsFeed::NewsFeedElement element);
    void NewsFeedElementsCreated();
    void NewsFeedOldImagesRemoved();
};

// The settings the news feed model reads and writes.
class NewsFeedSettings {
public:
    virtual ~NewsFeedSettings() = default;

    virtual bool IsReportAnalyticsEnabled() = 0;
    virtual int GetNewsFeedNavigation() = 0;
    // PartnerLinkCollpase: true only when it reads 1.
    virtual bool GetPartnerCollapseState() = 0;
    virtual void SetPartnerCollapseState(bool collapsed) = 0;
};

} // namespace UI_NewsFeed
