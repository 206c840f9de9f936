#include "PopupModel.h"

#include "ComponentId.h"

namespace UI_Popup {

PopupModel::PopupModel(Services services, QObject* parent) : BaseUiModel(parent), services_(std::move(services)) {}

int PopupModel::uiMode() const { return services_.shellUIMode ? services_.shellUIMode(Core::popup_ui_component) : 1; }

void PopupModel::setWidth(int value) {
    if (m_width == value) return;
    m_width = value;
    emit widthChanged();
}

void PopupModel::setHeight(int value) {
    if (m_height == value) return;
    m_height = value;
    emit heightChanged();
}

void PopupModel::setIsWorkstation(bool value) {
    if (m_isWorkstation == value) return;
    m_isWorkstation = value;
    emit isWorkstationChanged(value);
}

void PopupModel::goHome() {
    if (services_.postShowRequest) services_.postShowRequest(Core::popup_ui_component, 0);
}

} // namespace UI_Popup
