#include "RegionWindowRules.h"

#include <QUrl>

namespace UI_Dvr {

namespace {

constexpr uint32_t kPopup = 0x80000000u;
// WS_POPUP | WS_OVERLAPPEDWINDOW: an owned pop-up counts as an application
// window only with the whole frame of one.
constexpr uint32_t kPopupFrame = 0x80CF0000u;
constexpr uint32_t kToolWindow = 0x00000080u;

} // namespace

bool IsRegionCandidate(const RegionWindowFacts& w) {
    if (!w.visible || w.shellOrDesktop) return false;
    if (w.hasParentOrOwner && ((w.style & kPopup) == 0 || (w.style & kPopupFrame) != kPopupFrame)) return false;
    if (w.title.isEmpty()) return false;
    if (w.width <= 0 || w.height <= 0) return false;
    // The recorder's own overlay and the store frames (their hosted windows
    // are listed instead).
    if (w.className == QLatin1String("QVXDVROVERLAYWINDOWCLASS") ||
        w.className == QLatin1String("ApplicationFrameWindow"))
        return false;
    if (w.cloaked) return false;
    if (w.exStyle & kToolWindow) return false;
    return w.title != QLatin1String("Qvx:ZvvSlim-CapturingWindow");
}

QString DriveLetterPath(const QString& devicePath, const std::vector<DriveDevice>& drives) {
    for (const auto& [drive, device] : drives) {
        if (device.isEmpty() || device.size() >= 260) continue;
        if (devicePath.size() <= device.size() || devicePath.at(device.size()) != QLatin1Char('\\')) continue;
        if (!devicePath.startsWith(device, Qt::CaseInsensitive)) continue;
        return drive + devicePath.mid(device.size());
    }
    return devicePath;
}

void CorrectIconAlpha(QImage* image) {
    if (image->isNull()) return;
    if (image->format() != QImage::Format_ARGB32) *image = image->convertToFormat(QImage::Format_ARGB32);
    bool straight = true;
    for (int y = 0; y < image->height() && straight; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image->constScanLine(y));
        for (int x = 0; x < image->width(); ++x) {
            const int a = qAlpha(line[x]);
            if (a < qRed(line[x]) || a < qGreen(line[x]) || a < qBlue(line[x])) {
                straight = false;
                break;
            }
        }
    }
    if (straight) return;
    for (int y = 0; y < image->height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (int x = 0; x < image->width(); ++x) {
            const int a = qAlpha(line[x]);
            line[x] = qRgba(qRed(line[x]) * a / 255, qGreen(line[x]) * a / 255, qBlue(line[x]) * a / 255, a);
        }
    }
}

RegionIconId ParseRegionIconId(const QString& id) {
    static const QString kFile = QStringLiteral("file:///");
    const QString local = QUrl::fromLocalFile(id).toLocalFile();
    QString unescaped = local;
    unescaped.replace(QLatin1String("%5C"), QLatin1String("\\"));
    RegionIconId parsed;
    const int split = unescaped.lastIndexOf(kFile);
    bool ok = false;
    const qulonglong handle = (split < 0 ? unescaped : unescaped.left(split)).toULongLong(&ok, 10);
    parsed.window = ok ? static_cast<uint32_t>(handle) : 0;
    const int from = local.lastIndexOf(kFile);
    if (from >= 0) parsed.filePart = local.mid(from);
    return parsed;
}

} // namespace UI_Dvr
