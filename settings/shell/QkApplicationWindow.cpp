#include "QkApplicationWindow.h"

#include "DVRSharedMemory.h"
#include "FrameExport.h"
#include "HighResolutionClock.h"
#include "ShellServices.h"
#include "UIThreadHelper.h"
#include "VirtualKeyMap.h"
#include "WindowSnapshots.h"

#include <win32/crt.h>
#include <win32/foreignwindow.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickRenderControl>
#include <QSGRendererInterface>
#include <QScreen>
#include <QVariant>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace UI_Common {

namespace {

constexpr double kBaseDpi = 96.0;
// The tooltip's top-left corner sits this far right of and below the pointer.
constexpr int kTooltipOffsetX = 8;
constexpr int kTooltipOffsetY = 24;
// Resize borders: 5 pixels, the right one 2.
constexpr int kBorder = 5;
constexpr int kRightBorder = 2;
// Rendering stops this long after the last scene change.
constexpr qint64 kStillSceneMs = 300;
constexpr DWORD kRenderFinishedWaitMs = 100;
constexpr int64_t kMinimumSleep = 10000; // 1 ms in 100-ns units
constexpr Qt::WindowFlags kFrameFlags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                                        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

const char kTooltipUrl[] = "qrc:/Qml/Common/Tooltip.qml";
const char16_t kUiIdWindowProperty[] = u"UIComponentId";
// Marks the in-game popup window for the recording host's keyboard feed.
const char kKeyboardFeedWindowProperty[] = "7f9fe6e5-d3f2-5397-9b88-4fc40649380e";
const char16_t kKeyboardFeedWindowPropertyW[] = u"7f9fe6e5-d3f2-5397-9b88-4fc40649380e";

// Raw-input mouse button flags of the recording host's forwarded input.
constexpr unsigned kLeftDown = 0x1;
constexpr unsigned kLeftUp = 0x2;
constexpr unsigned kRightDown = 0x4;
constexpr unsigned kRightUp = 0x8;
constexpr unsigned kWheel = 0x400;

// The copy-data record of a forwarded key: flags (bit 0: key up), virtual
// key, scan code, then the key's text up to its terminating zero.
struct ForwardedKey {
    uint16_t flags;
    uint16_t virtualKey;
    uint16_t scanCode;
};

void Log(bool error, int component, const QString& line) {
    ShellServices* services = ShellServices::Current();
    if (!services) return;
    if (error)
        services->LogError(component, line);
    else
        services->LogDebug(component, line);
}

bool RectsEqual(const QRectF& a, const QRectF& b) {
    return qFuzzyCompare(a.x(), b.x()) && qFuzzyCompare(a.y(), b.y()) && qFuzzyCompare(a.width(), b.width()) &&
           qFuzzyCompare(a.height(), b.height());
}

QQuickRenderControl* RenderControlFor(int constructionUiId) {
    ShellServices* services = ShellServices::Current();
    const int mode = services ? services->GetShellUIMode(constructionUiId) : 1;
    return mode != 1 ? new QQuickRenderControl() : nullptr;
}

template <class Proc> Proc LookUp(const char16_t* library, const char* name) {
    HMODULE module = LoadLibraryW(library);
    return module ? reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

} // namespace

QkApplicationWindow::QkApplicationWindow(QWindow* parent) : QkApplicationWindow(Launcher, parent) {}

QkApplicationWindow::QkApplicationWindow(int constructionUiId, QWindow* parent)
    : QkApplicationWindow(constructionUiId, RenderControlFor(constructionUiId), parent) {}

QkApplicationWindow::QkApplicationWindow(int constructionUiId, QQuickRenderControl* renderControl, QWindow* parent)
    : QQuickWindow(renderControl), m_constructionUiId(constructionUiId), m_renderControl(renderControl),
      m_smallIcon(LoadSmallIcon()) {
    if (parent) setParent(parent);
    if (m_renderControl) setSurfaceType(QSurface::OpenGLSurface);
    // One named event for every in-content window of the process.
    m_renderFinished = CreateEventW(nullptr, FALSE, FALSE, u"RenderingFinishedEvent");
    RegisterNativeWindow();
    // Moving to a monitor of another DPI changes the scale of every page.
    connect(this, &QWindow::screenChanged, this, [this](QScreen*) { refreshDpi(); });
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(this, signal, this, [this](int) { SyncNativeRect(); });
}

QkApplicationWindow::~QkApplicationWindow() {
    if (m_helper) {
        if (ShellServices* services = ShellServices::Current()) {
            for (unsigned id : {unsigned(QK_EVENT_INGAME_WINDOW_NOTICE), unsigned(WM_COPYDATA),
                                unsigned(QK_EVENT_INCONTENT_RENDER_TICK)})
                services->UnregisterForEvent(m_uiId, id, m_helper.get());
        }
    }
    // The scene's OpenGL resources go while their context is current.
    if (m_context && m_surface && m_context->makeCurrent(m_surface)) {
        m_renderControl->invalidate();
        delete m_framebuffer;
        m_framebuffer = nullptr;
        m_context->doneCurrent();
    }
    // A grab from outside (grabWindow) builds the scene through the render
    // control even before this window rendered a frame of its own, but the
    // render control frees only a scene it was initialised for.
    if (m_renderControl && rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        if (!m_softwareSceneInitialized) m_renderControl->initialize(nullptr);
        m_renderControl->invalidate();
    }
    if (m_surface) m_surface->deleteLater();
    if (m_context) m_context->deleteLater();
    delete m_framebuffer;
    m_helper.reset();
    m_stopRendering = true;
    if (m_renderThread) {
        m_renderThread->join();
        m_renderThread.reset();
    }
    if (m_renderFinished) CloseHandle(m_renderFinished);
    m_frameBufferView.reset();
    if (m_native) ValtorUnregisterForeignWindow(m_native);
    delete m_tooltip.data();
    // The window's own destructor still talks to its render control, whose
    // scene signals must no longer reach this part of the window, already gone.
    if (m_renderControl) {
        disconnect(m_renderControl, nullptr, this, nullptr);
        m_renderControl->deleteLater();
    }
}

HICON QkApplicationWindow::LoadSmallIcon() {
    constexpr int kSmallIcon = 16;
    constexpr int kWorkstation = 2;
    ShellServices* services = ShellServices::Current();
    if (!services) return nullptr;
    // The branding folder ends with its separator.
    const QString brandingDir = services->GetBrandingInstallDir();
    const QString brandingIcon = brandingDir + QStringLiteral("icon_qk.ico");
    if (!brandingDir.isEmpty() && QFile::exists(brandingIcon)) {
        const std::u16string path = brandingIcon.toStdU16String();
        return static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, kSmallIcon, kSmallIcon,
                                             LR_SHARED | LR_DEFAULTSIZE | LR_LOADFROMFILE));
    }
    const int resource = services->GetProductType() == kWorkstation ? 2 : 1;
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource), IMAGE_ICON, kSmallIcon,
                                         kSmallIcon, LR_SHARED | LR_DEFAULTSIZE));
}

