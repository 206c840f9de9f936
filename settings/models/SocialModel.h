#pragma once
// The streaming-service page model the recording pages bind to
// ("dvrSocialModel"). The services' clients are not built yet, so it offers
// no network: sign-in and connection rows have nothing to show.
#include <QList>
#include <QObject>

#include <functional>

namespace UI_Social {

class SocialModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> networks READ networks CONSTANT)
    Q_PROPERTY(bool dvrInstalled READ dvrInstalled NOTIFY dvrInstalledChanged)

public:
    SocialModel(QObject* parent, std::function<bool()> installed) : QObject(parent), installed_(std::move(installed)) {}

    QList<QObject*> networks() const { return {}; }
    bool dvrInstalled() const { return installed_ && installed_(); }
    // Each network would read its stored token here; there are none.
    void RefreshConnections() { emit dvrInstalledChanged(); }

signals:
    void doClose();
    void dvrInstalledChanged();

private:
    std::function<bool()> installed_;
};

} // namespace UI_Social
