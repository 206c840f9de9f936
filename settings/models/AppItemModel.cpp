#include "AppItemModel.h"

#include "CliTool.h"
#include "ComponentId.h"
#include "Lifecycle.h"

namespace UI_Common {

AppItemModel::AppItemModel(AppItemTexts texts, int shellId, QObject* parent)
    : QObject(parent), texts_(std::move(texts)), shellId_(shellId) {}

void AppItemModel::ShowApplication() {
    if (texts_.id == Core::zvv_slim_component) {
        UI_Launcher::StartCliTool(
            {QStringLiteral("start"), QStringLiteral("dashboard"), QStringLiteral("LeafName=Leaf_WorkstationConfig2")});
        return;
    }
    Core::Lifecycle::PostShowRequest(shellId_, texts_.id);
}

} // namespace UI_Common
