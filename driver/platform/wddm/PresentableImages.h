#pragma once
// The Windows device makes presentable images (Device::CreatePresentableImage)
// from the platform's record.
#include "core/PresentableImageTypes.h"

namespace Wddm {

namespace PresentableImageFlag = ::Platform::PresentableImageFlag;
using PresentableImageCreateInfo = ::Platform::PresentableImageCreateInfo;

} // namespace Wddm
