#pragma once
// The generated desktop: a grey ramp under a band of cells that spell the
// frame number in binary, white for 1 and black for 0, most significant bit
// on the left. The cells are wide enough to survive scaling and
// letterboxing, so a frame's number can be read back from the luma plane of
// its NV12 conversion.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx {

constexpr int kTestPictureBits = 24;

// Fills width x height BGRA pixels (4 bytes each, rows packed).
void DrawTestPicture(uint32_t frameNumber, int width, int height, std::vector<uint8_t>& bgra);

// Where the picture lies inside a luma plane.
struct PictureRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Reads the frame number back from 8-bit luma samples (limited or full
// range; a cell counts as 1 above the mid grey). Answers -1 when the
// rectangle does not fit the plane.
int64_t ReadTestPictureNumber(const uint8_t* luma, int pitch, int planeWidth, int planeHeight,
                              const PictureRect& where);

} // namespace gfx
