#include "DvrRegionCaptureModel.h"

#include <cstdint>
#include <utility>

#include "ComponentId.h"
#include "Logger.h"
#include "RegionWindowList.h"
#include "RegistryUtils.h"

namespace UI_Dvr {

namespace {

constexpr int kComponent = Core::dvr_ui_component;

bool WriteRegionCaptureHandle(int handle) {
    return Utilities::WriteRegistryInt(u"SOFTWARE\\Qvx\\DVR", u"RegionCaptureHandle", handle);
}

} // namespace

DvrRegionCaptureModel::DvrRegionCaptureModel(QObject* parent, RegionWindowList* windows,
                                             DvrRegionModel::HandleWriter writer)
    : BaseUiModel(parent), windows_(windows), writer_(writer ? std::move(writer) : WriteRegionCaptureHandle) {}

void DvrRegionCaptureModel::setCaptureRegions(const QList<QObject*>& regions) {
    if (captureRegions_ == regions) return;
    captureRegions_ = regions;
    emit captureRegionsChanged();
}

void DvrRegionCaptureModel::populateRegionCapture() {
    // QML may still hold the old rows until the event loop runs.
    for (QObject* region : std::as_const(captureRegions_)) region->deleteLater();
    captureRegions_.clear();
    if (windows_) {
        windows_->Refresh();
        for (const RegionWindowRecord& record : windows_->Records()) {
            auto* region = new DvrRegionModel(this, [this](int handle) { return StoreHandle(handle); });
            region->setHWnd(static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record.window))));
            region->setButtonText(record.title);
            region->setExeFullPath(record.executablePath);
            captureRegions_.append(region);
        }
    }
    emit captureRegionsChanged();
}

bool DvrRegionCaptureModel::AllowsCommand(const QString& word) const {
    return handleStored_ || !word.startsWith(QLatin1String("region_capture_"));
}

bool DvrRegionCaptureModel::StoreHandle(int handle) {
    handleStored_ = writer_(handle);
    if (!handleStored_) {
        Core::Logger::LogError(kComponent, L"RegionCaptureHandle %d could not be stored; no region capture starts.",
                               handle);
        emit regionHandleFailed(handle);
    }
    return handleStored_;
}

} // namespace UI_Dvr
