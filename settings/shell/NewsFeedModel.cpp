#include "NewsFeedModel.h"

#include "NewsFeedItemModel.h"
#include "NewsFeedRuntime.h"

namespace UI_NewsFeed {

NewsFeedModel::NewsFeedModel(NewsFeedRuntime& runtime, NewsFeedSettings& settings, QObject* parent)
    : BaseUiModel(parent), m_runtime(runtime), m_settings(settings),
      m_countImpressions(settings.IsReportAnalyticsEnabled()) {
    qRegisterMetaType<NewsFeedElement>();
    // The runtime's signals come from the main thread; the automatic
    // connection queues them onto the UI thread.
    connect(&m_runtime, &NewsFeedRuntime::NewsFeedElementCreated, this, &NewsFeedModel::AddNewsFeedItem);
    connect(&m_runtime, &NewsFeedRuntime::NewsFeedElementsCreated, this, &NewsFeedModel::FetchNewsFeedFromRuntime);
    connect(&m_runtime, &NewsFeedRuntime::NewsFeedOldImagesRemoved, this, &NewsFeedModel::clearItemList);
}

// Impressions not yet reported reach the runtime before the items go.
NewsFeedModel::~NewsFeedModel() { clearItemList(); }

void NewsFeedModel::setPartnerLinkList(const QList<QObject*>& list) {
    if (m_partnerLinks == list) return;
    m_partnerLinks = list;
    emit partnerLinkListChanged();
}

void NewsFeedModel::setVisible(bool value) {
    const bool wasVisible = visible();
    BaseUiModel::setVisible(value);
    if (!wasVisible && value && m_fetchPending) FetchNewsFeedFromRuntime();
}

void NewsFeedModel::AddNewsFeedItem(NewsFeedElement element) {
    if (!element.ready) return;
    if (m_shownIds.contains(element.id) || element.logoImage.isEmpty() || element.title.isEmpty()) return;
    if (element.backgroundImage.isEmpty() && !element.rawLink.isEmpty() && !element.destination.isEmpty()) {
        m_partnerLinks.append(
            new NewsFeedItemModel(element.id, element.title, element.text, element.link, QString(), element.logoImage));
        m_shownIds.append(element.id);
    }
    emit partnerLinkListChanged();
    // Banners are built when the launcher shows them.
    if (!visible()) {
        m_fetchPending = true;
        return;
    }
    if (!element.backgroundImage.isEmpty()) {
        m_banners.append(new NewsFeedItemModel(element.id, element.title, element.text, element.link,
                                               element.backgroundImage, element.logoImage));
        m_shownIds.append(element.id);
        emit newsfeedListChanged();
    }
}

void NewsFeedModel::FetchNewsFeedFromRuntime() {
    m_fetchPending = false;
    clearItemList();
    for (const NewsFeedElement& element : m_runtime.GetElements()) AddNewsFeedItem(element);
}

void NewsFeedModel::clearItemList() {
    ReportImpressions();
    for (NewsFeedItemModel* item : m_banners) item->deleteLater();
    for (QObject* item : m_partnerLinks) item->deleteLater();
    m_banners.clear();
    m_partnerLinks.clear();
    m_shownIds.clear();
    emit newsfeedListChanged();
}

void NewsFeedModel::ReportImpressions() {
    bool any = false;
    for (NewsFeedItemModel* item : m_banners) {
        if (item->impressions() <= 0) continue;
        m_runtime.AddImpressions(item->id(), item->impressions());
        item->resetImpressions();
        any = true;
    }
    if (any) m_runtime.StartAnalyticsDelay();
}

NewsFeedItemModel* NewsFeedModel::bannerAt(int index) const {
    return (index >= 0 && index < m_banners.size()) ? m_banners.at(index) : nullptr;
}

int NewsFeedModel::ListCount() { return static_cast<int>(m_banners.size()); }

QString NewsFeedModel::GetTitle(int itemAt) {
    const NewsFeedItemModel* item = bannerAt(itemAt);
    return item ? item->title() : QString();
}

QString NewsFeedModel::GetDescription(int itemAt) {
    const NewsFeedItemModel* item = bannerAt(itemAt);
    return item ? item->description() : QString();
}

QString NewsFeedModel::GetLink(int itemAt) {
    const NewsFeedItemModel* item = bannerAt(itemAt);
    return item ? item->link() : QString();
}

QString NewsFeedModel::GetBackgroundImageSource(int itemAt) {
    const NewsFeedItemModel* item = bannerAt(itemAt);
    return item ? item->imageSource() : QString();
}

// Each time QML asks for a banner's logo, the banner was shown once more.
QString NewsFeedModel::GetLogoSource(int itemAt) {
    NewsFeedItemModel* item = bannerAt(itemAt);
    if (!item) return QString();
    if (m_countImpressions) item->countImpression();
    return item->logoimageSource();
}

int NewsFeedModel::GetNavigationTime() { return m_settings.GetNewsFeedNavigation(); }

bool NewsFeedModel::GetPartnerCollapseState() { return m_settings.GetPartnerCollapseState(); }

void NewsFeedModel::setPartnerCollapseState(bool value) { m_settings.SetPartnerCollapseState(value); }

} // namespace UI_NewsFeed
