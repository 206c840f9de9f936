#pragma once
// The small per-mip records an image with compression metadata keeps beside
// it in its own memory (clear values, z-range words, colour compression
// states, fast-clear-eliminate records, depth lookup tables), where they are
// placed, and the write-data packets command buffers update them with.
#include <cstdint>

namespace Ardo4 {

inline constexpr uint32_t MetadataMipLimit = 15;

// Which records the image wants, and the sizes they are counted by.
struct MetadataRecordsRequest {
    bool clearValues; // with colour compression or depth metadata
    bool zRange;
    bool dccState;
    bool fastClearEliminate;
    bool lookupTables;
    uint32_t mipLevels;
    uint32_t dccStateSlices; // depth of a 3-D image, else the array size
    uint32_t arraySize;
    uint32_t mipWidth[MetadataMipLimit];
    uint32_t mipHeight[MetadataMipLimit];
};

// Offsets from the image's start; an offset of 0 means the record is absent.
struct MetadataRecords {
    uint64_t clearValueOffset;
    uint64_t clearValueStride;
    uint64_t zRangeOffset;
    uint64_t zRangeStride;
    uint64_t dccStateOffset;
    uint64_t dccStateSize;
    uint64_t dccStateSlices;
    uint64_t fastClearMetaOffset;
    uint64_t fastClearMetaSize;
    uint64_t lookupTableOffset[MetadataMipLimit];
    uint64_t lookupTableSize[MetadataMipLimit];
};

// The image's memory layout as the metadata records grow it.
struct MetadataMemoryLayout {
    uint64_t headerOffset; // the first metadata record; 0 until one is placed
    uint64_t headerSize;
    uint64_t alignment;
};

// Places the requested records from the running size on, in their order.
void PlaceMetadataRecords(const MetadataRecordsRequest& request, uint64_t* runningSize, MetadataMemoryLayout* layout,
                          MetadataRecords* records);

// A range of mips and slices.
struct MetadataRange {
    uint32_t firstMip;
    uint32_t mipCount;
    uint32_t firstSlice;
    uint32_t sliceCount;
};

// The writers below write into out and answer the end of what they wrote;
// imageAddress is the GPU address of the image's start.

// One packet a mip and run of slices: each slice's colour compression
// state record set to {flag, 0, 0, 0}. A run holds at most maxRecords.
uint32_t* WriteDccStateRecords(const MetadataRecords& records, uint64_t imageAddress, const MetadataRange& range,
                               bool flag, uint32_t maxRecords, bool predicate, uint32_t* out);
// One packet of the range's mips' fast-clear-eliminate records {value, 0, 0, 0}.
uint32_t* WriteFastClearMetaRecords(const MetadataRecords& records, uint64_t imageAddress, const MetadataRange& range,
                                    uint32_t value, bool predicate, uint32_t* out);
// One packet of the range's z-range words: all ones after a clear to 0.0,
// else 0.
uint32_t* WriteZRangeWords(const MetadataRecords& records, uint64_t imageAddress, const MetadataRange& range,
                           float depth, bool predicate, uint32_t* out);
// The per-mip clear values {stencil, depth} of the aspects (bit 0 depth,
// bit 1 stencil): both in one packet for the range, one alone in a packet
// per mip.
uint32_t* WriteClearValues(const MetadataRecords& records, uint64_t imageAddress, const MetadataRange& range,
                           uint32_t aspects, float depth, uint32_t stencil, bool predicate, uint32_t* out);

} // namespace Ardo4
