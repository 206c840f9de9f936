/*
 * Asks the stored function for the logo's path on each OEMLogo request and loads the picture at
 * its own size, whatever size was requested.
 */
#include "BrandingImageProvider.h"

#include <utility>

namespace UI_Common {

BrandingImageProvider::BrandingImageProvider(std::function<QString()> logoFile)
    : QQuickImageProvider(QQuickImageProvider::Image), logoFile_(std::move(logoFile)) {}

QImage BrandingImageProvider::requestImage(const QString& id, QSize* size, const QSize&) {
    QImage image;
    if (id == QLatin1String("OEMLogo") && logoFile_) {
        const QString file = logoFile_();
        if (!file.isEmpty()) image.load(file);
    }
    if (image.isNull()) {
        image = QImage(1, 1, QImage::Format_ARGB32);
        // A new QImage has uninitialised pixels, so they must be filled.
        image.fill(Qt::transparent);
    }
    if (size) *size = image.size();
    return image;
}

} // namespace UI_Common
