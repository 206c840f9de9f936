#pragma once
// The surface address library as the platform's image layouts see it,
// registered by the newest hardware layer: it lays out the newest chips'
// images in swizzle modes and the older chips' (graphics levels 1-4) with
// the tiled back ends.
namespace Ardo4 {

void RegisterSurfaceAddrLibrary();

} // namespace Ardo4