void QkApplicationWindow::RegisterNativeWindow() {
    ValtorForeignWindowDesc desc{};
    desc.cbSize = sizeof desc;
    desc.className = u"Qt5QWindowIcon";
    desc.title = u"Valtor Settings";
    desc.visible = FALSE;
    desc.rect = RECT{x(), y(), x() + width(), y() + height()};
    desc.onRequest = &QkApplicationWindow::NativeRequestProc;
    desc.onMessage = &QkApplicationWindow::NativeMessageProc;
    desc.context = this;
    m_native = ValtorRegisterForeignWindow(&desc);
    m_nativeRect = geometry();
}

void QkApplicationWindow::SyncNativeRect() {
    {
        std::lock_guard<std::mutex> guard(m_geometryLock);
        m_nativeRect = geometry();
    }
    if (m_native) SetWindowPos(m_native, nullptr, x(), y(), width(), height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// The platform layer's thread: requests are handed to the UI thread.
void CALLBACK QkApplicationWindow::NativeRequestProc(void* context, HWND, int request) {
    auto* window = static_cast<QkApplicationWindow*>(context);
    QMetaObject::invokeMethod(
        window,
        [window, request] {
            switch (request) {
            case VALTOR_FOREIGN_SHOW:
            case VALTOR_FOREIGN_RESTORE: window->showNormal(); break;
            case VALTOR_FOREIGN_FOREGROUND:
                window->raise();
                window->requestActivate();
                break;
            case VALTOR_FOREIGN_MINIMIZE: window->showMinimized(); break;
            case VALTOR_FOREIGN_MAXIMIZE: window->showMaximized(); break;
            case VALTOR_FOREIGN_HIDE:
            case VALTOR_FOREIGN_CLOSE: window->NotifyLifecycleClose(); break;
            default: break;
            }
        },
        Qt::QueuedConnection);
}

// The platform layer's thread: the hit test answers from the last geometry;
// everything else runs on the UI thread, answered with the result the
// window procedure gives.
LRESULT CALLBACK QkApplicationWindow::NativeMessageProc(void* context, HWND hwnd, UINT message, WPARAM wParam,
                                                        LPARAM lParam) {
    auto* window = static_cast<QkApplicationWindow*>(context);
    if (message == WM_NCHITTEST) {
        std::lock_guard<std::mutex> guard(window->m_geometryLock);
        return HitTest(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), window->m_nativeRect, window->m_captionRect,
                       window->m_captionButtonRect, window->m_captionLogoRect);
    }
    switch (message) {
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
    case WM_DPICHANGED:
    case WM_DWMCOMPOSITIONCHANGED:
    case WM_KEYDOWN:
    case WM_SHOWWINDOW: {
        // What comes here was posted or sent by another thread or process,
        // and the system carries no rectangle along with a DPI change: its
        // lParam is a number of the sender's choosing, so only the DPI in
        // wParam is taken.
        const LPARAM passed = message == WM_DPICHANGED ? 0 : lParam;
        QMetaObject::invokeMethod(
            window,
            [window, message, wParam, passed] {
                LRESULT ignored = 0;
                window->HandleNativeMessage(message, wParam, passed, &ignored);
            },
            Qt::QueuedConnection);
        return message == WM_QUERYENDSESSION ? 1 : 0;
    }
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

int QkApplicationWindow::HitTest(const QPoint& p, const QRect& w, const QRectF& caption, const QRectF& captionButton,
                                 const QRectF& captionLogo) {
    const int left = w.x(), top = w.y(), right = w.x() + w.width(), bottom = w.y() + w.height();
    const bool atLeft = p.x() >= left && p.x() < left + kBorder;
    const bool atRight = p.x() >= right - kBorder && p.x() < right;
    const bool atTop = p.y() >= top && p.y() < top + kBorder;
    const bool atBottom = p.y() >= bottom - kBorder && p.y() < bottom;
    if (atLeft && atBottom) return HTBOTTOMLEFT;
    if (atRight && atBottom) return HTBOTTOMRIGHT;
    if (atLeft && atTop) return HTTOPLEFT;
    if (atRight && atTop) return HTTOPRIGHT;
    if (atLeft) return HTLEFT;
    if (p.x() >= right - kRightBorder && p.x() < right) return HTRIGHT;
    if (atBottom) return HTBOTTOM;
    if (atTop) return HTTOP;
    const QPointF local(p.x() - left, p.y() - top);
    if (caption.contains(local) && !captionButton.contains(local) && !captionLogo.contains(local)) return HTCAPTION;
    return HTCLIENT;
}

bool QkApplicationWindow::HandleNativeMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_CLOSE: NotifyLifecycleClose(); return true;
    case WM_QUERYENDSESSION:
        hideTooltip();
        *result = 1;
        return true;
    case WM_SHOWWINDOW:
        setDpiScale(GetDpiScale());
        if (m_initialPlacementPending) PlaceFirstTime();
        ApplyWindowStyle(wParam != 0);
        if (m_native) SendMessageW(m_native, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
        return false;
    case WM_NCCALCSIZE:
        if (wParam == 0) return false;
        *result = 0;
        return true;
    case WM_NCHITTEST: {
        std::lock_guard<std::mutex> guard(m_geometryLock);
        *result = HitTest(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), m_nativeRect, m_captionRect,
                          m_captionButtonRect, m_captionLogoRect);
        return true;
    }
    case WM_NCPAINT:
        if (m_compositionEnabled) return false;
        *result = 0;
        return true;
    case WM_NCACTIVATE: {
        const int32_t policy = m_compositionEnabled ? DWMNCRP_ENABLED : DWMNCRP_DISABLED;
        if (m_native) DwmSetWindowAttribute(m_native, DWMWA_NCRENDERING_POLICY, &policy, sizeof policy);
        if (m_compositionEnabled) return false;
        *result = 1;
        return true;
    }
    case WM_KEYDOWN: setKeyboardUsed(true); return false;
    case WM_DPICHANGED: {
        if (HandleDpiChanged(message, wParam, lParam)) return true;
        const int dpi = LOWORD(wParam);
        if (dpi != m_dpiValue && dpi > 0) {
            m_dpiValue = dpi;
            setDpiScale(dpi / kBaseDpi);
            if (lParam) {
                const RECT suggested = *reinterpret_cast<const RECT*>(lParam);
                if (m_native) {
                    SetWindowPos(m_native, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
                    InvalidateRect(m_native, &suggested, TRUE);
                }
                setGeometry(suggested.left, suggested.top, suggested.right - suggested.left,
                            suggested.bottom - suggested.top);
            }
            update();
        }
        return true;
    }
    case WM_DWMCOMPOSITIONCHANGED: ApplyWindowStyle(true); return false;
    default: return false;
    }
}

bool QkApplicationWindow::HandleDpiChanged(UINT, WPARAM, LPARAM) { return false; }

void QkApplicationWindow::ApplyWindowStyle(bool reposition) {
    DwmIsCompositionEnabled(&m_compositionEnabled);
    setFlags(kFrameFlags | (flags() & Qt::WindowStaysOnTopHint));
    if (m_native) SetWindowLongW(m_native, GWL_STYLE, GetWindowLongW(m_native, GWL_STYLE) | WS_CAPTION | WS_THICKFRAME);
    ShellServices* services = ShellServices::Current();
    const int osType = services ? services->GetOSType() : 4;
    const MARGINS margins{0, 0, 0, 1};
    if (osType == 4) {
        if (m_native) DwmExtendFrameIntoClientArea(m_native, &margins);
        using SetAccent = BOOL(WINAPI*)(HWND, WINDOWCOMPOSITIONATTRIBDATA*);
        if (auto setAccent = LookUp<SetAccent>(u"user32.dll", "SetWindowCompositionAttribute")) {
            ACCENT_POLICY accent{ACCENT_ENABLE_BLURBEHIND, 0, 0, 0};
            WINDOWCOMPOSITIONATTRIBDATA data{WCA_ACCENT_POLICY, &accent, sizeof accent};
            if (m_native) setAccent(m_native, &data);
        }
    } else if (osType == 1) {
        if (m_compositionEnabled && m_native) {
            DwmExtendFrameIntoClientArea(m_native, &margins);
            DWM_BLURBEHIND blur{DWM_BB_ENABLE | DWM_BB_BLURREGION, TRUE, nullptr, FALSE};
            DwmEnableBlurBehindWindow(m_native, &blur);
        }
    } else {
        m_isBlurSupported = false;
        emit isBlurSupportedChanged();
    }
    if (reposition && m_native)
        SetWindowPos(m_native, m_topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE);
}

double QkApplicationWindow::GetDpiScale() {
    const QRect g = geometry();
    const RECT rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
    if (auto dpiForMonitor = LookUp<DpiForMonitor>(u"shcore.dll", "GetDpiForMonitor")) {
        UINT dpiX = 0, dpiY = 0;
        if (dpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) != S_OK || dpiX == 0) return 1.0;
        m_dpiValue = static_cast<int>(dpiX);
    } else {
        HDC screen = GetDC(nullptr);
        if (!screen) return 1.0;
        m_dpiValue = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        if (m_dpiValue <= 0) return 1.0;
    }
    return m_dpiValue / kBaseDpi;
}

void QkApplicationWindow::AnchorsFor(InitialPositions position, double& horizontal, double& vertical) {
    horizontal = 0.5;
    vertical = 0.5;
    if (position == TopLeft || position == Left || position == BottomLeft)
        horizontal = 0.1;
    else if (position == TopRight || position == Right || position == BottomRight)
        horizontal = 0.9;
    if (position == Top || position == TopLeft || position == TopRight)
        vertical = 0.1;
    else if (position == Bottom || position == BottomLeft || position == BottomRight)
        vertical = 0.9;
}

void QkApplicationWindow::GetInitialPositionAnchors(double& horizontal, double& vertical) {
    AnchorsFor(m_initialPosition, horizontal, vertical);
}

void QkApplicationWindow::PlaceFirstTime() {
    m_initialPlacementPending = false;
    const QRect g = geometry();
    const POINT centre{g.x() + g.width() / 2, g.y() + g.height() / 2};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST), &info)) return;
    QRect work(info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left,
               info.rcWork.bottom - info.rcWork.top);
    // The platform's monitors describe the simulated machine; where the real
    // screen is smaller, the window still has to land on it.
    if (QScreen* real = screen()) {
        const QRect available = real->availableGeometry();
        if (!available.contains(work)) work = available;
    }
    const int w = static_cast<int>(g.width() * m_dpi);
    const int h = static_cast<int>(g.height() * m_dpi);
    double horizontal = 0.5, vertical = 0.5;
    GetInitialPositionAnchors(horizontal, vertical);
    const int x = work.x() + static_cast<int>((work.width() - w) * horizontal);
    const int y = work.y() + static_cast<int>((work.height() - h) * vertical);
    if (m_native) MoveWindow(m_native, x, y, w, h, TRUE);
    setGeometry(x, y, w, h);
}

