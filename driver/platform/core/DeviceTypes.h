#pragma once
#include <cstdint>

namespace Platform {

inline constexpr uint32_t EngineTypeCount = 7;
inline constexpr uint32_t MaxEnginesPerType = 8;
inline constexpr uint32_t HeapCount = 4;

enum QueueType : uint32_t {
    QueueTypeUniversal = 0,
    QueueTypeCompute = 1,
    QueueTypeDma = 2,
    QueueTypeTimer = 3,
};

enum EngineType : uint32_t {
    EngineTypeUniversal = 0,
    EngineTypeCompute = 1,
    EngineTypeExclusiveCompute = 2,
    EngineTypeDma = 3,
    EngineTypeTimer = 4,
};

// The IP-level record given to early initialisation.
struct IpLevels {
    uint32_t gfxIpLevel;
    uint32_t dmaIpLevel;
    uint32_t ipLevel2;
    uint32_t ipLevel3;
    uint32_t extra;
};

struct ChipProperties {
    uint32_t vendorId;
    uint32_t deviceId;
    uint32_t revisionId;
    uint32_t familyId;
    uint32_t gpuType;
    uint32_t gfxIpLevel;
    uint32_t dmaIpLevel;
    uint32_t addressWidth;
    uint32_t descriptorSizes[4];
    uint32_t gdsSizes[EngineTypeCount];
    uint32_t patchSpaceDwordsDma;
    uint32_t patchSpaceDwordsOther;
    uint32_t flags;
};

// One record per engine type. Flags: bit 1 chunks in system memory, bit 13
// nested command buffers may stay in GPU memory, bit 15 CE RAM, bit 16 a
// stream option of the hardware layer.
struct EngineInfo {
    uint32_t engineCount;
    uint32_t flags;
    uint32_t capabilityFlags;
    uint32_t sizeAlignDwords;
    uint32_t startAlignDwords;
    uint32_t instanceKind[MaxEnginesPerType];
    uint32_t limits[8];
};

struct VaRangeRecord {
    uint64_t base;
    uint64_t size;
};

enum VaPartition : uint32_t {
    VaPartGeneral = 0,
    VaPartUpper = 1,
    VaPartDescriptor = 2,
    VaPartMirror = 3,
    VaPartSvm = 4,
};

struct MemoryProperties {
    uint32_t memoryType;
    uint32_t memoryWord2;
    uint32_t busWidth;
    uint32_t memoryClock;
    uint64_t localVisibleHeapSize;
    uint64_t localInvisibleHeapSize;
    uint64_t systemHeapSize;
    uint64_t invisibleHeapOverride;
    uint64_t furtherSize;
    uint64_t vaStart;
    uint64_t vaEnd;
    uint64_t vaEnd2;
    uint64_t vaHighest;
    uint64_t alignments[2];
    uint64_t svmSize;
    uint64_t count;
    uint64_t vaAlignment;
    uint64_t zeroWord;
    uint64_t pageSize;
    uint64_t largePageSizes[2];
    uint64_t furtherSizes[2];
    uint32_t flags;
    uint32_t reservedRangeCount;
    VaRangeRecord reservedRanges[8];
    VaRangeRecord partitions[5];
};

// Memory flag bits that the platform core reads or sets.
namespace MemoryFlag {
inline constexpr uint32_t KeepEnd = 1u << 5;
inline constexpr uint32_t Partitioned = 1u << 7;
inline constexpr uint32_t UpperRange = 1u << 8;
inline constexpr uint32_t Bit9 = 1u << 9;
inline constexpr uint32_t Bit10 = 1u << 10;
inline constexpr uint32_t PartitionedLayout = 1u << 11;
inline constexpr uint32_t SvmNotOwned = 1u << 12;
inline constexpr uint32_t Capability13 = 1u << 13;
} // namespace MemoryFlag

struct LargePageSettings {
    uint64_t largePageSize;
    uint64_t minAllocSize;
    bool roundAlignment;
    bool roundSize;
};

struct HeapProperties {
    uint32_t flags;
    uint32_t reserved;
    uint64_t logicalSize;
    uint64_t physicalSize;
    float gpuReadRating;
    float gpuWriteRating;
    float cpuReadRating;
    float cpuWriteRating;
};

// Words of the client-settings block; most belong to the API core.
struct ClientSettings {
    static constexpr uint32_t WordCount = 54;
    static constexpr uint32_t NullDescriptorCount = 5;
    static constexpr uint32_t RoundedWord = 43;
    static constexpr uint32_t CmdAllocatorFenceKinds = 49;
    uint32_t words[WordCount];
    uint8_t tail[2];
};

// Feature masks of one format: linear tiling, then optimal tiling.
struct FormatSupport {
    uint32_t linear;
    uint32_t optimal;
};

struct DeviceFinalizeInfo {
    uint32_t flags;
    uint32_t requestedEngines[EngineTypeCount];
    uint64_t budget;
    uint64_t reserved[2];
    uint64_t sizes[2];
    uint64_t reserved2;
    uint32_t lastValue;
};

struct DeviceProperties {
    uint32_t vendorId;
    uint32_t deviceId;
    uint32_t revisionId;
    uint32_t osValue;
    uint32_t gpuType;
    uint32_t gfxIpLevel;
    uint32_t dmaIpLevel;
    char deviceName[256];
    uint32_t constructionValue;
    uint32_t maxQueueSemaphoreCount;
    struct {
        uint32_t engineCount;
        uint32_t capabilities;
        uint32_t sizeAlignDwords;
        uint32_t startAlignDwords;
    } engines[EngineTypeCount];
    struct {
        uint32_t capabilities;
        uint64_t pageSize;
        uint64_t largePageSizes[2];
        uint64_t vaAlignment;
        uint64_t vaRangeSize;
        uint64_t totalHeapSize;
        uint64_t vaStart;
        uint64_t vaEnd;
        uint64_t descriptorBase;
        uint64_t mirrorBase;
        uint64_t localHeapSize;
        uint32_t memoryType;
        uint32_t memoryClock;
        uint32_t memoryBandwidth;
        uint32_t busWidth;
    } memory;
    uint32_t trailerFlags;
};

} // namespace Platform
