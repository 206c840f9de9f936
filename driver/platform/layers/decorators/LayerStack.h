#pragma once
// The platform a client gets: the platform proper with the GPU profiler's
// platform layer over it and the debug overlay's over that, all in one block
// of the client's memory. A layer whose setting is off forwards everything.
#include "core/Platform.h"

#include <cstddef>

namespace Platform {

// Size of the one block that holds the platform chain; 0 when no platform of
// the asked kind is available.
size_t GetPlatformSize(const PlatformCreateInfo& createInfo);

Result CreatePlatform(const PlatformCreateInfo* createInfo, void* placement, IPlatform** platform);

} // namespace Platform