void QkApplicationWindow::setDpiScale(double scale) {
    m_dpi = scale;
    emit dpiChanged();
}

void QkApplicationWindow::setCaptionRect(const QRectF& rect) {
    std::lock_guard<std::mutex> guard(m_geometryLock);
    if (RectsEqual(m_captionRect, rect)) return;
    m_captionRect = rect;
    emit captionRectChanged();
}

void QkApplicationWindow::setCaptionButtonRect(const QRectF& rect) {
    std::lock_guard<std::mutex> guard(m_geometryLock);
    if (RectsEqual(m_captionButtonRect, rect)) return;
    m_captionButtonRect = rect;
    emit captionButtonRectChanged();
}

void QkApplicationWindow::setCaptionLogoRect(const QRectF& rect) {
    std::lock_guard<std::mutex> guard(m_geometryLock);
    if (RectsEqual(m_captionLogoRect, rect)) return;
    m_captionLogoRect = rect;
    emit captionLogoRectChanged();
}

void QkApplicationWindow::setDpi(double dpi) {
    if (m_dpi == dpi) return;
    setDpiScale(dpi);
}

void QkApplicationWindow::setTopMost(bool value) {
    if (m_topMost == value) return;
    m_topMost = value;
    ApplyTopMost(value);
    emit topMostChanged(value);
}

