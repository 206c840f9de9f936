#pragma once

#include "BaseUiModel.h"
#include "NewsFeedElement.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace UI_NewsFeed {

class NewsFeedItemModel;
class NewsFeedRuntime;
class NewsFeedSettings;

// The launcher's news feed: the runtime's items sorted into banners (with a
// background image) and partner links (without), and the impressions counted
// while QML shows the banners' logos.
class NewsFeedModel : public UI_Common::BaseUiModel {
    Q_OBJECT
    Q_PROPERTY(
        QList<QObject*> partnerLinkList READ partnerLinkList WRITE setPartnerLinkList NOTIFY partnerLinkListChanged)

public:
    NewsFeedModel(NewsFeedRuntime& runtime, NewsFeedSettings& settings, QObject* parent = nullptr);
    ~NewsFeedModel() override;

    QList<QObject*> partnerLinkList() const { return m_partnerLinks; }
    void setPartnerLinkList(const QList<QObject*>& list);

    void setVisible(bool value) override;

    // Hands the banners' counted impressions to the runtime.
    void ReportImpressions();

    Q_INVOKABLE int ListCount();
    Q_INVOKABLE QString GetTitle(int itemAt);
    Q_INVOKABLE QString GetDescription(int itemAt);
    Q_INVOKABLE QString GetLink(int itemAt);
    Q_INVOKABLE QString GetBackgroundImageSource(int itemAt);
    Q_INVOKABLE QString GetLogoSource(int itemAt);
    Q_INVOKABLE int GetNavigationTime();
    Q_INVOKABLE bool GetPartnerCollapseState();

signals:
    void newsfeedListChanged();
    void partnerLinkListChanged();

public slots:
    void setPartnerCollapseState(bool value);

private slots:
    void clearItemList();
    void AddNewsFeedItem(UI_NewsFeed::NewsFeedElement newsFeedElement_);
    void FetchNewsFeedFromRuntime();

private:
    NewsFeedItemModel* bannerAt(int index) const;

    NewsFeedRuntime& m_runtime;
    NewsFeedSettings& m_settings;
    QList<NewsFeedItemModel*> m_banners;
    QList<QObject*> m_partnerLinks;
    QStringList m_shownIds;
    bool m_fetchPending = true;
    bool m_countImpressions;
};

} // namespace UI_NewsFeed
