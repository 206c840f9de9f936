#include "QkThemeCache.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>

#include <algorithm>
#include <mutex>

namespace UI_Common {

namespace {

std::once_flag g_registerOnce;

const char* ThemeDocument(int version) {
    switch (version) {
    case 1: return "qrc:/Qml/Common/Styles/Style1.qml";
    case 3: return "qrc:/Qml/Common/Styles/Style3.qml";
    default: return nullptr;
    }
}

// The names a theme's context takes from the asking document, in key order.
constexpr const char* kNameList[] = {"shell", "launcherWindow", "appConfig", "branding"};

// What a theme's looks find as `qkstyle`: the theme they belong to.
constexpr char kStandIn[] = "import QtQml 2.2\n"
                            "QtObject { property var style; property string styleName; "
                            "property var stylev1; property var stylev3 }\n";

} // namespace

QkThemeCache::QkThemeCache(QQmlEngine* engine)
    : QObject(engine), engine_(engine), standIn_(std::make_unique<QQmlComponent>(engine)) {
    standIn_->setData(kStandIn, QUrl(QStringLiteral("qrc:/Qml/Common/QkThemeStandIn.qml")));
}

QkThemeCache::~QkThemeCache() = default;

// Packs the two flags into one number: larger font 1, benchmark mode 2, both 3. A flag that
// changes alters the key, so the next request makes a new theme while the earlier one stays for
// its holders.
int QkThemeCache::ConfigurationBits(QObject* config) {
    if (!config) return 0;
    return (config->property("useLargerFont").toBool() ? 1 : 0) | (config->property("benchmarkMode").toBool() ? 2 : 0);
}

QkThemeCache* QkThemeCache::ForEngine(QQmlEngine* engine) {
    auto* cache = engine->findChild<QkThemeCache*>(QString(), Qt::FindDirectChildrenOnly);
    if (!cache) {
        cache = new QkThemeCache(engine);
        // The engine owns its cache (and so its themes).
        QQmlEngine::setObjectOwnership(cache, QQmlEngine::CppOwnership);
    }
    return cache;
}

QObject* QkThemeCache::theme(int version, const QVariantMap& names) {
    Names objects{};
    // A name missing from the map yields an invalid variant and so a null slot.
    for (int i = 0; i < kNames; ++i) objects[i] = names.value(QString::fromLatin1(kNameList[i])).value<QObject*>();
    return Theme(version, objects);
}

QObject* QkThemeCache::Theme(int version, const Names& objects) {
    // A null configuration is looked up in the root context, where the theme itself will find it,
    // so the bits describe the values it really reads. The key still holds the null.
    QObject* config = objects[2]
                          ? objects[2]
                          : engine_->rootContext()->contextProperty(QStringLiteral("appConfig")).value<QObject*>();
    const Key key{version, objects, ConfigurationBits(config)};
    if (auto found = themes_.find(key); found != themes_.end()) return found->second;

    const char* document = ThemeDocument(version);
    if (!document) {
        qWarning("QkThemes: there is no theme %d", version);
        return nullptr;
    }
    auto* context = new QQmlContext(engine_->rootContext(), this);
    for (int i = 0; i < kNames; ++i) {
        // Without a window the theme's looks see none, as in a document of
        // the root context; the other names fall through to the root context.
        if (objects[i] || i == 1) context->setContextProperty(QString::fromLatin1(kNameList[i]), objects[i]);
    }
    QQmlComponent component(engine_, QUrl(QString::fromLatin1(document)));
    QObject* made = component.create(context);
    QObject* standIn = made ? standIn_->create(context) : nullptr;
    if (!made || !standIn) {
        for (const QQmlError& error : component.errors() + standIn_->errors())
            qWarning("QkThemes: %s", qPrintable(error.toString()));
        // Nothing is stored on failure, so the next request tries again. Deleting a null theme
        // does nothing.
        delete made;
        delete context;
        return nullptr;
    }
    standIn->setProperty("style", QVariant::fromValue(made));
    standIn->setProperty("styleName", version == 3 ? QStringLiteral("Style3") : QStringLiteral("Style1"));
    standIn->setProperty(version == 3 ? "stylev3" : "stylev1", QVariant::fromValue(made));
    context->setContextProperty(QStringLiteral("qkstyle"), standIn);
    for (QObject* object : {made, standIn}) {
        // The context becomes parent of both objects: Forget reaches it through the theme's
        // parent(), and deleting it deletes the pair.
        object->setParent(context);
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    }
    themes_.emplace(key, made);
    for (QObject* object : objects) Watch(object);
    return made;
}

void QkThemeCache::Watch(QObject* object) {
    // The set admits an object once, so one that serves several themes or slots still has a single
    // connection.
    if (object && watched_.insert(object).second)
        connect(object, &QObject::destroyed, this, [this, object] { Forget(object); });
}

// Runs while the object is being destroyed, so the pointer is only compared, never followed. Both
// containers must drop it: a later object at the same address would otherwise be given the old
// theme and go unwatched.
void QkThemeCache::Forget(QObject* object) {
    watched_.erase(object);
    for (auto it = themes_.begin(); it != themes_.end();) {
        const auto& named = std::get<1>(it->first);
        if (std::find(named.begin(), named.end(), object) == named.end()) {
            ++it;
            continue;
        }
        // Controls of the shell may still be unwinding their bindings in this
        // turn of the event loop: the theme goes with the next one.
        it->second->parent()->deleteLater();
        it = themes_.erase(it);
    }
}

void QkThemeCache::Register() {
    std::call_once(g_registerOnce, [] {
        qmlRegisterSingletonType<QkThemeCache>(
            "QkQml", 1, 0, "QkThemes", [](QQmlEngine* engine, QJSEngine*) -> QObject* { return ForEngine(engine); });
    });
}

} // namespace UI_Common
