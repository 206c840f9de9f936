#include "DvrRegionModel.h"

#include <utility>

namespace UI_Dvr {

DvrRegionModel::DvrRegionModel(QObject* parent, HandleWriter writer)
    : BaseUiModel(parent), writer_(std::move(writer)) {}

void DvrRegionModel::setHWnd(int value) {
    if (hWnd_ == value) return;
    hWnd_ = value;
    emit metaChanged();
}

void DvrRegionModel::setButtonText(const QString& value) {
    if (buttonText_ == value) return;
    buttonText_ = value;
    emit metaChanged();
}

void DvrRegionModel::setExeFullPath(const QString& value) {
    if (exeFullPath_ == value) return;
    exeFullPath_ = value;
    emit metaChanged();
}

bool DvrRegionModel::setRegKey() { return writer_ && writer_(hWnd_); }

} // namespace UI_Dvr
