#pragma once
// The records of the blit manager's clears and resolves.
#include "core/ClearRecords.h"
#include "core/Formats.h"
#include "core/ResolveRegion.h"
#include "gfxip/ImageRegionSplitting.h"

#include <cstdint>

namespace GfxIp {

using ClearColor = ::Platform::ClearColor;
using ClearBox = ::Platform::ClearBox;
using ClearRect = ::Platform::ClearRect;

namespace ClearFlag {
// Bracket metadata and dispatch clears with barriers.
inline constexpr uint32_t Barriers = 1u << 0;
} // namespace ClearFlag

using BoundColorTarget = ::Platform::BoundColorTarget;
using BoundClearRegion = ::Platform::BoundClearRegion;

namespace BoundDepthStencilClear {
inline constexpr uint32_t Depth = 1u << 0;
inline constexpr uint32_t Stencil = 1u << 1;
} // namespace BoundDepthStencilClear

using ResolveMode = ::Platform::ResolveMode;
using ::Platform::ResolveAverage;
using ::Platform::ResolveMaximum;
using ::Platform::ResolveMinimum;

namespace ResolveFlag {
inline constexpr uint32_t Plain = 1u << 2; // the plain resolve pipelines
inline constexpr uint32_t Fmask = 1u << 3; // the fragment-mask pipelines with a view of the mask
} // namespace ResolveFlag

using ResolveRegion = ::Platform::ResolveRegion;

} // namespace GfxIp
