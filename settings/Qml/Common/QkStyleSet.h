#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include <array>

#include "QkThemeCache.h"

namespace UI_Common {

// What `QkStyles.qml` gives every shared control: the two themes for the
// objects its document names as shell, window, configuration and skin, and
// the one the hosting window uses (the in-game theme in the in-game popup
// window, uiId 32, the main one everywhere else).
//
// A page of 100 slider rows holds about 200 of these. Looking the themes up here,
// from the four objects the document's bindings hand over, spares each of
// them a script object of names and two calls into `QkThemes`; the themes
// are looked up when first read or when an object changes, and follow the
// window's `uiId`.
//
// In QML (module QkQml 1.0): `QkStyleSet`, used through `QkStyles`.
class QkStyleSet : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* shellSource READ shellSource WRITE setShellSource NOTIFY sourcesChanged)
    Q_PROPERTY(QObject* windowSource READ windowSource WRITE setWindowSource NOTIFY sourcesChanged)
    Q_PROPERTY(QObject* configSource READ configSource WRITE setConfigSource NOTIFY sourcesChanged)
    Q_PROPERTY(QObject* brandingSource READ brandingSource WRITE setBrandingSource NOTIFY sourcesChanged)
    Q_PROPERTY(QObject* stylev1 READ stylev1 NOTIFY themesChanged)
    Q_PROPERTY(QObject* stylev3 READ stylev3 NOTIFY themesChanged)
    Q_PROPERTY(QObject* style READ style NOTIFY styleChanged)
    Q_PROPERTY(QString styleName READ styleName NOTIFY styleChanged)
public:
    explicit QkStyleSet(QObject* parent = nullptr);

    QObject* shellSource() const { return names_[0]; }
    QObject* windowSource() const { return names_[1]; }
    QObject* configSource() const { return names_[2]; }
    QObject* brandingSource() const { return names_[3]; }
    void setShellSource(QObject* object) { SetName(0, object); }
    void setWindowSource(QObject* object);
    void setConfigSource(QObject* object) { SetName(2, object); }
    void setBrandingSource(QObject* object) { SetName(3, object); }

    QObject* stylev1();
    QObject* stylev3();
    QObject* style();
    QString styleName();

    void classBegin() override {}
    void componentComplete() override;

    // Makes `QkStyleSet` known to every engine of the process; once.
    static void Register();

signals:
    void sourcesChanged();
    void themesChanged();
    void styleChanged();

private slots:
    void WindowUiIdChanged();

private:
    void SetName(int index, QObject* object);
    // Looks the themes up again if an object changed since the last look-up.
    void Resolve();
    // Resolves and tells the bindings that read a theme what changed.
    void Refresh();
    void WatchWindow(QObject* window);
    // A binding may read a theme before the document's bindings of the
    // objects ran: the objects not handed over yet are taken from where
    // those bindings will find them, so the first look-up is the right one
    // (a binding that hands over another object still wins).
    void GuessUnassigned();

    std::array<QPointer<QObject>, QkThemeCache::kNames> names_;
    QObject* v1_ = nullptr;
    QObject* v3_ = nullptr;
    bool popup_ = false;
    bool stale_ = true;
    bool read_ = false;
    bool complete_ = false;
    int assigned_ = 0;
};

} // namespace UI_Common