void QkApplicationWindow::ApplyTopMost(bool value) {
    if (m_native)
        SetWindowPos(m_native, value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE);
    setFlag(Qt::WindowStaysOnTopHint, value);
}

void QkApplicationWindow::setKeyboardUsed(bool value) {
    if (m_keyboardUsed == value) return;
    m_keyboardUsed = value;
    emit keyboardUsedChanged();
}

void QkApplicationWindow::setIsBlurSupported(bool value) {
    if (m_isBlurSupported == value) return;
    m_isBlurSupported = value;
    emit isBlurSupportedChanged();
}

void QkApplicationWindow::setUiId(UiId id) {
    m_uiId = id;
    PublishUiId();
    emit uiIdChanged();
    if (id == Popup) {
        setProperty(kKeyboardFeedWindowProperty, 1);
        if (m_native) SetPropW(m_native, kKeyboardFeedWindowPropertyW, reinterpret_cast<HANDLE>(1));
    }
}

void QkApplicationWindow::PublishUiId() {
    if (m_uiIdPublished) return;
    if (m_uiId == Unknown) {
        Log(true, ui_controls_component, QStringLiteral("PublishUiIdAsWindowsPropertyfFailed. Unknown UiId"));
        return;
    }
    if (!m_native) {
        Log(true, m_uiId, QStringLiteral("PublishUiIdAsWindowsProperty failed. No window handle found"));
        return;
    }
    if (!SetPropW(m_native, kUiIdWindowProperty, reinterpret_cast<HANDLE>(static_cast<intptr_t>(m_uiId)))) {
        Log(true, m_uiId, QStringLiteral("PublishUiIdAsWindowsProperty failed. SetProp failed."));
        return;
    }
    setProperty("UIComponentId", static_cast<int>(m_uiId));
    m_uiIdPublished = true;
}

