#pragma once

#include <QObject>

#include <QVariantMap>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <tuple>

class QQmlComponent;
class QQmlEngine;

namespace UI_Common {

// The themes (Style1, the main one, and Style3, the in-game one) the shared
// controls read through `QkStyles`, made once per shell, window and engine.
//
// Every control makes a `QkStyles` of its own, and a row of a settings page
// holds two to four controls. A theme carries about 140 bound values, most of
// them skin lookups, so when each `QkStyles` made its own pair of themes a
// page of 100 rows spent most of its first frame building 600 themes. The
// cache makes a theme the first time a control asks for it and keeps it as
// long as its shell and window live.
//
// In QML (module QkQml 1.0, singleton `QkThemes`):
//     property var stylev1: QkThemes.theme(1, { shell: shellSource, launcherWindow: windowSource, ... })
//
// A theme's context holds what the asking control's document gave the theme
// before it was shared: the objects it names as `shell`, `launcherWindow`,
// `appConfig` and `branding` (null ones are left to the root context), and a
// `qkstyle` whose `style` is the theme itself, for the looks the theme hands
// out (menu, slider, check box), which look these names up where the theme
// was made. Themes are shared between controls that name the same objects.
//
// A theme reads the skin and the configuration (the larger font, the
// benchmark mode) once, when it is made, as each control's own theme did: a
// control made after the configuration changed gets a theme made with the new
// values; a skin installed while the application runs shows after a restart.
class QkThemeCache : public QObject {
    Q_OBJECT
public:
    // The objects a theme is made for: shell, launcherWindow, appConfig and
    // branding, in this order; null where the asking document has none.
    static constexpr int kNames = 4;
    using Names = std::array<QObject*, kNames>;

    explicit QkThemeCache(QQmlEngine* engine);
    ~QkThemeCache() override;

    // The cache of `engine`, made on the first call; the one QML sees as
    // `QkThemes`.
    static QkThemeCache* ForEngine(QQmlEngine* engine);

    // `theme` for the named objects given in the order of `Names`.
    QObject* Theme(int version, const Names& objects);

    // The theme of `version` (1 or 3) for the named objects. Null, with the
    // reason logged, for another version or when the theme's document cannot
    // be made.
    Q_INVOKABLE QObject* theme(int version, const QVariantMap& names);

    // Makes `QkThemes` known to every engine of the process; once.
    static void Register();

private:
    // Version, the named objects in the order of `Names`, configuration bits.
    using Key = std::tuple<int, Names, int>;

    // The configuration values a theme reads once, as a key part.
    static int ConfigurationBits(QObject* config);
    void Watch(QObject* object);
    void Forget(QObject* object);

    QQmlEngine* engine_;
    std::unique_ptr<QQmlComponent> standIn_;
    std::map<Key, QObject*> themes_;
    std::set<QObject*> watched_;
};

} // namespace UI_Common
