#pragma once

#include <QPointer>
#include <QQuickWindow>
#include <QRectF>
#include <QString>

namespace UI_Common {

// Root window of a shell (launcher, in-game popup, metrics) as QML sees it
// through the context property "launcherWindow".
class QkApplicationWindow : public QQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(QRectF captionRect READ captionRect WRITE setCaptionRect NOTIFY captionRectChanged)
    Q_PROPERTY(QRectF captionButtonRect READ captionButtonRect WRITE setCaptionButtonRect NOTIFY captionButtonRectChanged)
    Q_PROPERTY(QRectF captionLogoRect READ captionLogoRect WRITE setCaptionLogoRect NOTIFY captionLogoRectChanged)
    Q_PROPERTY(double dpi READ dpi WRITE setDpi NOTIFY dpiChanged)
    Q_PROPERTY(bool topMost READ topMost WRITE setTopMost NOTIFY topMostChanged)
    Q_PROPERTY(bool keyboardUsed READ keyboardUsed WRITE setKeyboardUsed NOTIFY keyboardUsedChanged)
    Q_PROPERTY(bool isBlurSupported READ isBlurSupported WRITE setIsBlurSupported NOTIFY isBlurSupportedChanged)
    Q_PROPERTY(UiId uiId READ uiId WRITE setUiId NOTIFY uiIdChanged)
    Q_PROPERTY(InitialPositions initialPosition READ initialPosition WRITE setInitialPosition NOTIFY initPosChanged)
    Q_PROPERTY(QString tooltipText READ tooltipText WRITE setTooltipText NOTIFY tooltipChanged)

public:
    enum UiId
    {
        Unknown = 0,
        Launcher = 12,
        Popup = 32,
        HiddenPreload = 33,
        ZvvSlim = 40,
        Metrics = 71,
    };
    Q_ENUM(UiId)

    enum InitialPositions
    {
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

    explicit QkApplicationWindow(QWindow* parent = nullptr);
    ~QkApplicationWindow() override;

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

    // Moves the native window into or out of the top-most band without
    // moving, sizing or activating it.
    virtual void ApplyTopMost(bool value);
    // The DPI scale of the monitor nearest the window's centre.
    virtual double ComputeDpi() const;
    virtual void PublishUiId();

private:
    QRectF m_captionRect;
    QRectF m_captionButtonRect;
    QRectF m_captionLogoRect;
    double m_dpi = 1.0;
    bool m_topMost = false;
    bool m_keyboardUsed = false;
    bool m_isBlurSupported = true;
    UiId m_uiId = Unknown;
    InitialPositions m_initialPosition = Top;
    QString m_tooltipText;
    bool m_uiIdPublished = false;
    bool m_preloadReported = false;
    qint64 m_lastSceneChange = 0;
    QPointer<QObject> m_tooltip;
};

} // namespace UI_Common
