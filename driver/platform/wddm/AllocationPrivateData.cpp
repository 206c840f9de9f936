/*
 * Builds the private data that describes allocations and finds it again when a resource is opened.
 * A data block has a fixed part with a descriptor, zero or more records and a tail;
 * PrivateDataSize gives the length to provide, then WriteAllocationPrivateData fills it.
 * WriteResourcePrivateData and WriteAllocationPrivateHeader write smaller checksummed blocks that
 * say which GPU the data belongs to, and FindAllocationPrivateData reads the same offsets back. No
 * state is kept between calls.
 */
#include "wddm/AllocationPrivateData.h"

#include "core/Formats.h"
#include "wddm/AdapterInfo.h"

#include <cstring>

namespace Wddm {

namespace {

inline constexpr uint32_t DescriptorOffset = 8;
inline constexpr uint32_t RecordsOffset = 196;

template <typename T> T Get(const uint8_t* base, uint32_t offset) {
    T value;
    std::memcpy(&value, base + offset, sizeof(T));
    return value;
}

bool Bit(uint32_t word, uint32_t bit) { return (word >> bit) & 1u; }

bool HasSingleRecord(const AllocationPrivateDataDesc& d) {
    return (d.internalFlags & InternalFlag::Shareable) != 0 && (d.internalFlags & InternalFlag::SingleRecord) != 0;
}

// A set flag without a description counts as no typed buffer, so code behind this check may
// dereference the pointer.
bool HasTypedBuffer(const AllocationPrivateDataDesc& d) {
    return (d.internalFlags & InternalFlag::TypedBuffer) != 0 && d.typedBuffer != nullptr;
}

// Rows of the display-format table that are known here: a channel format,
// up to four channel mappings and their codes. A row with no mapping matches
// any mapping.
struct DisplayFormatRow {
    uint32_t format;
    uint32_t mappingCount;
    uint8_t mapping[4][4];
    uint32_t code[4];
};

using Platform::SwizzleOne;
using Platform::SwizzleW;
using Platform::SwizzleX;
using Platform::SwizzleY;
using Platform::SwizzleZ;

constexpr DisplayFormatRow DisplayFormats[] = {
    {1, 0, {}, {402}},
    {5, 0, {}, {52}},
    {32,
     4,
     {{SwizzleX, SwizzleY, SwizzleZ, SwizzleW},
      {SwizzleX, SwizzleY, SwizzleZ, SwizzleOne},
      {SwizzleZ, SwizzleY, SwizzleX, SwizzleW},
      {SwizzleZ, SwizzleY, SwizzleX, SwizzleOne}},
     {32, 33, 21, 22}},
};

// With perElement each record describes one element and k places it: an elementSize of 4096 puts
// record 2 at byte 8192. Otherwise the single record, with k = 0, covers all elementCount
// elements.
void WriteTypedBufferRecord(const AllocationPrivateDataDesc& d, uint8_t* r, uint32_t k) {
    const TypedBufferDesc& tb = *d.typedBuffer;
    const uint32_t countField = tb.perElement ? 1 : tb.elementCount;
    WriteAt<uint32_t>(r, 0, d.recordSize);
    WriteAt<uint32_t>(r, 8, d.newestGeneration ? 0 : 9);
    WriteAt<uint32_t>(r, 12, tb.perElement ? 2 : 3);
    WriteAt<uint32_t>(r, 16, DisplayFormatCode(tb.format, tb.swizzle));
    WriteAt<uint32_t>(r, 20, tb.width);
    WriteAt<uint32_t>(r, 24, tb.height);
    WriteAt<uint32_t>(r, 28, tb.stride);
    WriteAt<uint32_t>(r, 32, tb.stride == 0 ? 0 : tb.elementSize / tb.stride);
    WriteAt<uint32_t>(r, 36, countField);
    WriteAt<uint32_t>(r, 40, tb.elementSize);
    WriteAt<uint32_t>(r, 44, k * tb.elementSize);
    WriteAt<uint32_t>(r, 64, k * tb.elementSize);
    // The newest generation's record is written up to byte 124 and the older one's up to byte 88,
    // which is why recordSize has to pass a minimum before this runs.
    if (d.newestGeneration) {
        WriteAt<uint32_t>(r, 108, tb.width);
        WriteAt<uint32_t>(r, 112, tb.height);
        WriteAt<uint32_t>(r, 116, countField);
        WriteAt<uint32_t>(r, 120, tb.stride);
    } else {
        WriteAt<uint32_t>(r, 84, 0x80000000u | 254u);
    }
}

// Describes the whole allocation as one row of bytes: size is both width and stride, and the
// height is 1. The fields are 32 bits wide and take the low half of size.
void WriteSingleRecord(const AllocationPrivateDataDesc& d, uint8_t* r) {
    const uint32_t size = static_cast<uint32_t>(d.size);
    WriteAt<uint32_t>(r, 0, d.recordSize);
    WriteAt<uint32_t>(r, 12, 1);
    WriteAt<uint32_t>(r, 20, size);
    WriteAt<uint32_t>(r, 24, 1);
    WriteAt<uint32_t>(r, 28, size);
    WriteAt<uint32_t>(r, 32, 1);
    WriteAt<uint32_t>(r, 36, 1);
    WriteAt<uint32_t>(r, 40, size);
    if (d.newestGeneration) {
        WriteAt<uint32_t>(r, 8, 32);
        WriteAt<uint32_t>(r, 108, size);
        WriteAt<uint32_t>(r, 112, 1);
        WriteAt<uint32_t>(r, 116, 1);
        WriteAt<uint32_t>(r, 120, size);
    } else {
        WriteAt<uint32_t>(r, 8, 9);
        WriteAt<uint32_t>(r, 84, 0x80000000u | 254u);
    }
}

uint32_t CreationValueCode(uint32_t value) {
    switch (value) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    default: return 0;
    }
}

} // namespace

