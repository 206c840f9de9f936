#pragma once
// The private data every kernel allocation carries for the kernel driver:
// a descriptor (size, alignment, address, segment preferences, priority),
// optional per-subresource records and a fixed tail; the 64-byte resource
// block and per-allocation headers of resources that several GPUs share;
// and the search for this device's block in the data of an opened resource.
#include "core/Result.h"

#include <cstdint>

namespace Wddm {

inline constexpr uint32_t PrivateDataFixedSize = 196;
inline constexpr uint32_t PrivateDataTailSize = 276;
inline constexpr uint32_t PrivateBlockSize = 64; // resource block and per-allocation header
inline constexpr uint64_t KernelAllocationSplitSize = 0x8000000;
// Typed-buffer and single records reach offset 124 (newest generation) or 88.
inline constexpr uint32_t MinRecordSizeNewest = 124;
inline constexpr uint32_t MinRecordSizeOlder = 88;

// Bits of the platform memory's internal flag word that the private data reads.
namespace InternalFlag {
inline constexpr uint32_t Pinned = 1u << 0;
inline constexpr uint32_t Primary = 1u << 1;
inline constexpr uint32_t SingleRecord = 1u << 3;
inline constexpr uint32_t Shareable = 1u << 5;
inline constexpr uint32_t CpuVisible = 1u << 18;
inline constexpr uint32_t CpuSharedBacking = 1u << 20;
inline constexpr uint32_t TypedBuffer = 1u << 25;
inline constexpr uint32_t PerAllocationHeader = 1u << 26;
inline constexpr uint32_t VideoHeapFirst = 1u << 27;
} // namespace InternalFlag

struct TypedBufferDesc {
    uint32_t format; // platform channel-format number
    uint8_t swizzle[4]; // channel mapping (platform swizzle codes)
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    uint32_t elementSize;
    uint32_t elementCount;
    bool perElement;
};

// What the writer needs to know of one platform memory.
struct AllocationPrivateDataDesc {
    uint64_t size;
    uint64_t alignment;
    uint64_t gpuVirtAddr;
    uint32_t allocationCount; // kernel allocations the memory is split into (at least 1)
    uint32_t heapCount;
    uint32_t heaps[4];
    uint32_t priority; // 0-5
    uint32_t priorityOffset; // 0-15
    uint32_t internalFlags;
    bool isVirtual;
    bool svmCapable;
    bool kmdOption; // the device's kernel-driver option byte is non-zero
    bool perAllocationHeaders; // the device option for per-allocation headers
    bool newestGeneration; // GFX level 5
    uint32_t createValues[2]; // the two values of the internal creation record
    uint32_t pageDirectoryHandle;
    uint32_t recordSize; // the device's subresource record size
    const TypedBufferDesc* typedBuffer;
};

// Subresource records that follow the fixed part for this memory.
uint32_t PrivateDataRecordCount(const AllocationPrivateDataDesc& desc);
// Bytes of one allocation's private data (descriptor part and tail).
uint32_t PrivateDataSize(const AllocationPrivateDataDesc& desc);

// Zero-fills dest and writes the private data of kernel allocation index.
// -9 when dest is too small or the record size cannot hold a record.
::Platform::Result WriteAllocationPrivateData(const AllocationPrivateDataDesc& desc, uint32_t index, void* dest,
                                              uint32_t destSize);

// The four segment preference bytes and the descriptor flag word (F).
void BuildSegmentPreferences(const AllocationPrivateDataDesc& desc, uint8_t prefs[4], uint32_t* flagsF);
uint32_t DescriptorFlagsF(const AllocationPrivateDataDesc& desc);
// Priority byte: class of the platform priority in the high nibble, offset below.
uint32_t PriorityByte(uint32_t priority, uint32_t offset);
// Display driver interface format number of a channel format and mapping; 0 when unknown.
uint32_t DisplayFormatCode(uint32_t format, const uint8_t swizzle[4]);

// Sum of (dword i XOR i) over a 64-byte block.
uint32_t PrivateDataChecksum(const void* block);
void WriteResourcePrivateData(void* block, uint32_t gpuIndex, bool headers, uint32_t allocationBlockSize);
void WriteAllocationPrivateHeader(void* block, uint32_t gpuIndex, uint32_t dataSize);

// One allocation of an opened resource as the kernel reports it.
struct OpenedAllocation {
    uint32_t hAllocation;
    const void* privateData;
    uint32_t privateDataSize;
};

// The private data that belongs to GPU gpuIndex among the opened allocations
// of a resource, or null; index receives its allocation index.
const void* FindAllocationPrivateData(const void* resourceData, uint32_t resourceDataSize,
                                      const OpenedAllocation* allocations, uint32_t count, uint32_t gpuIndex,
                                      uint32_t* index);

} // namespace Wddm
