#include "StandInApplicationUI.h"

namespace Core {

StandInApplicationUI::StandInApplicationUI(int applicationId, std::vector<int> shellIds, const char* title)
    : applicationId_(applicationId), shellIds_(std::move(shellIds)), title_(QString::fromUtf8(title)) {}

StandInApplicationUI::~StandInApplicationUI() = default;

void StandInApplicationUI::GetPrerequisiteRuntimes(std::vector<int>* runtimeIds) {
    if (runtimeIds) runtimeIds->clear();
}

// Its pages are not built: model creation fails, so no page is created.
int StandInApplicationUI::ConnectModel(QQmlContext*, int) { return -1; }

QString StandInApplicationUI::GetQmlUrl(int) { return QStringLiteral("qrc:/Qml/Placeholder/%1.qml").arg(title_); }

void StandInApplicationUI::GetShellIds(std::vector<int>* shellIds) {
    if (shellIds) *shellIds = shellIds_;
}

} // namespace Core