// A typed buffer takes precedence over the single record. Three elements give three records with
// perElement and one without. PrivateDataSize and the writer must agree on this count, so both
// take it from here.
uint32_t PrivateDataRecordCount(const AllocationPrivateDataDesc& d) {
    if (HasTypedBuffer(d)) {
        return d.typedBuffer->perElement ? d.typedBuffer->elementCount : 1;
    }
    return HasSingleRecord(d) ? 1 : 0;
}

uint32_t PrivateDataSize(const AllocationPrivateDataDesc& d) {
    return PrivateDataFixedSize + PrivateDataRecordCount(d) * d.recordSize + PrivateDataTailSize;
}

// Packs a class above the low four bits, which hold the offset. Classes do not rise with priority
// throughout: 2 maps to 2, 3 to 0 and 4 to 3, and values above 5 share class 0. Priority 4 with
// offset 2 gives 0x32.
uint32_t PriorityByte(uint32_t priority, uint32_t offset) {
    static constexpr uint32_t Classes[6] = {1, 1, 2, 0, 3, 4};
    const uint32_t cls = priority < 6 ? Classes[priority] : 0;
    return (cls << 4) | (offset & 0xF);
}

// Answers 0 for a format or mapping missing from the table. Format 32 with the mapping Z, Y, X, W
// gives 21.
uint32_t DisplayFormatCode(uint32_t format, const uint8_t swizzle[4]) {
    for (const auto& row : DisplayFormats) {
        if (row.format != format) {
            continue;
        }
        if (row.mappingCount == 0) {
            return row.code[0];
        }
        for (uint32_t m = 0; m < row.mappingCount; ++m) {
            if (std::memcmp(row.mapping[m], swizzle, 4) == 0) {
                return row.code[m];
            }
        }
        return 0;
    }
    return 0;
}

