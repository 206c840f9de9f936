// Viewports and scissors: set operations only keep the records; the writers
// that draw-time validation calls turn them into the context registers and
// stage the same values for the viewport-state table the shaders read.
#include "core/Pm4Packet.h"
#include "newest/Packets.h"
#include "newest/UniversalCmdBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace Ardo4 {

using Platform::Type3Header;

namespace {

constexpr uint32_t kRegGuardBand = 0xA2FA;
constexpr uint32_t kRegViewportTransform = 0xA10F;
constexpr uint32_t kRegDepthRange = 0xA0B4;
constexpr uint32_t kRegScissors = 0xA094;
// Where the GS stage's shaders find the viewport-state table.
constexpr uint32_t kRegViewportTableAddress = 0x2C88;
// Farthest coordinate, on either side of zero, that the guard band may reach; StageViewports
// derives its factors from it.
constexpr float kGuardBandEdge = 32768.0f;

// For near corners: -50 gives 0 and 20000 gives 16383. The result fits 14 bits, so two can share a
// word below bit 31.
uint32_t LowClamp(int64_t v) { return v < 1 ? 0 : static_cast<uint32_t>(std::min<int64_t>(v, 0x3FFF)); }
// For far corners, which are exclusive and so may reach 16384.
uint32_t HighClamp(int64_t v) { return v < 1 ? 0 : static_cast<uint32_t>(std::min<int64_t>(v, 0x4000)); }

// One run of context registers written as it is.
uint32_t* WriteContextRun(uint32_t first, uint32_t count, const uint32_t* values, uint32_t* space) {
    // The header counts the offset dword along with the values: four registers give a count of 5
    // and six dwords in all. The caller must have reserved that space.
    space[0] = Type3Header(OpSetContextReg, count + 1);
    space[1] = first - ::Platform::ContextRegBase;
    std::memcpy(space + 2, values, uint64_t{count} * 4);
    return space + 2 + count;
}

} // namespace

void UniversalCmdBuffer::CmdSetViewports(const ::Platform::ViewportParams& params) {
    // The hardware has sixteen viewports; more would be read past the record.
    if (params.count > ::Platform::MaxViewports) {
        SetRecordingError(::Platform::ErrorInvalidValue);
        return;
    }
    viewports_ = params;
    // Scissors are cut to the viewports in BuildScissorRects, so new viewports make both dirty, in
    // the registers and in the table.
    stateDirty_ |= 0x30;
    ceTablesDirty_ |= 3;
}

void UniversalCmdBuffer::CmdSetScissorRects(const ::Platform::ScissorRectParams& params) {
    if (params.count > ::Platform::MaxViewports) {
        SetRecordingError(::Platform::ErrorInvalidValue);
        return;
    }
    // Viewports do not depend on scissors, so only the scissor bits are set.
    scissors_ = params;
    stateDirty_ |= 0x20;
    ceTablesDirty_ |= 2;
}

// Fills two words per rectangle and returns the number of words, not rectangles. Each scissor is
// cut to the viewport of the same index.
uint32_t UniversalCmdBuffer::BuildScissorRects(uint32_t* out) const {
    const bool perPrimitive = (validatedState_ & 1u) != 0;
    const uint32_t n = perPrimitive ? scissors_.count : 1;
    // Scissors beyond the last viewport are written uncut.
    const uint32_t m = std::min(n, viewports_.count);
    for (uint32_t i = 0; i < n; ++i) {
        int64_t left = 0;
        int64_t top = 0;
        int64_t right = 1;
        int64_t bottom = 1;
        // In mode 3 the defaults above stay, so each scissor lets through a single pixel and its
        // second word is 0x00010001.
        if ((cachedSettings_ & CachedFillModeMask) != 3) {
            // Corners in 64 bits: a rectangle at the end of the range does
            // not wrap around to a small one.
            const auto& s = scissors_.scissors[i];
            left = s.x;
            top = s.y;
            right = int64_t{s.x} + s.width;
            bottom = int64_t{s.y} + s.height;
            if (i < m) {
                const auto& v = viewports_.viewports[i];
                // Fractions are cut toward zero: a viewport at 100.5 with width 800 limits the
                // scissor to 100 through 900.
                const auto corner = [](float f) { return static_cast<int64_t>(std::trunc(f)); };
                // Taking the smaller of both ends as the left edge, and the larger as the right,
                // also handles a negative width. If viewport and scissor do not meet, left ends up
                // past right and no pixel is covered.
                left = std::max(left, corner(std::min(v.originX, v.originX + v.width)));
                top = std::max(top, corner(std::min(v.originY, v.originY + v.height)));
                right = std::min(right, corner(std::max(v.originX, v.originX + v.width)));
                bottom = std::min(bottom, corner(std::max(v.originY, v.originY + v.height)));
            }
        }
        out[2 * i] = 0x80000000u | LowClamp(left) | LowClamp(top) << 16;
        out[2 * i + 1] = HighClamp(right) | HighClamp(bottom) << 16;
    }
    return 2 * n;
}

