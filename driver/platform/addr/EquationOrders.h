#pragma once
// Element orders inside the 256-byte thin unit and the 1 KiB thick unit, by
// element log2: the address equations and the metadata equations both start
// from them.
#include <cstdint>

namespace SurfaceAddr {
inline namespace Lib {

// Element orders inside the 256-byte unit, by element log2.
inline constexpr const char* kOrder256[3][5] = {
    {"x0x1x2x3y0y1y2y3", "x0x1x2y0y1y2x3", "x0x1y0y1y2x2", "x0y0y1x1x2", "y0y1x0x1"},
    {"x0x1x2y1y0y2x3y3", "x0x1x2y0y1y2x3", "x0x1y0x2y1y2", "x0y0x1x2y1", "x0y0x1y1"},
    {"y0y1y2x1x0x2x3y3", "y0y1y2x0x1x2x3", "y0y1x0y2x1x2", "y0x0y1x1x2", nullptr},
};
// The first ten address bits of the 1 KiB thick unit.
inline constexpr const char* kOrder1K[2][5] = {
    {"x0y0x1y1z0z1x2z2y2x3", "x0y0x1y1z0z1z2y2x2", "x0y0x1z0y1z1y2x2", "x0y0z0x1z1y1x2", "x0y0z0z1y1x1"},
    {"x0x1x2x3y0y1z0z1z2y2", "x0x1x2y0y1z0z1z2y2", "x0x1y0y1z0z1y2x2", "x0y0y1z0z1x1x2", "y0y1z0z1x0x1"},
};
inline constexpr uint32_t kUnit256[5][2] = {{16, 16}, {16, 8}, {8, 8}, {8, 4}, {4, 4}};
inline constexpr uint32_t kUnit1K[5][3] = {{16, 8, 8}, {8, 8, 8}, {8, 8, 4}, {8, 4, 4}, {4, 4, 4}};

} // namespace Lib
} // namespace SurfaceAddr
