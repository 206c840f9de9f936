/*
 * Runs a shell known by an id and a QML address. Only a placeholder gets a context from
 * ConnectModel; showing and hiding then find the window through that context until UnloadModels
 * drops it.
 */
#include "StandInShellUI.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QWindow>

#include "QkQmlTypes.h"

namespace Core {

StandInShellUI::StandInShellUI(int shellId, const char* qmlUrl, bool placeholder)
    : shellId_(shellId), qmlUrl_(QString::fromUtf8(qmlUrl)), placeholder_(placeholder) {}

StandInShellUI::~StandInShellUI() = default;

void StandInShellUI::RegisterQmlTypes() {
    if (placeholder_) UI_Common::QkQmlTypes::RegisterShellTypes();
}

void StandInShellUI::GetPrerequisiteRuntimes(std::vector<int>* runtimeIds) {
    if (runtimeIds) runtimeIds->clear();
}

int StandInShellUI::ConnectModel(QQmlEngine* engine, QQmlContext** context) {
    // Cleared before the checks, so a caller that gets -1 also gets a null context.
    if (context) *context = nullptr;
    if (!placeholder_ || !engine || !context) return -1;
    // Owned by the engine, so an unload that skips the shell frees it too.
    context_ = new QQmlContext(engine->rootContext(), engine);
    context_->setContextProperty(QStringLiteral("shellId"), shellId_);
    *context = context_;
    return 0;
}

namespace {

// A property not yet set gives a null object, and the cast keeps it null, so showing or hiding too
// early does nothing.
QWindow* ShellWindow(QQmlContext* context) {
    return context
               ? qobject_cast<QWindow*>(context->contextProperty(QStringLiteral("launcherWindow")).value<QObject*>())
               : nullptr;
}

} // namespace

void StandInShellUI::OnShow() {
    if (QWindow* window = ShellWindow(context_)) {
        window->show();
        window->raise();
    }
}

void StandInShellUI::OnHide() {
    if (QWindow* window = ShellWindow(context_)) window->hide();
}

void StandInShellUI::UnloadModels() {
    // Deletion waits for the event loop, but the pointer is cleared at once, so a later OnShow
    // cannot reach the dying context.
    if (context_) context_->deleteLater();
    context_ = nullptr;
}

} // namespace Core
