#pragma once
// Serves "image://brandingImgProvider/OEMLogo": the computer maker's logo
// from the file the registry names. Any other id, no file or a file that is
// no image gives a transparent 1 x 1 picture, so a page never shows a broken
// image.
#include <QImage>
#include <QQuickImageProvider>
#include <QString>

#include <functional>

namespace UI_Common {

class BrandingImageProvider : public QQuickImageProvider {
public:
    // The logo's file, read at each request (the registry value OEMLogo).
    explicit BrandingImageProvider(std::function<QString()> logoFile);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::function<QString()> logoFile_;
};

} // namespace UI_Common
