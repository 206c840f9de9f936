#include "NewsFeedImageProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace UI_NewsFeed {

NewsFeedImageProvider::NewsFeedImageProvider(const QString& imageRoot)
    : QQuickImageProvider(QQuickImageProvider::Pixmap, QQmlImageProviderBase::ForceAsynchronousImageLoading),
      m_root(imageRoot.isEmpty() ? QString() : QFileInfo(imageRoot).absoluteFilePath()) {}

// Links and the folder are both resolved on disk, so neither ".." nor a
// symbolic link leads outside; a path that does not exist resolves to nothing.
// The folder is resolved at each request: on a first start the launcher makes
// this provider before the news download has made the folder.
QString NewsFeedImageProvider::ServedFile(const QString& id) const {
    const QString root = m_root.isEmpty() ? QString() : QFileInfo(m_root).canonicalFilePath();
    if (root.isEmpty()) return QString();
    const QString path = QUrl::fromLocalFile(id).toLocalFile();
    if (QDir::isRelativePath(path)) return QString();
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty() || !file.startsWith(root + QLatin1Char('/'))) return QString();
    return file;
}

QPixmap NewsFeedImageProvider::requestPixmap(const QString& id, QSize* size, const QSize& /*requestedSize*/) {
    // Banners are laid out for 300 x 150 whatever the file holds.
    if (size) *size = QSize(300, 150);
    QPixmap pixmap;
    const QString file = ServedFile(id);
    if (!file.isEmpty()) pixmap.load(file);
    return pixmap;
}

} // namespace UI_NewsFeed
