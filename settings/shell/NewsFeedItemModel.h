#pragma once

#include <QObject>
#include <QString>

namespace UI_NewsFeed {

// One shown news item, read-only for QML, with the impressions counted since
// the last report.
class NewsFeedItemModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString link READ link CONSTANT)
    Q_PROPERTY(QString imageSource READ imageSource CONSTANT)
    Q_PROPERTY(QString logoimageSource READ logoimageSource CONSTANT)

public:
    NewsFeedItemModel(QString id, QString title, QString description, QString link, QString imageSource,
                      QString logoImageSource);

    const QString& id() const { return m_id; }
    QString title() const { return m_title; }
    QString description() const { return m_description; }
    QString link() const { return m_link; }
    QString imageSource() const { return m_imageSource; }
    QString logoimageSource() const { return m_logoImageSource; }

    int impressions() const { return m_impressions; }
    void countImpression() { ++m_impressions; }
    void resetImpressions() { m_impressions = 0; }

private:
    QString m_id;
    QString m_title;
    QString m_description;
    QString m_link;
    QString m_imageSource;
    QString m_logoImageSource;
    int m_impressions = 0;
};

} // namespace UI_NewsFeed
