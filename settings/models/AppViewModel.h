#pragma once
// The application tiles of one shell (launcher 12, in-game popup 32), in the
// fixed order of the feature pages. The list is built on its first read and
// again on request; QML reads it on the UI thread.
#include <QList>
#include <QObject>

#include <functional>
#include <vector>

namespace Foundations {
class IApplication;
}

namespace UI_Common {

class AppViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> appList READ appList NOTIFY AppListChanged)
    Q_PROPERTY(int appCount READ appCount NOTIFY AppCountChanged)

public:
    // The applications a shell offers; rebuild asks for a fresh list rather
    // than the kept one. By default the lifecycle's list.
    using ApplicationSource = std::function<std::vector<Foundations::IApplication*>(int shellId, bool rebuild)>;

    explicit AppViewModel(int shellId, ApplicationSource source = {});

    QList<QObject*> appList();
    int appCount();
    int shellId() const { return shellId_; }

    Q_INVOKABLE void UpdateAppList();

    // The order of the known application ids; an unknown id goes first.
    static int OrderOf(int applicationId);

signals:
    void AppListChanged();
    void AppCountChanged();

private:
    QList<QObject*> BuildList(bool rebuild, bool withSlimTile);

    int shellId_;
    ApplicationSource source_;
    bool built_ = false;
    QList<QObject*> items_;
};

} // namespace UI_Common