// Moves internal flag bits to their descriptor positions and adds a bit for each known heap among
// the first four. Must run before BuildSegmentPreferences, which reads bit 14 of the result.
uint32_t DescriptorFlagsF(const AllocationPrivateDataDesc& d) {
    const uint32_t i = d.internalFlags;
    uint32_t f = 0;
    for (uint32_t h = 0; h < d.heapCount && h < 4; ++h) {
        switch (d.heaps[h]) {
        case 0:
            f |= 1u << 0;
            if (Bit(i, 27)) {
                f |= 1u << 14;
            }
            break;
        case 1: f |= 1u << 1; break;
        case 2: f |= 1u << 2; break;
        case 3: f |= 1u << 3; break;
        default: break;
        }
    }
    f |= Bit(i, 11) << 8;
    f |= static_cast<uint32_t>(d.kmdOption) << 9;
    f |= Bit(i, 12) << 11;
    f |= static_cast<uint32_t>(!d.isVirtual) << 13;
    f |= Bit(i, 22) << 15;
    f |= Bit(i, 10) << 16;
    f |= Bit(i, 9) << 18;
    f |= Bit(i, 6) << 19;
    f |= Bit(i, 7) << 20;
    f |= Bit(i, 2) << 23;
    f |= static_cast<uint32_t>((d.svmCapable && Bit(i, 20)) || Bit(i, 0)) << 26;
    f |= Bit(i, 18) << 29;
    // The cast matters at bit 31: a bool would promote to int and shift into its sign bit.
    f |= static_cast<uint32_t>(Bit(i, 4) || Bit(i, 5)) << 31;
    return f;
}

// Lists heap numbers plus 1, because 0 marks an unused entry, and repeats the first entry when the
// second is of the other kind (1 and 2 against 3 and 4). Unless a flag rule below applies, heaps
// {0, 2} give 1, 1, 3, 0 and heaps {0, 1} give 1, 2, 0, 0. Only four entries fit, so heaps {0, 2,
// 1, 3} lose the last.
void BuildSegmentPreferences(const AllocationPrivateDataDesc& d, uint8_t prefs[4], uint32_t* flagsF) {
    const uint32_t i = d.internalFlags;
    uint8_t list[5] = {};
    uint32_t n = 0;
    for (uint32_t h = 0; h < d.heapCount && h < 4; ++h) {
        const uint32_t heap = d.heaps[h];
        if (heap > 3) {
            continue;
        }
        if (heap == 0 && Bit(i, 4) && Bit(i, 18) && !Bit(i, 27)) {
            continue;
        }
        list[n++] = static_cast<uint8_t>(heap + 1);
    }
    // Holds when bit 16 is set and bits 1, 6 and 7 are clear. The entry for heap 2 is then
    // appended and its flag set to match, so a list with only heap 0 becomes 1, 1, 3, 0.
    if ((i & 0x100C2u) == 0x10000u && (*flagsF & (1u << 14)) == 0 && n < 5) {
        list[n++] = 3;
        *flagsF |= 1u << 2;
    }
    std::memset(prefs, 0, 4);
    uint32_t out = 0;
    for (uint32_t k = 0; k < n && out < 4; ++k) {
        prefs[out++] = list[k];
        const bool otherKind = k == 0 && n > 1 && ((list[0] <= 2) != (list[1] <= 2));
        if (otherKind && out < 4) {
            prefs[out++] = list[0];
        }
    }
}

