#pragma once

#include <windows.h>

#include <QPointer>
#include <QQuickWindow>
#include <QRectF>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "EventManagerClient.h"

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QQuickRenderControl;

namespace UI_Common {

class DVRSharedMemory;
class UIThreadHelper;
class WindowSnapshots;

// Root window of a shell (launcher, in-game popup, metrics) as QML sees it
// through the context property "launcherWindow". It draws its own frame and
// is a top-level window of the platform layer, so other processes find it by
// its properties. A window of an in-content shell renders off-screen and
// hands each frame to the recording host, which feeds input back.
class QkApplicationWindow : public QQuickWindow, public Core::EventManagerClient {
    Q_OBJECT
    Q_PROPERTY(QRectF captionRect READ captionRect WRITE setCaptionRect NOTIFY captionRectChanged)
    Q_PROPERTY(
        QRectF captionButtonRect READ captionButtonRect WRITE setCaptionButtonRect NOTIFY captionButtonRectChanged)
    Q_PROPERTY(QRectF captionLogoRect READ captionLogoRect WRITE setCaptionLogoRect NOTIFY captionLogoRectChanged)
    Q_PROPERTY(double dpi READ dpi WRITE setDpi NOTIFY dpiChanged)
    Q_PROPERTY(bool topMost READ topMost WRITE setTopMost NOTIFY topMostChanged)
    Q_PROPERTY(bool keyboardUsed READ keyboardUsed WRITE setKeyboardUsed NOTIFY keyboardUsedChanged)
    Q_PROPERTY(bool isBlurSupported READ isBlurSupported WRITE setIsBlurSupported NOTIFY isBlurSupportedChanged)
    Q_PROPERTY(UiId uiId READ uiId WRITE setUiId NOTIFY uiIdChanged)
    Q_PROPERTY(InitialPositions initialPosition READ initialPosition WRITE setInitialPosition NOTIFY initPosChanged)
    Q_PROPERTY(QString tooltipText READ tooltipText WRITE setTooltipText NOTIFY tooltipChanged)

public:
    enum UiId {
        Unknown = 0,
        Launcher = 12,
        Popup = 32,
        HiddenPreload = 33,
        ZvvSlim = 40,
        Metrics = 71,
    };
    Q_ENUM(UiId)

    enum InitialPositions {
        Top = 0,
        TopLeft = 1,
        TopRight = 2,
        Left = 3,
        Right = 4,
        Center = 5,
        Bottom = 6,
        BottomLeft = 7,
        BottomRight = 8,
    };
    Q_ENUM(InitialPositions)

    // As instantiated from QML: the launcher's window.
    explicit QkApplicationWindow(QWindow* parent = nullptr);
    // The construction UI id decides the mode (the lifecycle's UI mode of
    // that shell) and, off-screen, the frame slot.
    explicit QkApplicationWindow(int constructionUiId, QWindow* parent = nullptr);
    ~QkApplicationWindow() override;

    int OnEvent(const EventArgs* args) override;

    // The platform layer's handle of this window.
    HWND NativeHandle() const { return m_native; }
    bool IsInContent() const { return m_renderControl != nullptr; }
    bool InContentRenderingOn() const { return m_inContentRenderingOn; }
    bool RenderThreadRunning() const { return m_renderThread && !m_stopRendering.load(); }

    // A native message as the window procedure receives it; true when it is
    // handled (the result is then written where the message has one).
    bool HandleNativeMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The non-client hit test of a point in screen coordinates.
    static int HitTest(const QPoint& point, const QRect& window, const QRectF& caption, const QRectF& captionButton,
                       const QRectF& captionLogo);
    // The first placement's anchors of an initial position.
    static void AnchorsFor(InitialPositions position, double& horizontal, double& vertical);

    QRectF captionRect() const { return m_captionRect; }
    void setCaptionRect(const QRectF& rect);
    QRectF captionButtonRect() const { return m_captionButtonRect; }
    void setCaptionButtonRect(const QRectF& rect);
    QRectF captionLogoRect() const { return m_captionLogoRect; }
    void setCaptionLogoRect(const QRectF& rect);
    double dpi() const { return m_dpi; }
    void setDpi(double dpi);
    bool topMost() const { return m_topMost; }
    void setTopMost(bool value);
    bool keyboardUsed() const { return m_keyboardUsed; }
    void setKeyboardUsed(bool value);
    bool isBlurSupported() const { return m_isBlurSupported; }
    void setIsBlurSupported(bool value);
    UiId uiId() const { return m_uiId; }
    void setUiId(UiId id);
    InitialPositions initialPosition() const { return m_initialPosition; }
    void setInitialPosition(InitialPositions position);
    QString tooltipText() const { return m_tooltipText; }
    void setTooltipText(const QString& text);

