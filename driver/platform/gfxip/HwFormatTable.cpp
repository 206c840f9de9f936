#include "gfxip/HwFormatTable.h"

#include <array>

namespace Ardo4 {

namespace {

// Consecutive rows that share their data formats; the number columns run
// one value a row.
struct RowRun {
    uint32_t first;
    uint32_t count;
    uint32_t colorFormat;
    uint32_t imageDataFormat;
    uint32_t bufferDataFormat;
    uint32_t colorNumber[10];
    uint32_t imageNumber[10];
    uint32_t bufferNumber[10];
};

constexpr RowRun kRuns[] = {
    {0, 3, 0, 0, 0, {7, 0, 2}, {7, 0, 2}, {7, 0, 2}},
    {3, 3, 0, 57, 0, {0, 2, 0}, {0, 2, 0}, {0, 2, 0}},
    {6, 2, 19, 19, 0, {0, 2}, {0, 2}, {0, 2}},
    {8, 2, 16, 16, 0, {0, 2}, {0, 2}, {0, 2}},
    {10, 2, 17, 17, 0, {0, 2}, {0, 2}, {0, 2}},
    {12, 2, 18, 18, 0, {0, 2}, {0, 2}, {0, 2}},
    {14, 10, 1, 1, 1, {0, 1, 2, 3, 4, 5, 6, 0, 0, 4}, {0, 1, 2, 3, 4, 5, 9, 0, 0, 4}, {0, 1, 2, 3, 4, 5, 7, 0, 0, 4}},
    {24, 8, 3, 3, 3, {0, 1, 2, 3, 4, 5, 6, 0}, {0, 1, 2, 3, 4, 5, 9, 0}, {0, 1, 2, 3, 4, 5, 7, 0}},
    {32, 7, 10, 10, 10, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 9}, {0, 1, 2, 3, 4, 5, 7}},
    {39, 1, 0, 0, 0, {0}, {0}, {0}},
    {40, 1, 7, 7, 7, {7}, {7}, {7}},
    {41, 1, 6, 6, 6, {7}, {7}, {7}},
    {42, 7, 9, 9, 9, {0, 1, 2, 3, 4, 5, 0}, {0, 1, 2, 3, 4, 5, 0}, {0, 1, 2, 3, 4, 5, 0}},
    {49, 1, 0, 0, 0, {0}, {0}, {0}},
    {50, 8, 2, 2, 2, {0, 1, 2, 3, 4, 5, 7, 0}, {0, 1, 2, 3, 4, 5, 7, 0}, {0, 1, 2, 3, 4, 5, 7, 0}},
    {58, 7, 5, 5, 5, {0, 1, 2, 3, 4, 5, 7}, {0, 1, 2, 3, 4, 5, 7}, {0, 1, 2, 3, 4, 5, 7}},
    {65, 7, 12, 12, 12, {0, 1, 2, 3, 4, 5, 7}, {0, 1, 2, 3, 4, 5, 7}, {0, 1, 2, 3, 4, 5, 7}},
    {72, 3, 4, 4, 4, {4, 5, 7}, {4, 5, 7}, {4, 5, 7}},
    {75, 3, 11, 11, 11, {4, 5, 7}, {4, 5, 7}, {4, 5, 7}},
    {78, 3, 0, 13, 13, {4, 5, 7}, {4, 5, 7}, {4, 5, 7}},
    {81, 3, 14, 14, 14, {4, 5, 7}, {4, 5, 7}, {4, 5, 7}},
    {84, 2, 0, 0, 0, {7, 7}, {7, 7}, {7, 7}},
    {86, 1, 0, 34, 0, {7}, {7}, {7}},
    {87, 2, 0, 35, 0, {0, 6}, {0, 9}, {0, 7}},
    {89, 2, 0, 36, 0, {0, 6}, {0, 9}, {0, 7}},
    {91, 2, 0, 37, 0, {0, 6}, {0, 9}, {0, 7}},
    {93, 2, 0, 38, 0, {0, 1}, {0, 1}, {0, 1}},
    {95, 2, 0, 39, 0, {0, 1}, {0, 1}, {0, 1}},
    {97, 2, 0, 40, 0, {7, 7}, {0, 1}, {7, 7}},
    {99, 2, 0, 41, 0, {0, 6}, {0, 9}, {0, 7}},
    {101, 2, 0, 24, 0, {0, 6}, {0, 9}, {0, 7}},
    {103, 2, 0, 28, 0, {0, 6}, {0, 9}, {0, 7}},
    {105, 2, 0, 25, 0, {0, 6}, {0, 9}, {0, 7}},
    {107, 2, 0, 26, 0, {0, 1}, {0, 1}, {0, 1}},
    {109, 2, 0, 27, 0, {0, 1}, {0, 1}, {0, 1}},
    {153, 2, 0, 32, 0, {0, 2}, {0, 2}, {0, 2}},
    {155, 2, 0, 33, 0, {0, 2}, {0, 2}, {0, 2}},
};

struct DepthStencilCodes {
    uint32_t format;
    uint32_t depth;
    uint32_t stencil;
};
constexpr DepthStencilCodes kDepthStencil[] = {{18, 0, 1}, {50, 1, 0}, {74, 3, 0}, {84, 1, 1}, {85, 3, 1}};

std::array<HwFormatRow, HwFormatCount> BuildTable() {
    std::array<HwFormatRow, HwFormatCount> rows{};
    for (uint32_t v = 0; v < HwFormatCount; ++v) {
        // Rows no run names: the compressed block formats (data formats 46
        // and 48 alternating, then 47) and the rest, number type 7.
        HwFormatRow& r = rows[v];
        r = {v, 0, 7, 0, 7, 0, 7, 0, 0};
        if (v >= 111 && v <= 138) {
            r.imageDataFormat = (v & 1) != 0 ? 46 : 48;
            r.imageNumberFormat = (v & 1) != 0 ? (v - 111) / 2 : (v - 112) / 2;
        } else if (v >= 139 && v <= 152) {
            r.imageDataFormat = 47;
            r.imageNumberFormat = v - 139;
        }
    }
    for (const RowRun& run : kRuns) {
        for (uint32_t i = 0; i < run.count; ++i) {
            rows[run.first + i] = {run.first + i,
                                   run.colorFormat,
                                   run.colorNumber[i],
                                   run.imageDataFormat,
                                   run.imageNumber[i],
                                   run.bufferDataFormat,
                                   run.bufferNumber[i],
                                   0,
                                   0};
        }
    }
    for (const DepthStencilCodes& c : kDepthStencil) {
        rows[c.format].depthCode = c.depth;
        rows[c.format].stencilCode = c.stencil;
    }
    return rows;
}

const std::array<HwFormatRow, HwFormatCount> kTable = BuildTable();
constexpr HwFormatRow kNoFormat = {};

} // namespace

const HwFormatRow& HwFormatOf(uint32_t format) { return format < HwFormatCount ? kTable[format] : kNoFormat; }

} // namespace Ardo4
