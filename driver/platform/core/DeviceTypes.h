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

// One performance-counter block of the chip: whether it exists, its
// instance factors and counter counts. Streaming is 0xFFFF when the block
// has no streaming counters.
struct PerfBlock {
    uint8_t available;
    uint32_t engines;
    uint32_t arrays;
    uint32_t instances;
    uint32_t counterCount;
    uint32_t maxEventId;
    uint32_t extraCounters;
    uint32_t reservedCounters;
    uint32_t streaming;
    uint32_t firstRegister;
    uint32_t secondRegister;
    uint32_t registerStride;
};

inline constexpr uint32_t PerfBlockCount = 32;

// The part of the chip record that the newest generation (graphics level 5)
// fills; it shares its storage with the older generations' part.
struct NewestChipProperties {
    uint32_t backendDisableMask;
    uint32_t addrConfig;
    uint32_t numShaderEngines;
    uint32_t numShaderArrays;
    uint32_t numRbPerShaderEngine;
    uint32_t waveSize;
    uint32_t sgprsPerWave;
    uint32_t sgprsPerSimd;
    uint32_t sgprGranularity;
    uint32_t minSgprAlloc;
    uint32_t vgprsPerSimd;
    uint32_t vgprsPerWave;
    uint32_t vgprGranularity;
    uint32_t minVgprAlloc;
    uint32_t maxCuPerShaderArray;
    uint32_t numCuPerShaderArray;
    uint32_t numL2Channels;
    uint32_t simdsPerCu;
    uint32_t wavesPerSimd;
    uint32_t activeRbCount;
    uint32_t totalRbCount;
    uint32_t fixedValueA;
    uint32_t fixedValueB;
    uint32_t familyValueA;
    uint32_t familyValueB;
    uint32_t cuMaskA[4][4]; // [shader array][shader engine]
    uint32_t cuMaskB[4][4];
    uint32_t capabilityFlags;
    uint32_t perfCounterFlags;
    uint32_t perfShaderEngineCount;
    PerfBlock perfBlocks[PerfBlockCount];
    // Tail.
    uint8_t miscByteA;
    uint32_t miscValueA;
    uint32_t miscValueB;
    uint8_t miscByteB;
    uint8_t miscByteC;
    uint32_t miscValueC;
    float tailFloats[4];
    uint64_t reportedPairs[4][2];
};

