/*
 * Looks up how a format's pixels map to layout elements and converts sizes between the two units.
 * GetElementInfo yields the bits, mode and expansion factors that the two conversions take as
 * arguments. The mode picks the direction: mode 4 splits a pixel into several elements, while the
 * other modes with a factor above 1 pack several pixels into one. The conversions write through
 * the caller's pointers and keep no state.
 */
#include "ElementLib.h"

namespace SurfaceAddr {
inline namespace Lib {
namespace {

struct FormatRow {
    uint16_t first;
    uint16_t last;
    uint8_t bits;
    uint8_t mode;
    uint8_t expandX;
    uint8_t expandY;
};

constexpr FormatRow kFormats[] = {
    {1, 3, 8, 3, 1, 1},        {5, 12, 16, 3, 1, 1},     {13, 27, 32, 3, 1, 1},     {41, 43, 32, 3, 1, 1},
    {28, 32, 64, 3, 1, 1},     {62, 62, 64, 3, 1, 1},    {34, 35, 128, 3, 1, 1},    {37, 37, 1, 5, 8, 1},
    {38, 38, 1, 6, 8, 1},      {39, 39, 16, 7, 1, 1},    {40, 40, 16, 8, 1, 1},     {44, 44, 24, 4, 3, 1},
    {45, 46, 48, 4, 3, 1},     {47, 48, 96, 4, 3, 1},    {49, 49, 64, 9, 4, 4},     {50, 50, 128, 10, 4, 4},
    {51, 51, 128, 11, 4, 4},   {52, 52, 64, 12, 4, 4},   {53, 55, 128, 13, 4, 4},   {64, 64, 128, 16, 4, 4},
    {65, 65, 128, 16, 5, 4},   {66, 66, 128, 16, 5, 5},  {67, 67, 128, 16, 6, 5},   {68, 68, 128, 16, 6, 6},
    {69, 69, 128, 16, 8, 5},   {70, 70, 128, 16, 8, 6},  {71, 71, 128, 16, 8, 8},   {72, 72, 128, 16, 10, 5},
    {73, 73, 128, 16, 10, 6},  {74, 74, 128, 16, 10, 8}, {75, 75, 128, 16, 10, 10}, {76, 76, 128, 16, 12, 10},
    {77, 77, 128, 16, 12, 12}, {78, 78, 64, 14, 4, 4},   {79, 79, 128, 15, 4, 4},
};

// Avoids the sum value + by - 1, which could wrap: 10 by 4 is 2 + 1 = 3. The divisor must not be
// 0.
uint32_t DivRoundUp(uint32_t value, uint32_t by) { return value / by + (value % by != 0 ? 1 : 0); }

// A compressed block's size is fixed by its mode in both directions.
bool BlockBits(uint32_t elementMode, uint32_t* bitsPerElement) {
    switch (elementMode) {
    case 9:
    case 12:
    case 14: *bitsPerElement = 64; return true;
    case 10:
    case 11:
    case 13:
    case 15:
    case 16: *bitsPerElement = 128; return true;
    // Other modes keep the caller's size, so both conversions can use this as their default case
    // and ignore the result.
    default: return false;
    }
}

} // namespace

uint32_t GetElementInfo(FormatCode format, uint32_t* elementMode, uint32_t* expandX, uint32_t* expandY) {
    // Stands for a code that is in no row, such as 4: 0 bits, mode 3 and no expansion.
    FormatRow found{0, 0, 0, 3, 1, 1};
    for (const FormatRow& row : kFormats) {
        if (format >= row.first && format <= row.last) {
            found = row;
            break;
        }
    }
    if (elementMode != nullptr) {
        *elementMode = found.mode;
    }
    if (expandX != nullptr) {
        *expandX = found.expandX;
    }
    if (expandY != nullptr) {
        *expandY = found.expandY;
    }
    return found.bits;
}

void ElementLib::ToElementUnits(uint32_t elementMode, uint32_t expandX, uint32_t expandY, uint32_t* bitsPerElement,
                                uint32_t* pitch, uint32_t* width, uint32_t* height) const {
    if (bitsPerElement != nullptr) {
        switch (elementMode) {
        case 4:
            // A zero expansion comes only from a caller's own numbers; leave
            // the size alone rather than divide by it.
            if (expandX != 0 && expandY != 0) {
                *bitsPerElement = *bitsPerElement / expandX / expandY;
            }
            break;
        case 5:
        // One-bit pixels: 1 bit times 8 x 1 makes an 8-bit element.
        case 6: *bitsPerElement *= expandX * expandY; break;
        default: BlockBits(elementMode, bitsPerElement); break;
        }
    }
    // One null size pointer skips all three sizes. With both factors below 2 nothing is converted,
    // and a width or height of 0 stays 0.
    if (pitch == nullptr || width == nullptr || height == nullptr || (expandX < 2 && expandY < 2)) {
        return;
    }
    // A 96-bit pixel with expansion 3 x 1 became 32 bits above, so a width of 100 becomes 300
    // elements.
    if (elementMode == 4) {
        *pitch *= expandX;
        *width *= expandX;
        *height *= expandY;
        return;
    }
    // A zero factor counts as 1 to keep the divisions defined. In 4 x 4 blocks, 10 x 5 pixels
    // become 3 x 2 elements.
    const uint32_t ex = expandX == 0 ? 1 : expandX;
    const uint32_t ey = expandY == 0 ? 1 : expandY;
    *pitch = DivRoundUp(*pitch, ex);
    *width = DivRoundUp(*width, ex);
    *height = DivRoundUp(*height, ey);
    if (*width == 0) {
        *width = 1;
    }
    if (*height == 0) {
        *height = 1;
    }
}

void ElementLib::ToPixelUnits(uint32_t elementMode, uint32_t expandX, uint32_t expandY, uint32_t* bitsPerElement,
                              uint32_t* width, uint32_t* height) const {
    if (bitsPerElement != nullptr) {
        switch (elementMode) {
        case 4: *bitsPerElement *= expandX * expandY; break;
        case 5:
        case 6:
            if (expandX != 0 && expandY != 0) {
                *bitsPerElement = *bitsPerElement / expandX / expandY;
            }
            break;
        default: BlockBits(elementMode, bitsPerElement); break;
        }
    }
    if (width == nullptr || height == nullptr) {
        return;
    }
    // Packed sizes come back as whole blocks: 10 pixels became 3 elements of 4 and return as 12,
    // not 10.
    if (expandX > 1 || expandY > 1) {
        if (elementMode == 4) {
            *width /= expandX == 0 ? 1 : expandX;
            *height /= expandY == 0 ? 1 : expandY;
        } else {
            *width *= expandX;
            *height *= expandY;
        }
    }
    // Unlike in ToElementUnits, this runs even when no factor exceeds 1.
    if (*width == 0) {
        *width = 1;
    }
    if (*height == 0) {
        *height = 1;
    }
}

} // namespace Lib
} // namespace SurfaceAddr
