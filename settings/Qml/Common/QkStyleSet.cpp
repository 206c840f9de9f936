/*
 * Picks the theme a control shows from the four objects its document names and the window's uiId.
 * Setters only record an object and mark the look-up stale; the first getter call fetches both
 * themes from the engine's QkThemeCache, and from then on a changed object is resolved at once and
 * the bindings are told. A uiId change after a read merely switches between the two themes already
 * held.
 */
#include "QkStyleSet.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>

#include <mutex>

namespace UI_Common {

namespace {

std::once_flag g_registerOnce;

// The in-game popup window's uiId.
constexpr int kInGamePopup = 32;

// The names the document's bindings look up, in the order of the sources.
constexpr const char* kNameList[] = {"shell", "launcherWindow", "appConfig", "branding"};

} // namespace

QkStyleSet::QkStyleSet(QObject* parent) : QObject(parent) {}

void QkStyleSet::SetName(int index, QObject* object) {
    // The bit is set before the equality test, so handing over null counts as an answer: after
    // setShellSource(nullptr) GuessUnassigned leaves slot 0 null.
    assigned_ |= 1 << index;
    if (names_[index] == object) return;
    names_[index] = object;
    stale_ = true;
    emit sourcesChanged();
    if (read_) Refresh();
}

void QkStyleSet::setWindowSource(QObject* object) {
    // A guess may have put this window here already; it is then watched, and only the bit is
    // missing.
    if (names_[1] == object) {
        assigned_ |= 2;
        return;
    }
    if (QObject* previous = names_[1]) disconnect(previous, nullptr, this, nullptr);
    WatchWindow(object);
    SetName(1, object);
}

void QkStyleSet::WatchWindow(QObject* window) {
    if (!window) return;
    const QMetaObject* type = window->metaObject();
    const int index = type->indexOfProperty("uiId");
    if (index < 0) return;
    const QMetaMethod notify = type->property(index).notifySignal();
    static const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("WindowUiIdChanged()"));
    // Before completion several look-ups may guess the same window; the unique connection keeps
    // its slot from running more than once per change.
    if (notify.isValid()) connect(window, notify, this, slot, Qt::UniqueConnection);
}

void QkStyleSet::WindowUiIdChanged() {
    if (!read_) {
        stale_ = true;
        return;
    }
    const bool before = popup_;
    QObject* window = names_[1];
    popup_ = window && window->property("uiId").toInt() == kInGamePopup;
    if (popup_ != before) emit styleChanged();
}

void QkStyleSet::Resolve() {
    if (!stale_) return;
    stale_ = false;
    if (!complete_) GuessUnassigned();
    QkThemeCache::Names objects{};
    for (int i = 0; i < QkThemeCache::kNames; ++i) objects[i] = names_[i];
    QQmlEngine* engine = qmlEngine(this);
    // An object made outside QML has no engine, and both themes stay null.
    QkThemeCache* cache = engine ? QkThemeCache::ForEngine(engine) : nullptr;
    v1_ = cache ? cache->Theme(1, objects) : nullptr;
    v3_ = cache ? cache->Theme(3, objects) : nullptr;
    QObject* window = objects[1];
    popup_ = window && window->property("uiId").toInt() == kInGamePopup;
}

void QkStyleSet::GuessUnassigned() {
    constexpr int kAll = (1 << QkThemeCache::kNames) - 1;
    if (assigned_ == kAll) return;
    QQmlContext* context = qmlContext(this);
    if (!context) return;
    static const QString names[] = {QString::fromLatin1(kNameList[0]), QString::fromLatin1(kNameList[1]),
                                    QString::fromLatin1(kNameList[2]), QString::fromLatin1(kNameList[3])};
    for (int i = 0; i < QkThemeCache::kNames; ++i) {
        if (!(assigned_ & (1 << i))) names_[i] = context->contextProperty(names[i]).value<QObject*>();
    }
    // What the window's binding will hand over: no uiId change goes unseen.
    if (!(assigned_ & 2)) WatchWindow(names_[1]);
}

// Compares the pointers around the look-up: with the popup theme in use, a change of v1_ alone
// emits themesChanged but not styleChanged.
void QkStyleSet::Refresh() {
    QObject* v1 = v1_;
    QObject* v3 = v3_;
    QObject* before = popup_ ? v3_ : v1_;
    Resolve();
    if (v1 != v1_ || v3 != v3_) emit themesChanged();
    if (before != (popup_ ? v3_ : v1_)) emit styleChanged();
}

QObject* QkStyleSet::stylev1() {
    read_ = true;
    Resolve();
    return v1_;
}

QObject* QkStyleSet::stylev3() {
    read_ = true;
    Resolve();
    return v3_;
}

QObject* QkStyleSet::style() {
    read_ = true;
    Resolve();
    return popup_ ? v3_ : v1_;
}

// With both themes null the comparison holds as well; the extra test keeps the name at Style1.
QString QkStyleSet::styleName() { return style() == v3_ && v3_ ? QStringLiteral("Style3") : QStringLiteral("Style1"); }

void QkStyleSet::componentComplete() {
    // From here on a changed object is looked up at once: a binding may
    // already hold the themes of the objects before.
    complete_ = true;
    read_ = true;
    Refresh();
}

void QkStyleSet::Register() {
    std::call_once(g_registerOnce, [] { qmlRegisterType<QkStyleSet>("QkQml", 1, 0, "QkStyleSet"); });
}

} // namespace UI_Common
