#pragma once

#include <QObject>
#include <QString>

namespace Core {
class BrandingResources;
}
namespace UI_Common {
class ShellServices;
}

namespace Branding {

// Read access of QML ("branding") to the skin values and the centre-logo flag.
class BrandingModel : public QObject {
    Q_OBJECT
public:
    BrandingModel(Core::BrandingResources& resources, UI_Common::ShellServices& services, QObject* parent = nullptr);

    Q_INVOKABLE QString GetColor(QString color_, QString defColor_);
    Q_INVOKABLE bool GetCenterIconSupport();

private:
    Core::BrandingResources& m_resources;
    UI_Common::ShellServices& m_services;
};

} // namespace Branding