::Platform::Result WriteAllocationPrivateData(const AllocationPrivateDataDesc& d, uint32_t index, void* dest,
                                              uint32_t destSize) {
    const uint32_t records = PrivateDataRecordCount(d);
    const uint32_t minRecord = d.newestGeneration ? MinRecordSizeNewest : MinRecordSizeOlder;
    // Everything is checked before the first write, so a refused call leaves dest untouched.
    // recordSize matters only when there are records.
    if (dest == nullptr || destSize < PrivateDataSize(d) || (records != 0 && d.recordSize < minRecord) ||
        d.allocationCount == 0 || index >= d.allocationCount) {
        return ::Platform::ErrorInvalidValue;
    }
    auto* p = static_cast<uint8_t*>(dest);
    const uint32_t total = PrivateDataSize(d);
    const uint32_t tailOffset = total - PrivateDataTailSize;
    // Fields not written below rely on this zero fill; bytes of dest past total are left alone.
    std::memset(p, 0, total);

    uint64_t allocAddress = d.gpuVirtAddr;
    uint64_t allocSize = d.size;
    // Each allocation but the last covers a full split size S. With a size of 2.5 S and three
    // allocations, index 2 starts at 2 S and holds 0.5 S, so allocationCount has to match size.
    if (d.allocationCount > 1) {
        allocAddress = d.gpuVirtAddr + index * KernelAllocationSplitSize;
        allocSize =
            index + 1 == d.allocationCount ? d.size - index * KernelAllocationSplitSize : KernelAllocationSplitSize;
    }

    WriteAt<uint32_t>(p, 0, total);
    WriteAt<uint32_t>(p, 4, 1u | (records != 0 ? 0xCu : 0u));

    uint8_t* desc = p + DescriptorOffset;
    uint32_t flagsF = DescriptorFlagsF(d);
    uint8_t prefs[4];
    // This can still add bit 2 to flagsF, so the flags are stored only afterwards.
    BuildSegmentPreferences(d, prefs, &flagsF);
    const uint32_t i = d.internalFlags;
    const uint32_t flagsG = 0x5u | (PriorityByte(d.priority, d.priorityOffset) << 7);
    uint32_t flagsW = 1u << 8;
    flagsW |= static_cast<uint32_t>(d.perAllocationHeaders && Bit(i, 26)) << 0;
    flagsW |= Bit(i, 21) << 3;
    flagsW |= Bit(i, 19) << 4;
    flagsW |= Bit(i, 29) << 6;
    flagsW |= Bit(i, 20) << 7;
    flagsW |= Bit(i, 13) << 10;
    WriteAt<uint32_t>(desc, 0, 128);
    WriteAt<uint32_t>(desc, 8, flagsF);
    WriteAt<uint32_t>(desc, 12, static_cast<uint32_t>(allocSize));
    WriteAt<uint32_t>(desc, 16, static_cast<uint32_t>(d.alignment));
    WriteAt<uint32_t>(desc, 20, flagsG);
    std::memcpy(desc + 24, prefs, 4);
    desc[28] = prefs[0];
    WriteAt<uint16_t>(desc, 94, static_cast<uint16_t>(flagsW));
    WriteAt<uint64_t>(desc, 96, allocSize);
    WriteAt<uint64_t>(desc, 104, allocAddress);
    WriteAt<uint64_t>(desc, 112, allocSize);

    if (records != 0) {
        WriteAt<uint32_t>(p, 136, records);
        WriteAt<uint16_t>(p, 148, 1);
        WriteAt<uint32_t>(p, 152, 1);
        if (HasTypedBuffer(d)) {
            WriteAt<uint16_t>(p, 150, 0xFFFF);
            WriteAt<uint32_t>(p, 156, d.typedBuffer->perElement ? d.typedBuffer->elementCount : 1);
            for (uint32_t k = 0; k < records; ++k) {
                WriteTypedBufferRecord(d, p + RecordsOffset + k * d.recordSize, k);
            }
        } else {
            WriteAt<uint32_t>(p, 156, 1);
            WriteSingleRecord(d, p + RecordsOffset);
        }
    }
    WriteAt<uint32_t>(p, 176, tailOffset);
    // createValues {24, 3} with svmCapable give 0x18 + 0x100 + 0x1800 = 0x1918; the second value
    // counts only when the first is 24.
    if ((i & InternalFlag::CpuSharedBacking) != 0) {
        uint32_t word = d.createValues[0] & 0x7F;
        word |= static_cast<uint32_t>(d.svmCapable) << 8;
        if (d.createValues[0] == 24) {
            word |= (d.createValues[1] & 0xFF) << 11;
        }
        WriteAt<uint32_t>(p, 180, word);
    }

    uint8_t* tail = p + tailOffset;
    WriteAt<uint32_t>(tail, 0, PrivateDataTailSize);
    WriteAt<uint64_t>(tail, 8, allocAddress);
    WriteAt<uint64_t>(tail, 16, allocSize);
    WriteAt<uint32_t>(tail, 32, d.pageDirectoryHandle);
    WriteAt<uint32_t>(tail, 204, CreationValueCode(d.createValues[0]));
    return ::Platform::Success;
}

