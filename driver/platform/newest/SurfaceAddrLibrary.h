#pragma once
// The surface address library as the platform's image layouts see it,
// registered by the newest hardware layer: it lays out the newest chips'
// images; for other chips it makes no library, so their images stay
// without layouts until their generation's back end exists.
namespace Ardo4 {

void RegisterSurfaceAddrLibrary();

} // namespace Ardo4
