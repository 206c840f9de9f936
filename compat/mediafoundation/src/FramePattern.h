#pragma once
// The pictures the simulated cameras send: a pink field crossed by a white
// vertical bar an eighth of the frame wide that steps 8 pixels to the right
// each frame, in each format a camera can offer.
#include <cstdint>
#include <string>
#include <vector>

#include "mediafoundation/mfapi.h"

namespace mediafoundation {

// The format code (a subtype's first 32 bits) of a four-character name
// ("RGB32", "RGB24", "AYUV", "YUY2", "UYVY", "NV12", "MJPG"), or 0.
DWORD FormatCode(const std::u16string& name);

// Bytes per row of a top-down image, 0 for a format without rows.
int64_t RowBytes(DWORD format, DWORD width);

// The whole frame number `frame` of a camera, rows from the top.
std::vector<BYTE> DrawFrame(DWORD format, DWORD width, DWORD height, uint64_t frame);

// Where the bar of frame `frame` starts.
DWORD BarLeft(DWORD width, uint64_t frame);

} // namespace mediafoundation