// Sums sixteen dwords including the checksum's own slot, which must therefore be 0 at that moment.
// The two writers below clear the block first and store the checksum last; a field changed later
// would invalidate it.
uint32_t PrivateDataChecksum(const void* block) {
    const auto* b = static_cast<const uint8_t*>(block);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        sum += Get<uint32_t>(b, i * 4) ^ i;
    }
    return sum;
}

void WriteResourcePrivateData(void* block, uint32_t gpuIndex, bool headers, uint32_t allocationBlockSize) {
    auto* b = static_cast<uint8_t*>(block);
    std::memset(b, 0, PrivateBlockSize);
    WriteAt<uint32_t>(b, 0, gpuIndex);
    // FindAllocationPrivateData tests this bit to learn whether each allocation's data sits behind
    // a header.
    WriteAt<uint32_t>(b, 8, headers ? 0x80u : 0u);
    WriteAt<uint32_t>(b, 60, allocationBlockSize);
    WriteAt<uint32_t>(b, 12, PrivateDataChecksum(b));
}

void WriteAllocationPrivateHeader(void* block, uint32_t gpuIndex, uint32_t dataSize) {
    auto* b = static_cast<uint8_t*>(block);
    std::memset(b, 0, PrivateBlockSize);
    WriteAt<uint32_t>(b, 16, gpuIndex);
    // The sizes take one dword per GPU in bytes 0 to 15; index 4 would overwrite the GPU index at
    // 16.
    if (gpuIndex < 4) {
        WriteAt<uint32_t>(b, gpuIndex * 4, dataSize);
    }
    WriteAt<uint32_t>(b, 60, 1);
    WriteAt<uint32_t>(b, 20, PrivateDataChecksum(b));
}

namespace {

// An allocation's own data, behind its header when its first dword is not
// the data's size.
const void* OwnData(const OpenedAllocation& a) {
    if (a.privateData == nullptr || a.privateDataSize < 4) {
        return nullptr;
    }
    const auto* p = static_cast<const uint8_t*>(a.privateData);
    // WriteAllocationPrivateData puts the data's total size first, so equality means there is no
    // header. 500 bytes behind GPU 0's header arrive as 500 + PrivateBlockSize while the first
    // dword says 500, so the header is skipped.
    if (Get<uint32_t>(p, 0) == a.privateDataSize) {
        return p;
    }
    return a.privateDataSize > PrivateBlockSize ? p + PrivateBlockSize : nullptr;
}

} // namespace

const void* FindAllocationPrivateData(const void* resourceData, uint32_t resourceDataSize,
                                      const OpenedAllocation* allocations, uint32_t count, uint32_t gpuIndex,
                                      uint32_t* index) {
    if (index != nullptr) {
        *index = 0;
    }
    if (allocations == nullptr || count == 0) {
        return nullptr;
    }
    // Without resource data there is no GPU index to compare, so the first allocation is taken
    // whatever gpuIndex is.
    if (resourceData == nullptr || resourceDataSize == 0) {
        return OwnData(allocations[0]);
    }
    if (resourceDataSize < PrivateBlockSize) {
        return nullptr;
    }
    // The block is taken from the end of the resource data, so other data may come before it.
    const auto* block = static_cast<const uint8_t*>(resourceData) + resourceDataSize - PrivateBlockSize;
    if ((block[8] & 0x80u) != 0) {
        for (uint32_t k = 0; k < count; ++k) {
            const OpenedAllocation& a = allocations[k];
            if (a.privateData == nullptr || a.privateDataSize <= PrivateBlockSize) {
                continue;
            }
            const auto* header = static_cast<const uint8_t*>(a.privateData);
            if (Get<uint32_t>(header, 16) == gpuIndex) {
                if (index != nullptr) {
                    *index = k;
                }
                return header + PrivateBlockSize;
            }
        }
        return nullptr;
    }
    // Without headers the resource block's own GPU index decides, and only the first allocation is
    // considered.
    return Get<uint32_t>(block, 0) == gpuIndex ? OwnData(allocations[0]) : nullptr;
}

} // namespace Wddm
