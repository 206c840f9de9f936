/*
 * Formats the camera size from the model's preset and custom dimensions.
 */
#include "DvrGlobalSettingsModel.h"

#include "DvrOverlaySize.h"

namespace UI_Dvr {

QString DvrGlobalSettingsModel::CameraRectText() const {
    return OverlaySizeText(cameraSize_, cameraCustomWidth_, cameraCustomHeight_);
}

} // namespace UI_Dvr
