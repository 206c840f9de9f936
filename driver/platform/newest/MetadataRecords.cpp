/*
 * Gives each small record of an image's metadata a place behind the running size, then builds the
 * command packets that update those records on the GPU. Placement has to come first: the writers
 * add its offsets, and for the colour states its slice count, to the image address. They do not
 * check that a record was placed or that the range fits it, so both are up to the caller. Each
 * writer returns the new end of the stream, which lets calls be chained.
 */
#include "newest/MetadataRecords.h"

#include "newest/MetaSurface.h"
#include "newest/PacketBuilder.h"

#include <algorithm>
#include <bit>

namespace Ardo4 {

namespace {

// Aligns the running size, places a record there and counts it in the
// memory layout.
uint64_t PlaceRecord(uint64_t bytes, uint64_t alignment, uint64_t* runningSize, MetadataMemoryLayout* layout) {
    const uint64_t offset = AlignOffset(*runningSize, alignment);
    *runningSize = offset + bytes;
    // Zero stands for none yet, so the first record placed fixes the start. This needs a running
    // size above 0 on entry.
    if (layout->headerOffset == 0) {
        layout->headerOffset = offset;
    }
    layout->alignment = std::max(layout->alignment, alignment);
    return offset;
}

// The caller has to follow the header with exactly this many dwords, or the packet's stated length
// is wrong.
uint32_t* WriteHeader(uint64_t address, uint32_t dwords, bool predicate, uint32_t* out) {
    return out + PacketBuilder::BuildMemoryWriteHeader(address, dwords, 1, 5, 1, predicate ? 1 : 0, out);
}

} // namespace

void PlaceMetadataRecords(const MetadataRecordsRequest& request, uint64_t* runningSize, MetadataMemoryLayout* layout,
                          MetadataRecords* records) {
    *records = {};
    // The per-mip arrays of the request and the records end at this limit.
    const uint32_t mips = std::min(request.mipLevels, MetadataMipLimit);
    if (request.clearValues) {
        records->clearValueStride = 8;
        records->clearValueOffset = PlaceRecord(8ull * mips, 4, runningSize, layout);
    }
    if (request.zRange) {
        records->zRangeStride = 4;
        records->zRangeOffset = PlaceRecord(4ull * mips, 4, runningSize, layout);
    }
    if (request.dccState) {
        records->dccStateSlices = request.dccStateSlices;
        // Sixteen bytes a slice and mip: 6 slices and 3 mips take 288 bytes.
        records->dccStateSize = uint64_t{request.dccStateSlices} * mips * 16;
        records->dccStateOffset = PlaceRecord(records->dccStateSize, 16, runningSize, layout);
    }
    if (request.fastClearEliminate) {
        records->fastClearMetaSize = 16ull * mips;
        records->fastClearMetaOffset = PlaceRecord(records->fastClearMetaSize, 16, runningSize, layout);
    }
    // Taken before the lookup tables are placed, so the header size leaves them out.
    layout->headerSize = *runningSize - layout->headerOffset;
    if (request.lookupTables) {
        // Smallest level first: one entry a slice per 8 x 8 pixels.
        for (uint32_t i = mips; i-- > 0;) {
            // Partial tiles round up: 20 x 9 pixels give 3 * 2 = 6 entries, 24 bytes a slice. The
            // 64-bit factor keeps the product from wrapping.
            const uint64_t tiles = uint64_t{(request.mipWidth[i] + 7) / 8} * ((request.mipHeight[i] + 7) / 8);
            records->lookupTableSize[i] = tiles * request.arraySize * 4;
            records->lookupTableOffset[i] = PlaceRecord(records->lookupTableSize[i], 4, runningSize, layout);
        }
    }
}

uint32_t* WriteDccStateRecords(const MetadataRecords& records, uint64_t imageAddress, const MetadataRange& range,
                               bool flag, uint32_t maxRecords, bool predicate, uint32_t* out) {
    const uint32_t record[4] = {flag ? 1u : 0u, 0, 0, 0};
    // With 0 the inner loop would never advance.
    maxRecords = std::max(maxRecords, 1u);
    for (uint32_t mip = range.firstMip; mip < range.firstMip + range.mipCount; ++mip) {
        for (uint32_t done = 0; done < range.sliceCount;) {
            // Ten slices at 4 a packet go out as 4, 4 and 2.
            const uint32_t n = std::min(range.sliceCount - done, maxRecords);
            const uint64_t slice = uint64_t{range.firstSlice} + done;
            // A mip's slices lie side by side: with 6 slices a mip, slice 3 of mip 2 is record 15,
            // 240 bytes in.
            const uint64_t at =
                imageAddress + records.dccStateOffset + (slice + uint64_t{mip} * records.dccStateSlices) * 16;
            out = WriteHeader(at, 4 * n, predicate, out);
            for (uint32_t k = 0; k < n; ++k, out += 4) {
                std::copy(record, record + 4, out);
            }
            done += n;
        }
    }
    return out;
}

uint32_t* WriteFastClearMetaRecords(const MetadataRecords& records, uint64_t imageAddress, const MetadataRange& range,
                                    uint32_t value, bool predicate, uint32_t* out) {
    const uint32_t record[4] = {value, 0, 0, 0};
    // The records of consecutive mips are adjacent, so one packet of four dwords a mip covers the
    // range.
    out = WriteHeader(imageAddress + records.fastClearMetaOffset + uint64_t{range.firstMip} * 16, 4 * range.mipCount,
                      predicate, out);
    for (uint32_t k = 0; k < range.mipCount; ++k, out += 4) {
        std::copy(record, record + 4, out);
    }
    return out;
}

uint32_t* WriteZRangeWords(const MetadataRecords& records, uint64_t imageAddress, const MetadataRange& range,
                           float depth, bool predicate, uint32_t* out) {
    out =
        WriteHeader(imageAddress + records.zRangeOffset + uint64_t{range.firstMip} * 4, range.mipCount, predicate, out);
    // A depth of -0.0 compares equal to 0.0 and gives all ones as well.
    std::fill(out, out + range.mipCount, depth == 0.0f ? 0xFFFFFFFFu : 0u);
    return out + range.mipCount;
}

uint32_t* WriteClearValues(const MetadataRecords& records, uint64_t imageAddress, const MetadataRange& range,
                           uint32_t aspects, float depth, uint32_t stencil, bool predicate, uint32_t* out) {
    const uint64_t base = imageAddress + records.clearValueOffset;
    const uint32_t pair[2] = {stencil, std::bit_cast<uint32_t>(depth)};
    if ((aspects & 3u) == 3u) {
        return out + PacketBuilder::BuildMemoryWrite(base + uint64_t{range.firstMip} * 8, 2, range.mipCount, 1, pair,
                                                     predicate ? 1 : 0, out);
    }
    // Depth is the second dword of a pair. The other aspect's dwords lie between those to be
    // written and must survive, so each mip needs its own packet: the depth of mip 2 goes to base
    // + 20.
    const uint32_t which = (aspects & 1u) != 0 ? 1 : 0;
    for (uint32_t mip = range.firstMip; mip < range.firstMip + range.mipCount; ++mip) {
        out = WriteHeader(base + uint64_t{mip} * 8 + which * 4, 1, predicate, out);
        *out++ = pair[which];
    }
    return out;
}

} // namespace Ardo4
