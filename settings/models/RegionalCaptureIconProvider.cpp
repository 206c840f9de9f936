#include "RegionalCaptureIconProvider.h"

#include <QPixmap>

#include <cstdint>
#include <utility>

#include "ComponentId.h"
#include "Logger.h"
#include "RegionWindowRules.h"

namespace UI_Dvr {

namespace {

// A hung or slow window must not hold the loader thread.
constexpr UINT kIconWaitMs = 500;

HICON SendIconRequest(HWND window, int kind) {
    DWORD_PTR icon = 0;
    if (!SendMessageTimeoutW(window, WM_GETICON, static_cast<WPARAM>(kind), 0, SMTO_ABORTIFHUNG, kIconWaitMs, &icon))
        return nullptr;
    return reinterpret_cast<HICON>(icon);
}

} // namespace

RegionIconSources DefaultRegionIconSources() {
    RegionIconSources sources;
    sources.windowIcon = SendIconRequest;
    // Neither icon pixels nor the shell's program images can be read on this
    // platform yet: both give nothing and the request falls through.
    sources.iconImage = [](HICON) { return QImage(); };
    sources.shellImage = [](const QString&, const QSize&) { return QImage(); };
    return sources;
}

RegionalCaptureIconProvider::RegionalCaptureIconProvider(RegionIconSources sources)
    : QQuickImageProvider(QQuickImageProvider::Pixmap, ForceAsynchronousImageLoading), sources_(std::move(sources)) {}

QPixmap RegionalCaptureIconProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) {
    const RegionIconId parsed = ParseRegionIconId(id);
    if (parsed.window != 0 && sources_.windowIcon) {
        const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(parsed.window));
        HICON icon = sources_.windowIcon(window, ICON_BIG);
        if (!icon) icon = sources_.windowIcon(window, ICON_SMALL2);
        // The window owns its icon; it is not destroyed here.
        QImage image = icon && sources_.iconImage ? sources_.iconImage(icon) : QImage();
        if (!image.isNull()) {
            CorrectIconAlpha(&image);
            if (size) *size = image.size();
            return QPixmap::fromImage(image);
        }
    }
    if (id.isEmpty()) return QPixmap(QStringLiteral(":/img/application-icon.png"));
    const QSize wanted = requestedSize.width() > 0 && requestedSize.height() > 0 ? requestedSize : QSize(32, 32);
    QImage image = sources_.shellImage ? sources_.shellImage(parsed.filePart, wanted) : QImage();
    if (image.isNull()) return QPixmap();
    CorrectIconAlpha(&image);
    if (size) *size = image.size();
    Core::Logger::LogDebug(Core::game_manager_ui_component, L"Loading game icon %s size %d %d",
                           parsed.filePart.toStdWString().c_str(), image.width(), image.height());
    return QPixmap::fromImage(image);
}

} // namespace UI_Dvr
