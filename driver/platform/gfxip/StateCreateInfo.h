#pragma once
// Create records of the state objects: the device's own (the blit manager's)
// and the API's are one set of records.
#include "core/StateObject.h"

namespace GfxIp {

using ::Platform::CompareAlways;
using ::Platform::StencilFace;
using ::Platform::StencilOp;
using ::Platform::StencilOpKeep;
using ::Platform::StencilOpReplace;
using ColorBlendStateCreateInfo = ::Platform::ColorBlendStateCreateInfo;
using DepthStencilStateCreateInfo = ::Platform::DepthStencilStateCreateInfo;
using MsaaStateCreateInfo = ::Platform::MsaaStateCreateInfo;

} // namespace GfxIp