void QkApplicationWindow::setInitialPosition(InitialPositions position) {
    if (m_initialPosition == position) return;
    m_initialPosition = position;
    emit initPosChanged();
}

void QkApplicationWindow::setTooltipText(const QString& text) {
    if (m_tooltipText == text) return;
    m_tooltipText = text;
    emit tooltipChanged();
}

void QkApplicationWindow::NotifyLifecycleClose() {
    if (ShellServices* services = ShellServices::Current())
        services->PostEvent(WMQK_HIDE, static_cast<std::uintptr_t>(m_uiId), 0);
}

void QkApplicationWindow::NotifyLifecyclePreloadComplete() {
    if (m_preloadReported) return;
    ShellServices* services = ShellServices::Current();
    if (!services) return;
    m_preloadReported = services->NotifyPreloadComplete(m_uiId);
    if (!m_renderControl) return;
    if (!m_helper) {
        m_helper = std::make_unique<UIThreadHelper>(this);
        services->RegisterForEvent(m_uiId, QK_EVENT_INGAME_WINDOW_NOTICE, m_helper.get());
        services->RegisterForEvent(m_uiId, WM_COPYDATA, m_helper.get());
    }
    connect(m_renderControl, &QQuickRenderControl::renderRequested, this, &QkApplicationWindow::OnSceneChanged,
            Qt::UniqueConnection);
    connect(m_renderControl, &QQuickRenderControl::sceneChanged, this, &QkApplicationWindow::OnSceneChanged,
            Qt::UniqueConnection);
}

