/*
 * Forwards QML's calls to the skin resources and the shell services and keeps no values itself;
 * both objects are held by reference and must outlive the model.
 */
#include "BrandingModel.h"

#include "BrandingResources.h"
#include "ShellServices.h"

namespace Branding {

BrandingModel::BrandingModel(Core::BrandingResources& resources, UI_Common::ShellServices& services, QObject* parent)
    : QObject(parent), m_resources(resources), m_services(services) {}

QString BrandingModel::GetColor(QString color_, QString defColor_) { return m_resources.GetColor(color_, defColor_); }

bool BrandingModel::GetCenterIconSupport() { return m_services.IsCenterLogoIcon(); }

} // namespace Branding
