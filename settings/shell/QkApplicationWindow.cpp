#include "QkApplicationWindow.h"

#include "ShellServices.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QVariant>

#include <cmath>

namespace UI_Common {

namespace {

constexpr double kBaseDpi = 96.0;
// The tooltip's top-left corner sits this far right of and below the pointer.
constexpr int kTooltipOffsetX = 8;
constexpr int kTooltipOffsetY = 24;

const char kTooltipUrl[] = "qrc:/Qml/Common/Tooltip.qml";
const char kUiIdWindowProperty[] = "UIComponentId";
// Marks the in-game popup window for the recording host's keyboard feed.
const char kKeyboardFeedWindowProperty[] = "7f9fe6e5-d3f2-5397-9b88-4fc40649380e";

void Log(bool error, int component, const QString& line)
{
    ShellServices* services = ShellServices::Current();
    if (!services)
        return;
    if (error)
        services->LogError(component, line);
    else
        services->LogDebug(component, line);
}

bool RectsEqual(const QRectF& a, const QRectF& b)
{
    return qFuzzyCompare(a.x(), b.x()) && qFuzzyCompare(a.y(), b.y()) && qFuzzyCompare(a.width(), b.width())
        && qFuzzyCompare(a.height(), b.height());
}

} // namespace

QkApplicationWindow::QkApplicationWindow(QWindow* parent)
    : QQuickWindow(parent)
{
    // Moving to a monitor of another DPI changes the scale of every page.
    connect(this, &QWindow::screenChanged, this, [this](QScreen*) { refreshDpi(); });
}

QkApplicationWindow::~QkApplicationWindow()
{
    delete m_tooltip.data();
}

void QkApplicationWindow::setCaptionRect(const QRectF& rect)
{
    if (RectsEqual(m_captionRect, rect))
        return;
    m_captionRect = rect;
    emit captionRectChanged();
}

void QkApplicationWindow::setCaptionButtonRect(const QRectF& rect)
{
    if (RectsEqual(m_captionButtonRect, rect))
        return;
    m_captionButtonRect = rect;
    emit captionButtonRectChanged();
}

void QkApplicationWindow::setCaptionLogoRect(const QRectF& rect)
{
    if (RectsEqual(m_captionLogoRect, rect))
        return;
    m_captionLogoRect = rect;
    emit captionLogoRectChanged();
}

void QkApplicationWindow::setDpi(double dpi)
{
    if (m_dpi == dpi)
        return;
    m_dpi = dpi;
    emit dpiChanged();
}

void QkApplicationWindow::setTopMost(bool value)
{
    if (m_topMost == value)
        return;
    m_topMost = value;
    ApplyTopMost(value);
    emit topMostChanged(value);
}

void QkApplicationWindow::ApplyTopMost(bool value)
{
    setFlag(Qt::WindowStaysOnTopHint, value);
}

void QkApplicationWindow::setKeyboardUsed(bool value)
{
    if (m_keyboardUsed == value)
        return;
    m_keyboardUsed = value;
    emit keyboardUsedChanged();
}

void QkApplicationWindow::setIsBlurSupported(bool value)
{
    if (m_isBlurSupported == value)
        return;
    m_isBlurSupported = value;
    emit isBlurSupportedChanged();
}

void QkApplicationWindow::setUiId(UiId id)
{
    m_uiId = id;
    PublishUiId();
    emit uiIdChanged();
    if (id == Popup)
        setProperty(kKeyboardFeedWindowProperty, 1);
}

void QkApplicationWindow::PublishUiId()
{
    if (m_uiIdPublished)
        return;
    m_uiIdPublished = true;
    if (m_uiId == Unknown) {
        Log(true, ui_controls_component, QStringLiteral("PublishUiIdAsWindowsPropertyfFailed. Unknown UiId"));
        return;
    }
    setProperty(kUiIdWindowProperty, static_cast<int>(m_uiId));
}

void QkApplicationWindow::setInitialPosition(InitialPositions position)
{
    if (m_initialPosition == position)
        return;
    m_initialPosition = position;
    emit initPosChanged();
}

void QkApplicationWindow::setTooltipText(const QString& text)
{
    if (m_tooltipText == text)
        return;
    m_tooltipText = text;
    emit tooltipChanged();
}

void QkApplicationWindow::OnSceneChanged()
{
    m_lastSceneChange = QDateTime::currentMSecsSinceEpoch();
}

void QkApplicationWindow::NotifyLifecycleClose()
{
    if (ShellServices* services = ShellServices::Current())
        services->PostEvent(WMQK_HIDE, static_cast<std::uintptr_t>(m_uiId), 0);
}

void QkApplicationWindow::NotifyLifecyclePreloadComplete()
{
    if (m_preloadReported)
        return;
    m_preloadReported = true;
    if (ShellServices* services = ShellServices::Current())
        services->NotifyPreloadComplete(m_uiId);
}

void QkApplicationWindow::StopInContentRendering()
{
    Log(false, ui_controls_component, QString::asprintf("StopInContentRendering: Shell %d", static_cast<int>(m_uiId)));
}

void QkApplicationWindow::StartInContentRendering()
{
    Log(false, ui_controls_component, QString::asprintf("StartInContentRendering: Shell %d", static_cast<int>(m_uiId)));
    // Publishing frames needs the recording host's shared frame block, which
    // this window cannot reach yet.
    Log(true, ui_controls_component, QStringLiteral("StartInContentRendering: in-game frames are not supported"));
}

double QkApplicationWindow::ComputeDpi() const
{
    const QPoint centre = geometry().center();
    QScreen* nearest = QGuiApplication::screenAt(centre);
    if (!nearest)
        nearest = screen();
    if (!nearest)
        return 1.0;
    const double logicalDpi = nearest->logicalDotsPerInchX();
    if (!(logicalDpi > 0.0) || !std::isfinite(logicalDpi))
        return 1.0;
    return logicalDpi / kBaseDpi;
}

void QkApplicationWindow::refreshDpi()
{
    m_dpi = ComputeDpi();
    emit dpiChanged();
}

void QkApplicationWindow::showTooltip(QString text_)
{
    if (!m_tooltip) {
        QQmlEngine* engine = qmlEngine(this);
        if (!engine)
            return;
        QQmlComponent component(engine, QUrl(QString::fromLatin1(kTooltipUrl)));
        QObject* tooltip = component.create();
        if (!tooltip) {
            Log(true, ui_controls_component, QStringLiteral("Tooltip creation failed: %1").arg(component.errorString()));
            return;
        }
        m_tooltip = tooltip;
    }
    m_tooltip->setProperty("windowDPI", m_dpi);
    m_tooltip->setProperty("tooltip", text_);
    const QPoint cursor = QCursor::pos();
    QMetaObject::invokeMethod(m_tooltip.data(), "popup", Q_ARG(QVariant, cursor.x() + kTooltipOffsetX),
                              Q_ARG(QVariant, cursor.y() + kTooltipOffsetY));
    if (auto* window = qobject_cast<QWindow*>(m_tooltip.data())) {
        window->setFlag(Qt::WindowStaysOnTopHint, true);
        window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        window->raise();
    }
}

void QkApplicationWindow::hideTooltip()
{
    if (m_tooltip)
        QMetaObject::invokeMethod(m_tooltip.data(), "close");
    requestUpdate();
}

bool QkApplicationWindow::isFullScreenOrMaximized()
{
    const Qt::WindowStates states = windowStates();
    return states.testFlag(Qt::WindowMaximized) || states.testFlag(Qt::WindowFullScreen);
}

void QkApplicationWindow::keyPressEvent(QKeyEvent* event)
{
    setKeyboardUsed(true);
    QQuickWindow::keyPressEvent(event);
}

void QkApplicationWindow::showEvent(QShowEvent* event)
{
    refreshDpi();
    QQuickWindow::showEvent(event);
}

} // namespace UI_Common
