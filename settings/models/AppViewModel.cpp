#include "AppViewModel.h"

#include <algorithm>
#include <iterator>

#include "AppItemModel.h"
#include "ComponentId.h"
#include "IApplication.h"
#include "Lifecycle.h"
#include "RegistryConfig.h"
#include "ServiceLocator.h"

namespace UI_Common {

namespace {

constexpr int kTileOrder[] = {13, 14, 52, 66, 47, 15, 16, 17, 40, 74, 70, 73, 77, 65};

} // namespace

int AppViewModel::OrderOf(int applicationId) {
    auto it = std::find(std::begin(kTileOrder), std::end(kTileOrder), applicationId);
    return it == std::end(kTileOrder) ? -1 : static_cast<int>(it - std::begin(kTileOrder));
}

AppViewModel::AppViewModel(int shellId, ApplicationSource source) : shellId_(shellId), source_(std::move(source)) {
    if (!source_)
        source_ = [](int shell, bool rebuild) {
            return Core::ServiceLocator::GetLifecycle()->GetShellApplications(shell, rebuild);
        };
}

QList<QObject*> AppViewModel::appList() {
    if (!built_) {
        items_ = BuildList(false, true);
        built_ = true;
    }
    return items_;
}

int AppViewModel::appCount() { return appList().size(); }

void AppViewModel::UpdateAppList() {
    // The items replaced stay children of this model: QML may still hold them.
    items_ = BuildList(true, shellId_ == Core::launcher_ui_component);
    built_ = true;
    emit AppListChanged();
    emit AppCountChanged();
}

QList<QObject*> AppViewModel::BuildList(bool rebuild, bool withSlimTile) {
    std::vector<Foundations::IApplication*> applications = source_(shellId_, rebuild);
    std::stable_sort(applications.begin(), applications.end(),
                     [](Foundations::IApplication* a, Foundations::IApplication* b) {
                         return OrderOf(a->GetApplicationId()) < OrderOf(b->GetApplicationId());
                     });
    QList<QObject*> out;
    for (Foundations::IApplication* application : applications) {
        AppItemTexts texts{application->GetTitle(),        application->GetTitlePopup(), application->GetTitleShort(),
                           application->GetIconUrl(),      application->GetTileColor(),  application->GetDescription(),
                           application->GetApplicationId()};
        out.append(new AppItemModel(std::move(texts), shellId_, this));
    }
    Core::RegistryConfig* config = Core::ServiceLocator::GetRegistryConfig();
    int productType = config->GetProductType();
    if (withSlimTile && (productType == 2 || productType == 4) &&
        config->IsComponentAvailable(Core::zvv_slim_component)) {
        AppItemTexts slim;
        slim.title = QStringLiteral("CORVASK");
        slim.image = QStringLiteral("qrc:/img/advance-icon.png");
        slim.id = Core::zvv_slim_component;
        out.append(new AppItemModel(std::move(slim), shellId_, this));
    }
    return out;
}

} // namespace UI_Common
