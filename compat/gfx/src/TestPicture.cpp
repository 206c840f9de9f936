/*
 * Draws a frame number into a picture as black and white cells and reads it back from a luma
 * plane. Both sides share BandHeight and the cell count, so a change to the layout on one side
 * must be made on the other. The highest bit is the leftmost cell.
 */
#include "gfx/TestPicture.h"

namespace gfx {
namespace {

// The band takes the top quarter; each cell is sampled at its centre.
int BandHeight(int height) { return height / 4; }

} // namespace

void DrawTestPicture(uint32_t frameNumber, int width, int height, std::vector<uint8_t>& bgra) {
    if (width <= 0 || height <= 0) {
        bgra.clear();
        return;
    }
    bgra.resize(size_t(width) * size_t(height) * 4);
    const int band = BandHeight(height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bgra.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            uint8_t value;
            if (y < band) {
                // Multiplying before dividing spreads any remainder over the cells; 64 bits keep
                // the product from overflowing.
                const int cell = int(int64_t(x) * kTestPictureBits / width);
                const bool one = (frameNumber >> (kTestPictureBits - 1 - cell)) & 1u;
                value = one ? 255 : 0;
            } else {
                // A ramp that stays clear of both cell values, so a misplaced
                // sample cannot pass for a cell.
                value = uint8_t(64 + int64_t(x) * 128 / width);
            }
            row[x * 4 + 0] = value;
            row[x * 4 + 1] = value;
            row[x * 4 + 2] = value;
            row[x * 4 + 3] = 255;
        }
    }
}

int64_t ReadTestPictureNumber(const uint8_t* luma, int pitch, int planeWidth, int planeHeight,
                              const PictureRect& where) {
    // At the least height, 8, the band is two rows and the sample lies on the second; each cell
    // needs at least one column.
    if (!luma || where.width < kTestPictureBits || where.height < 8 || where.left < 0 || where.top < 0 ||
        where.left + where.width > planeWidth || where.top + where.height > planeHeight || pitch < planeWidth)
        return -1;
    const int y = where.top + BandHeight(where.height) / 2;
    int64_t number = 0;
    for (int cell = 0; cell < kTestPictureBits; ++cell) {
        // The centre of cell c lies (2c + 1) / (2 * bits) of the way across, far from edges that
        // scaling may have blurred.
        const int x = where.left + int((int64_t(2 * cell + 1) * where.width) / (2 * kTestPictureBits));
        number = (number << 1) | (luma[size_t(y) * size_t(pitch) + size_t(x)] > 128 ? 1 : 0);
    }
    return number;
}

} // namespace gfx
