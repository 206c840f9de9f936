// The surface format numbers of the operating-system layer's resource
// descriptions, by platform format.
#include "core/Image.h"

namespace Platform {

namespace {

// Both ends are inclusive, so a single format appears as its own first and last.
struct Range {
    uint16_t first;
    uint16_t last;
    uint16_t surface;
};

constexpr Range kRanges[] = {
    {1, 2, 37},   {3, 5, 2},      {6, 7, 11},     {8, 9, 8},      {10, 11, 10},   {14, 23, 1},    {24, 31, 7},
    {32, 38, 26}, {157, 157, 26}, {40, 40, 24},   {41, 41, 22},   {42, 42, 25},   {44, 44, 25},   {46, 46, 25},
    {50, 55, 5},  {57, 57, 5},    {56, 56, 6},    {58, 63, 15},   {64, 64, 16},   {65, 70, 31},   {71, 71, 32},
    {72, 73, 13}, {74, 74, 14},   {75, 76, 29},   {77, 77, 30},   {78, 79, 47},   {80, 80, 48},   {81, 82, 34},
    {83, 83, 35}, {86, 86, 43},   {87, 88, 49},   {89, 90, 50},   {91, 92, 51},   {93, 94, 52},   {95, 96, 53},
    {97, 98, 54}, {99, 100, 55},  {153, 154, 39}, {158, 159, 39}, {155, 156, 40}, {160, 161, 40},
};

} // namespace

// The ranges are searched first and the remaining blocks computed; a format that neither covers,
// such as 39, gives 0.
uint32_t FormatToSurfaceFormat(uint32_t format) {
    for (const Range& r : kRanges) {
        if (format >= r.first && format <= r.last) {
            return r.surface;
        }
    }
    if (format >= 101 && format <= 110) {
        const FormatInfo* info = GetFormatInfo(format);
        // A format without information gives 79, as does one whose elements are not 64 bits.
        return info != nullptr && info->bitsPerElement == 64 ? 78 : 79;
    }
    // Block-compressed pairs 111-138, each with its single companion 139-152.
    if (format >= 111 && format <= 138) {
        // Integer division gives both formats of a pair one number: 113 and 114 give 65, and 137
        // and 138 give 77.
        return 64 + (format - 111) / 2;
    }
    if (format >= 139 && format <= 152) {
        // The companions cover the same numbers one by one, from 139 giving 64 to 152 giving 77.
        return 64 + (format - 139);
    }
    return 0;
}

} // namespace Platform