// Computes the viewport registers into the caller's arrays and the matching table entries into
// viewportTable_, so registers and shaders see the same numbers. Both viewport writers start here.
void UniversalCmdBuffer::StageViewports(uint32_t* guardBand, uint32_t* transforms, uint32_t* depthRanges,
                                        uint32_t* count) {
    const ::Platform::ViewportParams& vp = viewports_;
    const uint32_t n = (validatedState_ & 1u) != 0 ? vp.count : 1;
    // The guard band is shared by all viewports: it starts at the caller's limit, and each
    // viewport can only lower it.
    float horizontal = vp.tail[2];
    float vertical = vp.tail[3];
    for (uint32_t i = 0; i < n; ++i) {
        const auto& v = vp.viewports[i];
        const float xScale = v.width * 0.5f;
        const float halfHeight = v.height * 0.5f;
        // Scale and offset for x, y and z in turn. A 1920 by 1080 viewport at the origin with
        // depth 0 to 1 gives 960, 960, 540, 540, 1, 0; flip turns the third into -540.
        const float values[6] = {xScale,
                                 v.originX + xScale,
                                 (v.flip != 0 ? -1.0f : 1.0f) * halfHeight,
                                 v.originY + halfHeight,
                                 v.maxDepth - v.minDepth,
                                 v.minDepth};
        const float left = std::min(v.originX, v.originX + v.width);
        const float right = std::max(v.originX, v.originX + v.width);
        const float top = std::min(v.originY, v.originY + v.height);
        const float bottom = std::max(v.originY, v.originY + v.height);
        // How many half-widths fit between the centre and the nearer edge. For x from 0 to 1920
        // the smaller margin is 30848, and (30848 + 960) / 960 is about 33.1.
        horizontal =
            std::min(horizontal,
                     (std::min(left + kGuardBandEdge, kGuardBandEdge - right) + std::fabs(xScale)) / std::fabs(xScale));
        vertical =
            std::min(vertical, (std::min(top + kGuardBandEdge, kGuardBandEdge - bottom) + std::fabs(halfHeight)) /
                                   std::fabs(halfHeight));
        for (uint32_t k = 0; k < 6; ++k) {
            transforms[6 * i + k] = std::bit_cast<uint32_t>(values[k]);
            viewportTable_.transforms[6 * i + k] = values[k];
        }
        // The range registers need the bounds sorted, while the transform keeps the direction:
        // depth from 1 to 0 has scale -1 and offset 1, but range 0 to 1.
        depthRanges[2 * i] = std::bit_cast<uint32_t>(std::min(v.minDepth, v.maxDepth));
        depthRanges[2 * i + 1] = std::bit_cast<uint32_t>(std::max(v.minDepth, v.maxDepth));
    }
    viewportTable_.header[8] = std::bit_cast<uint32_t>(horizontal);
    viewportTable_.header[9] = std::bit_cast<uint32_t>(vertical);
    viewportTable_.header[10] = std::bit_cast<uint32_t>(vp.tail[0]);
    viewportTable_.header[11] = std::bit_cast<uint32_t>(vp.tail[1]);
    // The registers want vertical before horizontal, each followed by its tail value; the table
    // header above has another order.
    guardBand[0] = std::bit_cast<uint32_t>(vertical);
    guardBand[1] = std::bit_cast<uint32_t>(vp.tail[1]);
    guardBand[2] = std::bit_cast<uint32_t>(horizontal);
    guardBand[3] = std::bit_cast<uint32_t>(vp.tail[0]);
    *count = n;
}

// Writes the registers unconditionally. CmdSetViewports has limited the count, so the arrays are
// large enough.
uint32_t* UniversalCmdBuffer::WriteViewports(uint32_t* space) {
    uint32_t guardBand[4];
    uint32_t transforms[6 * ::Platform::MaxViewports];
    uint32_t depthRanges[2 * ::Platform::MaxViewports];
    uint32_t n = 0;
    StageViewports(guardBand, transforms, depthRanges, &n);
    space = WriteContextRun(kRegGuardBand, 4, guardBand, space);
    space = WriteContextRun(kRegViewportTransform, 6 * n, transforms, space);
    return WriteContextRun(kRegDepthRange, 2 * n, depthRanges, space);
}

