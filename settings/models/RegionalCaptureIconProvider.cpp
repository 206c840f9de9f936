#include "RegionalCaptureIconProvider.h"

#include <QPixmap>
#include <QRegularExpression>
#include <QUrl>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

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

// The icon's colour pixels, top row first; null when the icon's picture
// cannot be read (gone, or of a kind the system does not give as bitmaps).
QImage ReadIconImage(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return QImage();
    QImage image;
    BITMAP header{};
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof header, &header) == static_cast<int>(sizeof header) &&
        header.bmWidth > 0 && header.bmHeight > 0) {
        image = QImage(header.bmWidth, header.bmHeight, QImage::Format_ARGB32);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = header.bmWidth;
        bi.bmiHeader.biHeight = -header.bmHeight;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        std::vector<uint32_t> pixels(static_cast<size_t>(header.bmWidth) * static_cast<size_t>(header.bmHeight));
        HDC dc = GetDC(nullptr);
        const int rows =
            GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(header.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS);
        ReleaseDC(nullptr, dc);
        if (rows == header.bmHeight) {
            // BGRA bytes are the image's 32-bit ARGB values.
            for (int y = 0; y < header.bmHeight; ++y) {
                std::memcpy(image.scanLine(y), pixels.data() + static_cast<size_t>(y) * header.bmWidth,
                            static_cast<size_t>(header.bmWidth) * 4);
            }
        } else {
            image = QImage();
        }
    }
    // The bitmaps are copies made for this call.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return image;
}

// The local path of a "file:///" parsing name: drive-letter paths as they
// are, others are rooted paths of this system.
QString ParsingNamePath(const QString& parsingName) {
    static const QLatin1String kScheme("file:///");
    if (!parsingName.startsWith(kScheme)) return QString();
    const QString rest = QUrl::fromPercentEncoding(parsingName.mid(kScheme.size()).toUtf8());
    static const QRegularExpression kDrive(QStringLiteral("^[A-Za-z]:"));
    if (rest.isEmpty() || kDrive.match(rest).hasMatch() || rest.startsWith(u'/')) return rest;
    return u'/' + rest;
}

QImage ShellProgramImage(const QString& parsingName, const QSize& size) {
    const QString path = ParsingNamePath(parsingName);
    if (path.isEmpty()) return QImage();
    SHFILEINFOW info{};
    const UINT flags = SHGFI_ICON | (size.width() <= 16 && size.height() <= 16 ? SHGFI_SMALLICON : SHGFI_LARGEICON);
    if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(path.utf16()), 0, &info, sizeof info, flags) || !info.hIcon) {
        return QImage();
    }
    QImage image = ReadIconImage(info.hIcon);
    DestroyIcon(info.hIcon);
    return image;
}

} // namespace

RegionIconSources DefaultRegionIconSources() {
    RegionIconSources sources;
    sources.windowIcon = SendIconRequest;
    sources.iconImage = ReadIconImage;
    sources.shellImage = ShellProgramImage;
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