    qint64 lastSceneChange() const { return m_lastSceneChange; }

signals:
    void dpiChanged();
    void isBlurSupportedChanged();
    void topMostChanged(bool value);
    void initPosChanged();
    void captionButtonRectChanged();
    void captionLogoRectChanged();
    void captionRectChanged();
    void keyboardUsedChanged();
    void uiIdChanged();
    void tooltipChanged();

public slots:
    void OnSceneChanged();
    virtual void NotifyLifecycleClose();

public:
    Q_INVOKABLE void NotifyLifecyclePreloadComplete();
    Q_INVOKABLE void StopInContentRendering();
    Q_INVOKABLE void StartInContentRendering();
    Q_INVOKABLE virtual void refreshDpi();
    Q_INVOKABLE virtual void showTooltip(QString text_);
    Q_INVOKABLE virtual void hideTooltip();
    Q_INVOKABLE bool isFullScreenOrMaximized();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    virtual void GetInitialPositionAnchors(double& horizontal, double& vertical);
    virtual void ShowTooltipText(QString text);
    // The DPI scale of the monitor nearest the window's centre; stores the dpi.
    virtual double GetDpiScale();
    virtual bool HandleDpiChanged(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void ApplyWindowStyle(bool reposition);
    // Moves the native window into or out of the top-most band without
    // moving, sizing or activating it.
    virtual void ApplyTopMost(bool value);
    virtual void PublishUiId();

private:
    QkApplicationWindow(int constructionUiId, QQuickRenderControl* renderControl, QWindow* parent);
    void RegisterNativeWindow();
    // Stores the scale and always notifies.
    void setDpiScale(double scale);
    void SyncNativeRect();
    void PlaceFirstTime();
    void HandleForwardedMouse(const EventArgs* args);
    void HandleForwardedKey(const EventArgs* args);
    void StartRenderThread();
    void StopRenderThread();
    void PacingLoop();
    void OnRenderTick();
    void RenderFrame();
    bool CreateFramebuffer();
    static LRESULT CALLBACK NativeMessageProc(void* context, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static void CALLBACK NativeRequestProc(void* context, HWND hwnd, int request);
    // The branding's icon file when it has one, else the program's icon
    // for the product type; shared, so never destroyed.
    static HICON LoadSmallIcon();

    const int m_constructionUiId;
    QQuickRenderControl* m_renderControl;
    HWND m_native = nullptr;
    HICON m_smallIcon = nullptr;
    int m_dpiValue = 96;
    BOOL m_compositionEnabled = TRUE;
    bool m_initialPlacementPending = true;
    bool m_shiftDown = false;
    bool m_ctrlDown = false;
    bool m_altDown = false;
    bool m_inContentRenderingOn = false;
    std::unique_ptr<UIThreadHelper> m_helper;
    // Read by the platform layer's thread for the hit test.
    mutable std::mutex m_geometryLock;
    QRect m_nativeRect;

    // Off-screen rendering.
    QOffscreenSurface* m_surface = nullptr;
    QOpenGLContext* m_context = nullptr;
    QOpenGLFramebufferObject* m_framebuffer = nullptr;
    // The software scene graph's render control, once initialised, owns the
    // scene's nodes; only then does invalidate() release them.
    bool m_softwareSceneInitialized = false;
    std::shared_ptr<DVRSharedMemory> m_frameBufferView;
    HWND m_recordingHostWindow = nullptr;
    std::unique_ptr<std::thread> m_renderThread;
    std::atomic<bool> m_stopRendering{true};
    int m_frameRate = 60;
    HANDLE m_renderFinished = nullptr;

    QRectF m_captionRect;
    QRectF m_captionButtonRect;
    QRectF m_captionLogoRect;
    double m_dpi = 1.0;
    bool m_topMost = false;
    bool m_keyboardUsed = false;
    bool m_isBlurSupported = true;
    UiId m_uiId = Unknown;
    InitialPositions m_initialPosition = Center;
    QString m_tooltipText;
    bool m_uiIdPublished = false;
    bool m_preloadReported = false;
    qint64 m_lastSceneChange = 0;
    QPointer<QObject> m_tooltip;
    // Owned by the window (its Qt parent).
    WindowSnapshots* m_snapshots = nullptr;
};

} // namespace UI_Common