void QkApplicationWindow::OnSceneChanged() {
    m_lastSceneChange = QDateTime::currentMSecsSinceEpoch();
    if (m_stopRendering.load() && m_inContentRenderingOn) StartRenderThread();
}

void QkApplicationWindow::StartInContentRendering() {
    Log(false, ui_controls_component, QString::asprintf("StartInContentRendering: Shell %d", m_constructionUiId));
    m_frameBufferView = DVRSharedMemory::MapInContentFrameBuffer();
    StartRenderThread();
    m_inContentRenderingOn = true;
}

void QkApplicationWindow::StopInContentRendering() {
    Log(false, ui_controls_component, QString::asprintf("StopInContentRendering: Shell %d", m_constructionUiId));
    if (m_renderControl && m_renderThread) StopRenderThread();
    m_inContentRenderingOn = false;
}

void QkApplicationWindow::StartRenderThread() {
    ShellServices* services = ShellServices::Current();
    if (!m_helper) m_helper = std::make_unique<UIThreadHelper>(this);
    if (m_renderThread) {
        if (services) services->UnregisterForEvent(m_uiId, QK_EVENT_INCONTENT_RENDER_TICK, m_helper.get());
        m_stopRendering = true;
        m_renderThread->join();
        m_renderThread.reset();
    }
    m_stopRendering = false;
    if (services) services->RegisterForEvent(m_uiId, QK_EVENT_INCONTENT_RENDER_TICK, m_helper.get());
    m_renderThread = std::make_unique<std::thread>([this] { PacingLoop(); });
}

// Joined at the next start or at destruction: the thread ends after its
// current wait.
void QkApplicationWindow::StopRenderThread() {
    if (ShellServices* services = ShellServices::Current())
        if (m_helper) services->UnregisterForEvent(m_uiId, QK_EVENT_INCONTENT_RENDER_TICK, m_helper.get());
    m_stopRendering = true;
}

void QkApplicationWindow::PacingLoop() {
    static std::atomic<UINT> period{1};
    UINT raised = 0;
    for (UINT p = period.load(); p < 1000; ++p) {
        const UINT rc = timeBeginPeriod(p);
        if (rc == TIMERR_NOCANDO) continue;
        if (rc == 0) {
            period = p;
            raised = p;
        }
        break;
    }
    int64_t previous = -1;
    while (!m_stopRendering.load()) {
        const int64_t framePeriod = 10000000 / m_frameRate;
        const int64_t elapsed = previous < 0 ? 0 : Core::HighResolutionClock::Now() - previous;
        const int64_t wait = elapsed <= framePeriod ? framePeriod - elapsed : framePeriod;
        if (wait > kMinimumSleep) Core::HighResolutionClock::SleepFor(wait, true);
        previous = Core::HighResolutionClock::Now();
        if (ShellServices* services = ShellServices::Current())
            services->PostEvent(QK_EVENT_INCONTENT_RENDER_TICK, static_cast<std::uintptr_t>(m_uiId), 0);
        if (WaitForSingleObject(m_renderFinished, kRenderFinishedWaitMs) == WAIT_FAILED)
            Log(true, ui_controls_component, QStringLiteral("Waiting for rendering finished event failed."));
    }
    if (raised) timeEndPeriod(raised);
}

int QkApplicationWindow::OnEvent(const EventArgs* args) {
    if (!args) return 0;
    switch (args->eventId) {
    case QK_EVENT_INGAME_WINDOW_NOTICE: HandleForwardedMouse(args); break;
    case WM_COPYDATA:
        if (args->wParam == QK_COPYDATA_FORWARDED_KEY) HandleForwardedKey(args);
        break;
    case QK_EVENT_INCONTENT_RENDER_TICK:
        if (args->wParam == static_cast<uint64_t>(m_uiId)) OnRenderTick();
        break;
    default: break;
    }
    return 0;
}

