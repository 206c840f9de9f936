/*
 * Turns the chat size choice and custom dimensions into stored text.
 */
#include "DvrStreamingSettingsModel.h"

#include "DvrOverlaySize.h"

namespace UI_Dvr {

QString DvrStreamingSettingsModel::ChatRectText() const {
    return OverlaySizeText(chatSize_, chatCustomWidth_, chatCustomHeight_);
}

} // namespace UI_Dvr