// Same values as WriteViewports, but sent through the stream's filtering writer.
uint32_t* UniversalCmdBuffer::WriteViewportsFiltered(uint32_t* space) {
    uint32_t guardBand[4];
    uint32_t transforms[6 * ::Platform::MaxViewports];
    uint32_t depthRanges[2 * ::Platform::MaxViewports];
    uint32_t n = 0;
    StageViewports(guardBand, transforms, depthRanges, &n);
    space = deCmdStream_.WriteSetContextRegs(kRegGuardBand, kRegGuardBand + 3, guardBand, space);
    // The range end is inclusive: two viewports cover offsets 0 to 11.
    space =
        deCmdStream_.WriteSetContextRegs(kRegViewportTransform, kRegViewportTransform + 6 * n - 1, transforms, space);
    return deCmdStream_.WriteSetContextRegs(kRegDepthRange, kRegDepthRange + 2 * n - 1, depthRanges, space);
}

uint32_t* UniversalCmdBuffer::WriteScissors(uint32_t* space) {
    uint32_t words[2 * ::Platform::MaxViewports];
    const uint32_t m = BuildScissorRects(words);
    // Copies only the words just built; later table entries keep what they held.
    std::memcpy(viewportTable_.scissors, words, uint64_t{m} * 4);
    return WriteContextRun(kRegScissors, m, words, space);
}

// Differs from WriteScissors only in the filtering writer; the table copy is made either way.
uint32_t* UniversalCmdBuffer::WriteScissorsFiltered(uint32_t* space) {
    uint32_t words[2 * ::Platform::MaxViewports];
    const uint32_t m = BuildScissorRects(words);
    std::memcpy(viewportTable_.scissors, words, uint64_t{m} * 4);
    return deCmdStream_.WriteSetContextRegs(kRegScissors, kRegScissors + m - 1, words, space);
}

// The table's parts in dwords: header, transforms, scissors, the input
// assembly constants; 144 dwords in all.
uint32_t* UniversalCmdBuffer::UploadViewportStateTable(uint32_t* de) {
    constexpr uint32_t HeaderDwords = 13;
    // Sixteen viewports of six dwords take 96, so scissors start at 109; sixteen scissors of two
    // take 32, so constants start at 141. The asserts tie these offsets to the struct.
    constexpr uint32_t TransformsAt = 13;
    constexpr uint32_t ScissorsAt = 109;
    constexpr uint32_t ConstantsAt = 141;
    constexpr uint32_t TableDwords = 144;
    static_assert(sizeof(ViewportStateTable::transforms) == 4 * (ScissorsAt - TransformsAt));
    static_assert(sizeof(ViewportStateTable::scissors) == 4 * (ConstantsAt - ScissorsAt));
    CeRamTable& table = ceTables_.ViewportState();
    const bool pipelineDirty = (pipelineDirty_ & PipelineDirtyGraphics) != 0;
    // Without the table (its setting is off) the shaders read no such table.
    if (table.size == 0 || (ceTablesDirty_ == 0 && !pipelineDirty)) {
        return de;
    }
    uint32_t* ce = ceCmdStream_.ReserveCommands();
    const uint32_t dirty = ceTablesDirty_;
    if ((dirty & 4) != 0) {
        ce = CeTables::WriteCeRamEntries(&table, ConstantsAt, 3, drawShadows_.iaConstants, table.size, ce);
    }
    if ((dirty & 1) != 0) {
        ce = CeTables::WriteCeRamEntries(&table, TransformsAt, ScissorsAt - TransformsAt,
                                         reinterpret_cast<const uint32_t*>(viewportTable_.transforms), table.size, ce);
    }
    if ((dirty & 2) != 0) {
        ce = CeTables::WriteCeRamEntries(&table, ScissorsAt, ConstantsAt - ScissorsAt, viewportTable_.scissors,
                                         table.size, ce);
    }
    // Scissor changes alone skip the header, as the scissor writers never touch it; a new pipeline
    // always rewrites it.
    if (pipelineDirty || (dirty & (1 | 4 | 8)) != 0) {
        ce = CeTables::WriteCeRamEntries(&table, 0, HeaderDwords, viewportTable_.header, table.size, ce);
    }
    // Set before the upload; whether the address moved is read only after it.
    table.address |= CeRamTable::ContentsChanged;
    ce = ceTables_.UploadTable(&table, &ceTables_.ViewportRing(), TableDwords, ce);
    ceCmdStream_.CommitCommands(ce);
    ceTablesDirty_ = 0;
    if ((table.address & CeRamTable::AddressChanged) != 0) {
        // A nested command buffer does not write the address itself, yet the flag is cleared all
        // the same.
        if (!nested_) {
            // The register holds the address in units of 256 bytes, so the table must be aligned
            // to that: 0x12345600 is written as 0x123456.
            const uint32_t values[2] = {static_cast<uint32_t>(table.GpuAddress() >> 8), 0};
            de = deCmdStream_.WriteSetShRegs(kRegViewportTableAddress, kRegViewportTableAddress + 1, 0, values, de);
        }
        table.address &= ~CeRamTable::AddressChanged;
    }
    return de;
}

} // namespace Ardo4
