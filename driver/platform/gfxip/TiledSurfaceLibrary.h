#pragma once
// The surface address library's tiled back ends as the platform's image
// layouts see them: the library of the older generations' chips (graphics
// levels 1-4), made from the words their kernel driver reports.
#include "core/SurfaceAddr.h"

namespace Ardo1 {

// A library for graphics levels 1-4; *library stays null for other levels.
int CreateTiledSurfaceLibrary(const SurfaceAddr::CreateInput& input, SurfaceAddr::Library** library);

} // namespace Ardo1