void QkApplicationWindow::HandleForwardedMouse(const EventArgs* args) {
    const QPointF position(static_cast<int16_t>(args->wParam & 0xFFFF),
                           static_cast<int16_t>((args->wParam >> 16) & 0xFFFF));
    const unsigned flags = static_cast<unsigned>(args->lParam & 0xFFFF);
    const int delta = static_cast<int16_t>((args->lParam >> 16) & 0xFFFF);
    if (flags & kWheel) {
        QCoreApplication::postEvent(this, new QWheelEvent(position, QPointF(0, 0), QPoint(), QPoint(0, delta),
                                                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
        return;
    }
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons = Qt::NoButton;
    if (flags & kLeftUp) {
        type = QEvent::MouseButtonRelease;
        button = Qt::LeftButton;
    } else if (flags & kLeftDown) {
        type = QEvent::MouseButtonPress;
        button = Qt::LeftButton;
        buttons = Qt::LeftButton;
    } else if (flags & kRightUp) {
        type = QEvent::MouseButtonRelease;
        button = Qt::RightButton;
    } else if (flags & kRightDown) {
        type = QEvent::MouseButtonPress;
        button = Qt::RightButton;
        buttons = Qt::RightButton;
    }
    QCoreApplication::postEvent(
        this, new QMouseEvent(type, position, position, QPointF(0, 0), button, buttons, Qt::NoModifier));
}

void QkApplicationWindow::HandleForwardedKey(const EventArgs* args) {
    // The record comes from another process: every field is checked against
    // the size it arrived with.
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(args->lParam);
    if (!copy || !copy->lpData || copy->cbData < sizeof(ForwardedKey)) return;
    ForwardedKey key{};
    std::memcpy(&key, copy->lpData, sizeof key);
    const auto* text = reinterpret_cast<const char16_t*>(static_cast<const char*>(copy->lpData) + sizeof key);
    const size_t maxChars = (copy->cbData - sizeof key) / sizeof(char16_t);
    size_t length = 0;
    while (length < maxChars && text[length]) ++length;
    const bool up = key.flags & 1;
    switch (key.virtualKey) {
    case 16: m_shiftDown = !up; break;
    case 17: m_ctrlDown = !up; break;
    case 18: m_altDown = !up; break;
    default: break;
    }
    int qtKey = QtKeyForVirtualKey(key.virtualKey);
    if (qtKey == 0 || qtKey == Qt::Key_unknown) return;
    if (qtKey == Qt::Key_Tab && m_shiftDown) qtKey = Qt::Key_Backtab;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (m_shiftDown) modifiers |= Qt::ShiftModifier;
    if (m_ctrlDown) modifiers |= Qt::ControlModifier;
    if (m_altDown) modifiers |= Qt::AltModifier;
    Log(false, ui_controls_component,
        QString::asprintf("DvrHotkeySettingChanged: Key: %d, Mods: %d, ScanCode: %d", qtKey, int(modifiers),
                          int(key.scanCode)));
    setKeyboardUsed(true);
    QCoreApplication::postEvent(this, new QKeyEvent(up ? QEvent::KeyRelease : QEvent::KeyPress, qtKey, modifiers,
                                                    key.scanCode, key.virtualKey, 0,
                                                    QString::fromUtf16(text, static_cast<int>(length)), false, 1));
}

void QkApplicationWindow::OnRenderTick() {
    if (m_inContentRenderingOn) RenderFrame();
    if (m_renderFinished) SetEvent(m_renderFinished);
    if (m_renderThread && QDateTime::currentMSecsSinceEpoch() - m_lastSceneChange > kStillSceneMs) StopRenderThread();
}

bool QkApplicationWindow::CreateFramebuffer() {
    delete m_framebuffer;
    m_framebuffer = nullptr;
    const qreal ratio = devicePixelRatio();
    Log(false, m_uiId, QString::asprintf("CreateFbo %d %d %f", width(), height(), ratio));
    m_framebuffer = new QOpenGLFramebufferObject(QSize(qRound(width() * ratio), qRound(height() * ratio)),
                                                 QOpenGLFramebufferObject::CombinedDepthStencil, GL_TEXTURE_2D);
    setRenderTarget(m_framebuffer);
    return m_framebuffer->isValid();
}

void QkApplicationWindow::RenderFrame() {
    if (!m_renderControl) return;
    QImage frame;
    if (rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        // The software scene graph paints straight into an image.
        if (!m_softwareSceneInitialized) {
            m_renderControl->initialize(nullptr);
            m_softwareSceneInitialized = true;
        }
        m_renderControl->polishItems();
        m_renderControl->sync();
        frame = m_renderControl->grab();
    } else {
        if (!m_surface) {
            QSurfaceFormat format = requestedFormat();
            format.setSwapBehavior(QSurfaceFormat::SingleBuffer);
            format.setSwapInterval(0);
            m_surface = new QOffscreenSurface();
            m_surface->setFormat(format);
            m_surface->create();
        }
        if (!m_context) m_context = new QOpenGLContext(this);
        if (m_context->makeCurrent(m_surface)) m_context->swapBuffers(m_surface);
        if (!m_context->makeCurrent(m_surface)) {
            Log(false, ui_controls_component, QStringLiteral("OglContext is created!"));
            m_renderControl->invalidate();
            m_context->setFormat(m_surface->format());
            if (!m_context->create() || !m_context->makeCurrent(m_surface)) return;
            m_renderControl->initialize(m_context);
            CreateFramebuffer();
        }
        if (m_framebuffer && (m_framebuffer->width() != qRound(width() * devicePixelRatio()) ||
                              m_framebuffer->height() != qRound(height() * devicePixelRatio())))
            CreateFramebuffer();
        if (!m_framebuffer) return;
        m_renderControl->polishItems();
        m_renderControl->sync();
        m_renderControl->render();
        m_context->functions()->glFinish();
        frame = m_framebuffer->toImage();
    }
    DVRSharedMemoryLayout* block = m_frameBufferView ? m_frameBufferView->View() : nullptr;
    switch (FrameExport::Export(block, m_constructionUiId, frame, m_recordingHostWindow)) {
    case FrameExport::NoBlock: Log(true, m_uiId, QStringLiteral("Failed to send bitmap to qvxdvr")); break;
    case FrameExport::TooLarge:
        Log(true, m_uiId,
            QString::asprintf("Frame %d x %d does not fit the recording host's slot; skipped", frame.width(),
                              frame.height()));
        break;
    case FrameExport::HostNotFound:
        Log(true, m_uiId, QStringLiteral("Failed to send bitmap to qvxdvr, could not find dvr window handle"));
        break;
    case FrameExport::Exported: break;
    }
}

void QkApplicationWindow::refreshDpi() { setDpiScale(GetDpiScale()); }

void QkApplicationWindow::showTooltip(QString text_) { ShowTooltipText(text_); }

void QkApplicationWindow::ShowTooltipText(QString text) {
    if (!m_tooltip) {
        ShellServices* services = ShellServices::Current();
        QQmlEngine* engine = services ? services->GetQmlEngine() : nullptr;
        if (!engine) engine = qmlEngine(this);
        if (!engine) return;
        QQmlComponent component(engine, QUrl(QString::fromLatin1(kTooltipUrl)));
        QObject* tooltip = component.create();
        if (!tooltip) {
            Log(true, ui_controls_component,
                QStringLiteral("Tooltip creation failed: %1").arg(component.errorString()));
            return;
        }
        m_tooltip = tooltip;
    }
    m_tooltip->setProperty("windowDPI", m_dpi);
    m_tooltip->setProperty("tooltip", text);
    const QPoint cursor = QCursor::pos();
    QMetaObject::invokeMethod(m_tooltip.data(), "popup", Q_ARG(QVariant, cursor.x() + kTooltipOffsetX),
                              Q_ARG(QVariant, cursor.y() + kTooltipOffsetY));
    if (auto* window = qobject_cast<QWindow*>(m_tooltip.data())) {
        window->setFlag(Qt::WindowStaysOnTopHint, true);
        window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        window->raise();
    }
}

void QkApplicationWindow::hideTooltip() {
    if (m_tooltip) QMetaObject::invokeMethod(m_tooltip.data(), "close");
    requestUpdate();
}

bool QkApplicationWindow::isFullScreenOrMaximized() {
    const Qt::WindowStates states = windowStates();
    return states.testFlag(Qt::WindowMaximized) || states.testFlag(Qt::WindowFullScreen);
}

void QkApplicationWindow::keyPressEvent(QKeyEvent* event) {
    setKeyboardUsed(true);
    QQuickWindow::keyPressEvent(event);
}

// Qt's show and hide stand for the native WM_SHOWWINDOW.
void QkApplicationWindow::showEvent(QShowEvent* event) {
    LRESULT ignored = 0;
    HandleNativeMessage(WM_SHOWWINDOW, TRUE, 0, &ignored);
    if (m_native) {
        ValtorSetForeignWindowState(m_native, TRUE, FALSE);
        SyncNativeRect();
    }
    if (!m_renderControl && !m_snapshots) m_snapshots = WindowSnapshots::CreateIfRequested(this, m_uiId);
    if (m_snapshots) m_snapshots->OnShown();
    QQuickWindow::showEvent(event);
}

void QkApplicationWindow::hideEvent(QHideEvent* event) {
    if (m_native) ValtorSetForeignWindowState(m_native, FALSE, FALSE);
    if (m_snapshots) m_snapshots->OnHidden();
    QQuickWindow::hideEvent(event);
}

} // namespace UI_Common
