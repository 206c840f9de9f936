#pragma once
// The icons of the region capture list ("regionExeIcon"): the window's own
// icon, else the shell's image of its program, else the application icon.
// Runs on the engine's image loader threads and touches no model state.
#include <windows.h>

#include <QImage>
#include <QQuickImageProvider>

#include <functional>

namespace UI_Dvr {

struct RegionIconSources {
    // The window's icon of the WM_GETICON kind; null when it has none or
    // does not answer in time.
    std::function<HICON(HWND window, int kind)> windowIcon;
    std::function<QImage(HICON icon)> iconImage;
    // The shell's image of a "file:///" parsing name, at least `size`.
    std::function<QImage(const QString& parsingName, const QSize& size)> shellImage;
};

// What this system offers: WM_GETICON sent with a 500 ms limit, the icon's
// pixels through its bitmaps, and the shell's image of the program file.
RegionIconSources DefaultRegionIconSources();

class RegionalCaptureIconProvider : public QQuickImageProvider {
public:
    explicit RegionalCaptureIconProvider(RegionIconSources sources = DefaultRegionIconSources());
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    RegionIconSources sources_;
};

} // namespace UI_Dvr
