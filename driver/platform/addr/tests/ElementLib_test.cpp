// Element formats and the conversions between pixel and element units.
#include "TestAllocator.h"

#include "addr/ElementLib.h"

#include <gtest/gtest.h>

namespace {

using namespace SurfaceAddr;

// Each row gives a format with the bits GetElementInfo must return and the mode and expansion it
// must store. Rows with 0 bits still expect mode 3 and a 1 x 1 expansion, so the outputs are
// written for those formats as well.
TEST(ElementFormats, TableRows) {
    struct Case {
        uint32_t format, bits, mode, ex, ey;
    };
    const Case cases[] = {
        {1, 8, 3, 1, 1},       {3, 8, 3, 1, 1},     {4, 0, 3, 1, 1},     {5, 16, 3, 1, 1},    {12, 16, 3, 1, 1},
        {13, 32, 3, 1, 1},     {27, 32, 3, 1, 1},   {41, 32, 3, 1, 1},   {28, 64, 3, 1, 1},   {62, 64, 3, 1, 1},
        {33, 0, 3, 1, 1},      {34, 128, 3, 1, 1},  {36, 0, 3, 1, 1},    {37, 1, 5, 8, 1},    {38, 1, 6, 8, 1},
        {39, 16, 7, 1, 1},     {40, 16, 8, 1, 1},   {44, 24, 4, 3, 1},   {46, 48, 4, 3, 1},   {47, 96, 4, 3, 1},
        {49, 64, 9, 4, 4},     {50, 128, 10, 4, 4}, {52, 64, 12, 4, 4},  {55, 128, 13, 4, 4}, {56, 0, 3, 1, 1},
        {61, 0, 3, 1, 1},      {63, 0, 3, 1, 1},    {64, 128, 16, 4, 4}, {67, 128, 16, 6, 5}, {72, 128, 16, 10, 5},
        {77, 128, 16, 12, 12}, {78, 64, 14, 4, 4},  {79, 128, 15, 4, 4}, {80, 0, 3, 1, 1},    {0, 0, 3, 1, 1},
    };
    for (const Case& c : cases) {
        // No row expects 0 in these three, so an output left unwritten fails its check.
        uint32_t mode = 0, ex = 0, ey = 0;
        EXPECT_EQ(GetElementInfo(c.format, &mode, &ex, &ey), c.bits) << c.format;
        EXPECT_EQ(mode, c.mode) << c.format;
        EXPECT_EQ(ex, c.ex) << c.format;
        EXPECT_EQ(ey, c.ey) << c.format;
    }
    // The outputs are optional: with all three null, the bits still come back.
    EXPECT_EQ(GetElementInfo(49, nullptr, nullptr, nullptr), 64u);
}

// The elem values are what ToElementUnits must produce, and the back values what ToPixelUnits
// makes of those. They need not equal the input: 10 x 7 pixels become 3 x 2 blocks, which cover 12
// x 8 pixels.
struct Conversion {
    uint32_t format, width, height;
    uint32_t elemBits, elemWidth, elemHeight;
    uint32_t backBits, backWidth, backHeight;
};

TEST(ElementFormats, ToElementUnitsAndBack) {
    Testing::LibraryFixture library;
    const ElementLib& elements = *library->Elements();
    const Conversion cases[] = {
        {49, 10, 7, 64, 3, 2, 64, 12, 8}, // blocks round up
        {44, 100, 1, 8, 300, 1, 24, 100, 1}, // three elements per pixel
        {37, 17, 1, 8, 3, 1, 1, 24, 1}, // eight pixels per element
        {13, 33, 9, 32, 33, 9, 32, 33, 9}, // plain
        {71, 1, 1, 128, 1, 1, 128, 8, 8}, // a block never rounds to 0
    };
    for (const Conversion& c : cases) {
        uint32_t mode = 0, ex = 0, ey = 0;
        // Format 44 has 24 bits and an expansion of 3, so 100 pixels become 300 elements of 8
        // bits. Format 37 goes the other way: 17 one-bit pixels fill 3 elements of 8 bits.
        uint32_t bits = GetElementInfo(c.format, &mode, &ex, &ey);
        uint32_t pitch = c.width, width = c.width, height = c.height;
        elements.ToElementUnits(mode, ex, ey, &bits, &pitch, &width, &height);
        EXPECT_EQ(bits, c.elemBits) << c.format;
        EXPECT_EQ(width, c.elemWidth) << c.format;
        EXPECT_EQ(height, c.elemHeight) << c.format;
        // The conversion back works on the values the first call left in place, so it starts from
        // element units.
        elements.ToPixelUnits(mode, ex, ey, &bits, &width, &height);
        EXPECT_EQ(bits, c.backBits) << c.format;
        EXPECT_EQ(width, c.backWidth) << c.format;
        EXPECT_EQ(height, c.backHeight) << c.format;
    }
}

TEST(ElementFormats, UnitExpansionChangesOnlyTheBitsOfSpecialModes) {
    Testing::LibraryFixture library;
    const ElementLib& elements = *library->Elements();
    uint32_t bits = 32, pitch = 7, width = 7, height = 5;
    elements.ToElementUnits(9, 1, 1, &bits, &pitch, &width, &height);
    EXPECT_EQ(bits, 64u);
    EXPECT_EQ(pitch, 7u);
    EXPECT_EQ(width, 7u);
    EXPECT_EQ(height, 5u);
    // The call above overwrote bits with 64, so it is set again before mode 3 is tried.
    bits = 32;
    elements.ToElementUnits(3, 1, 1, &bits, &pitch, &width, &height);
    EXPECT_EQ(bits, 32u);
    // A null pointer stops the conversion after the bits.
    bits = 1;
    // A full conversion would turn the width of 7 into 1 element; here only the bits change, from
    // 1 to 8.
    elements.ToElementUnits(5, 8, 1, &bits, nullptr, &width, &height);
    EXPECT_EQ(bits, 8u);
    EXPECT_EQ(width, 7u);
}

} // namespace