// The older generations' part (graphics levels 1-4).
struct OlderChipProperties {
    uint32_t memoryConfig;
    uint32_t addrConfig;
    uint32_t tilingConfig;
    uint32_t configValueD;
    uint32_t backendDisableMask;
    uint32_t configValueF;
    uint32_t tileModeRegisters[32];
    uint32_t macroTileModeRegisters[16];
    uint32_t cuMaskA[4]; // level 1: engine x 2 + array; levels 2-4: engine
    uint32_t cuMaskB[4];
    uint32_t maxCuPerShaderArray;
    uint32_t maxCuPerShaderArrayB;
    uint32_t simdsPerCu;
    uint32_t wavesPerSimd;
    uint32_t activeRbCount;
    uint32_t totalRbCount;
    uint32_t sgprsPerWave;
    uint32_t sgprsPerSimd;
    uint32_t sgprGranularity;
    uint32_t minSgprAlloc;
    uint32_t vgprsPerSimd;
    uint32_t vgprsPerWave;
    uint32_t vgprGranularity;
    uint32_t minVgprAlloc;
    uint32_t waveSize;
    uint32_t numShaderEngines;
    uint32_t numShaderArrays;
    uint32_t numCuPerShaderArray;
    uint32_t numRbPerShaderEngine;
    uint32_t cacheUnitCount;
    uint32_t configValueE;
    uint32_t numL2Channels;
    uint32_t fixedValueA;
    uint32_t fixedValueB;
    uint32_t familyValueA;
    uint32_t capabilityFlags;
    uint32_t perfCounterFlags;
    PerfBlock perfBlocks[PerfBlockCount];
    // Reported after the generation's initialisation, in record order.
    uint32_t reportedValues[12];
    // Tail.
    uint32_t totalCuCount;
    uint32_t rbPixelRate;
    uint32_t perfShaderEngineCount;
    uint32_t totalCuCountCopy;
    uint8_t flagF;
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
    // Identity beyond the above, as the kernel driver reports it.
    uint32_t pciRevision;
    uint32_t chipIdValue;
    uint32_t gpuIndex;
    uint32_t ipLevel2;
    uint32_t ipLevel3;
    uint32_t ipValue;
    // Filled by the graphics generation.
    uint32_t chipRevision;
    uint32_t gpuKind;
    uint32_t chipTier;
    uint32_t generationCode;
    uint32_t maxImageWidth;
    uint32_t maxImageHeight;
    uint32_t maxImageDepth;
    uint32_t maxImageArraySlices;
    uint32_t featureMaskA;
    uint64_t sizeLimitA;
    uint8_t flagPairA[2];
    uint8_t flagC;
    uint32_t userDataRegistersPerStage;
    uint32_t exponentTable[6];
    uint32_t virtualAddressBits;
    uint32_t pageSizeA;
    uint32_t valueB;
    uint32_t valueC;
    uint32_t valueD;
    uint32_t l2CacheSize;
    uint32_t l1CacheSize;
    uint32_t valueE;
    uint8_t flagE;
    union {
        NewestChipProperties newest;
        OlderChipProperties older;
    };
    // Descriptors written into unbound slots: buffer, image, fragment mask,
    // sampler.
    const void* nullDescriptors[4];
    // The surface address library's tile configurations (68-byte entries),
    // kept by the surface-layout manager.
    const void* tileConfigs;
    uint32_t tileConfigCount;
};

// One record per engine type. Flags: bit 1 chunks in system memory, bit 13
// nested command buffers may stay in GPU memory, bit 15 CE RAM, bit 16 a
// stream option of the hardware layer (set with the kernel's firmware pair).
// capabilityFlags are the graphics generation's capability bits.
struct EngineInfo {
    uint32_t firmwareVersion;
    uint32_t firmwareFeature;
    uint32_t engineCount;
    uint32_t flags;
    uint32_t capabilityFlags;
    uint32_t sizeAlignDwords;
    uint32_t startAlignDwords;
    uint32_t instanceKind[MaxEnginesPerType];
    uint32_t limits[8];
    uint32_t contextLimit;
    uint32_t reservationAvailable;
    uint32_t reservationReserved;
    uint32_t copyAlignmentA[3];
    uint32_t copyAlignmentB[3];
    uint32_t copyAlignmentC[3];
    uint32_t sizeGranularity;
    uint32_t reservationRequest[2];
    uint32_t queueSupportMask;
    // Largest per-node limit and command size (dwords) the kernel reported.
    uint32_t limitA;
    uint32_t sizeB;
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

// What a device tells its client of its private screens: that the set of
// screens changed, and that a screen is going (with the owner its SetOwner
// was given; called before the screen goes).
struct PrivateScreenCallbacks {
    void* userData;
    void (*displayChanged)(void* userData);
    void (*screenRemoved)(void* owner);
};

struct DeviceFinalizeInfo {
    uint32_t flags;
    uint32_t requestedEngines[EngineTypeCount];
    uint64_t budget;
    uint64_t reserved[2];
    uint64_t sizes[2];
    uint64_t reserved2;
    uint32_t lastValue;
    PrivateScreenCallbacks screenCallbacks;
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
    // What the operating-system layer adds (zero where it adds nothing).
    struct {
        uint32_t adapterLuidHighPart;
        uint32_t adapterLuidLowPart;
        bool windows8OrLater;
        uint32_t propertyBits;
        uint32_t reportedValue;
        uint32_t presentSupport[2];
        uint32_t presentationCount;
        struct {
            uint32_t numerator;
            uint32_t denominator;
        } presentationRates[2];
        uint8_t byteFlags[2];
    } os;
};

} // namespace Platform
