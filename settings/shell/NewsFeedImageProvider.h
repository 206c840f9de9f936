#pragma once

#include <QPixmap>
#include <QQuickImageProvider>
#include <QString>

namespace UI_NewsFeed {

// Serves "image://newsfeedip/<local file path>": the news images the runtime
// downloaded. Only files inside the news feed folder are served; any other
// path, and a file that is not a readable image, gives the empty image. The
// folder need not exist yet when the provider is made.
class NewsFeedImageProvider : public QQuickImageProvider {
public:
    explicit NewsFeedImageProvider(const QString& imageRoot);

    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The file an id names when it lies inside the folder, else empty.
    QString ServedFile(const QString& id) const;

private:
    QString m_root;
};

} // namespace UI_NewsFeed
