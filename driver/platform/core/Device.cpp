/*
 * Implements the device object: it brings the device up in stages, reports its properties, and
 * validates and builds the objects clients create on it. Start-up picks hardware layers by IP
 * level, loads settings, commits them, and then finalizes memory and engines; Cleanup undoes this
 * before the destructor runs the layers' destructors. Most client objects follow one pattern, in
 * which a size query reports the bytes needed and a create call builds the object in storage the
 * caller supplies. Work specific to graphics or DMA goes to the layer objects, which may be
 * absent, so their pointers are tested before use. The queue list is shared state guarded by
 * lock_.
 */
#include "core/Device.h"

#include "core/CmdAllocator.h"
#include "core/CmdBuffer.h"
#include "core/Fence.h"
#include "core/GpuEvent.h"
#include "core/Platform.h"
#include "core/Queue.h"
#include "core/QueueSemaphore.h"
#include "core/SettingsLoader.h"
#include "core/SurfaceLayoutManager.h"
#include "core/VirtualMemory.h"

#include <bit>
#include <cstring>

namespace Platform {

namespace {

constexpr uint64_t GiB = uint64_t{1} << 30;

// Rounds up to a multiple of alignment, which need not be a power of two; 5000 with 4096 gives
// 8192. An alignment of zero leaves the value as it is. The sum value + alignment - 1 must fit in
// 64 bits.
uint64_t RoundUp(uint64_t value, uint64_t alignment) {
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

// Drops the remainder, so 5000 with 4096 gives 4096; zero alignment again means no rounding.
uint64_t RoundDown(uint64_t value, uint64_t alignment) {
    return alignment == 0 ? value : value / alignment * alignment;
}

// Loader used while no hardware layer supplies its own.
class CoreOnlySettingsLoader final : public SettingsLoader {
public:
    using SettingsLoader::SettingsLoader;
};

} // namespace

// The platform must be non-null because its flags are read here. placementOffset is the distance
// in bytes from this object to the storage set aside for the hardware layer objects, and
// subObjectSizes says how that storage is divided.
Device::Device(Platform* platform, uint32_t deviceIndex, uint32_t constructionValue, uint64_t placementOffset,
               const SubObjectSizes& subObjectSizes, uint32_t maxSemaphoreCount)
    : platform_(platform), internalMemory_(this), constructionValue_(constructionValue), deviceIndex_(deviceIndex),
      placementOffset_(placementOffset), subObjectSizes_(subObjectSizes), maxSemaphoreCount_(maxSemaphoreCount) {
    narrowAddressSpace_ = (platform->GetFlags() & (1u << 2)) != 0;
}

// The graphics and DMA objects live inside the device's own storage, so their destructors are
// called but nothing is released. The settings loader has its own allocation and needs both steps.
// It goes after the layers, so GetCoreSettings still has a loader while their destructors run.
Device::~Device() {
    SurfaceLayoutManager::DestroyManager(surfaceLayout_);
    surfaceLayout_ = nullptr;
    if (gfxDevice_ != nullptr) {
        gfxDevice_->~GfxDevice();
        gfxDevice_ = nullptr;
    }
    if (dmaIpObject_ != nullptr) {
        dmaIpObject_->~DmaIpObject();
        dmaIpObject_ = nullptr;
    }
    if (settingsLoader_ != nullptr) {
        settingsLoader_->~SettingsLoader();
        Release(GetAllocCallbacks(), settingsLoader_);
        settingsLoader_ = nullptr;
    }
    internalMemory_.FreeAll();
}

void Device::SetName(const char* name) {
    // strncpy fills the rest of the buffer with zeros, which matters because GetProperties copies
    // the whole array. It does not terminate a name that fills the limit, hence the explicit last
    // byte. A null name becomes an empty one.
    std::strncpy(name_, name != nullptr ? name : "", sizeof(name_) - 1);
    name_[sizeof(name_) - 1] = '\0';
}

const AllocCallbacks& Device::GetAllocCallbacks() const { return platform_->GetAllocCallbacks(); }

// Both accessors go through the loader, so they may be used only after InitSettingsPhaseOne has
// succeeded.
const CoreSettings& Device::GetCoreSettings() const { return settingsLoader_->Settings(); }

CoreSettings& Device::GetCoreSettings() { return settingsLoader_->Settings(); }

// ---- Memory defaults, layout, heaps and settings (early initialisation) ----

void Device::InitMemoryDefaults() {
    // These values stand until something more specific replaces them. The address range ends at
    // 0xFFFFFFFFF, an inclusive 36-bit limit equal to 64 GiB minus one.
    MemoryProperties& m = memory_;
    m.pageSize = 4096;
    m.vaStart = 0;
    m.vaEnd = m.vaEnd2 = m.vaHighest = 0xFFFFFFFFFull;
    m.svmSize = 64 * GiB;
    m.alignments[0] = m.alignments[1] = 8;
    m.count = 1;
    m.vaAlignment = 64 * 1024;
    m.largePageSizes[0] = m.largePageSizes[1] = 64 * 1024;
    m.localVisibleHeapSize = m.localInvisibleHeapSize = m.systemHeapSize = 1024 * 1024;
    m.busWidth = 32;
    m.memoryType = 0;
    m.furtherSizes[0] = m.furtherSizes[1] = 0;
    m.zeroWord = 0;
    m.reservedRangeCount = 0;
    m.memoryWord2 = 0;
    // Masking and then setting bits leaves the other flags as they were, so a flag set before this
    // call survives unless it is listed here.
    m.flags &= ~((1u << 3) | (1u << 4) | (1u << 6) | (1u << 9) | (1u << 10) | (1u << 12) | (1u << 13));
    m.flags |= (1u << 1) | (1u << 2);
    // The layout is worked out last because it reads the range, alignment, reserved count and
    // flags set above. If KeepEnd is clear, a width of 32 leaves 4 GiB, too little for either
    // split layout, so the partitions all cover the same range.
    ComputeVaLayout(narrowAddressSpace_ ? 32 : chip_.addressWidth);
}

// Trims reserved ranges off the ends of the address space, limits it to the address width and
// divides the rest into partitions. At least 12 GiB gives the large layout, at least 5 GiB the
// compact one, and less gives overlapping partitions. vaHighest, and vaEnd unless KeepEnd is set,
// are overwritten, so a later call starts from the reduced end.
Result Device::ComputeVaLayout(uint32_t width) {
    MemoryProperties& m = memory_;
    uint64_t s = m.vaStart;
    uint64_t e = m.vaEnd;
    // One pass in array order. A range covering the current start moves it up, and one reaching
    // the current end moves that down. A range lying strictly inside trims nothing. The bound of 8
    // keeps the loop to that many records whatever the stored count says.
    for (uint32_t i = 0; i < m.reservedRangeCount && i < 8; ++i) {
        const VaRangeRecord& r = m.reservedRanges[i];
        if (r.base <= s && s < r.base + r.size) {
            s = r.base + r.size;
        } else if (r.base + r.size >= e && r.base < e) {
            e = r.base;
        }
    }
    // The number of bits needed to express the start address, at least one. A start of 0x100000000
    // needs 33 bits, so a width of 32 is raised to 33 below and the limit cannot fall under the
    // start.
    uint32_t n = 1;
    if (s > 1) {
        n = static_cast<uint32_t>(std::bit_width(s));
    }
    const uint32_t bits = width > n ? width : n;
    // Shifting a 64-bit value by 64 or more is undefined, so such widths keep vaEnd. Otherwise the
    // lower of vaEnd and the last address of the width is taken.
    const uint64_t highest =
        bits >= 64 ? m.vaEnd : (m.vaEnd < (uint64_t{1} << bits) - 1 ? m.vaEnd : (uint64_t{1} << bits) - 1);
    m.vaHighest = highest;
    // With KeepEnd set, vaHighest still records the width limit, but vaEnd and the end used for
    // partitioning stay as they were.
    if ((m.flags & MemoryFlag::KeepEnd) == 0) {
        m.vaEnd = m.vaEnd2 = highest;
        e = e < highest ? e : highest;
    }
    // Both ends are rounded inwards, so partitions never leave the permitted range. e is the last
    // address, not one past it, hence e + 1.
    const uint64_t a = RoundUp(s, m.vaAlignment);
    const uint64_t b = RoundDown(e + 1, m.vaAlignment);
    const uint64_t usable = b > a ? b - a : 0;
    Result result = Success;
    VaRangeRecord* p = m.partitions;
    // Aligning the descriptor base to 4 GiB can skip just under 4 GiB. From 12 GiB that still
    // leaves both 4 GiB windows and a non-empty remainder. A range from 0 to 64 GiB gives
    // descriptors at 0, the mirror at 4 GiB and general memory from 8 GiB.
    if (usable >= 12 * GiB) {
        const uint64_t descriptor = RoundUp(a, 4 * GiB);
        p[VaPartDescriptor] = {descriptor, 4 * GiB};
        p[VaPartMirror] = {descriptor + 4 * GiB, 4 * GiB};
        uint64_t generalStart = descriptor + 8 * GiB;
        uint64_t generalEnd = b;
        const uint64_t svmSize = platform_->GetSvmSize();
        if ((platform_->GetFlags() & Platform::FlagSvmSupport) != 0 && (m.flags & MemoryFlag::SvmNotOwned) == 0) {
            uint64_t base = generalStart;
            // A shared range already recorded on the platform is used again, so its base stays the
            // same for whoever computes a layout later.
            if (platform_->GetSvmRange() != nullptr) {
                base = reinterpret_cast<uint64_t>(platform_->GetSvmRange());
            } else {
                bool reserved = false;
                // Looks for a free place in steps of 64 KiB. A size of zero skips the search and
                // leaves reserved false, which ends in ErrorInitializationFailed.
                for (uint64_t candidate = generalStart; svmSize != 0 && candidate + svmSize < b;
                     candidate += 64 * 1024) {
                    void* range = nullptr;
                    if (VirtualReserve(svmSize, &range, reinterpret_cast<void*>(candidate), 1) == Success) {
                        // The system may reserve somewhere other than the address asked for. Such
                        // a range is given back and the search moves on, because the partition
                        // must start at the candidate.
                        if (reinterpret_cast<uint64_t>(range) == candidate) {
                            platform_->SetSvmRange(range);
                            base = candidate;
                            reserved = true;
                            break;
                        }
                        VirtualRelease(range, svmSize);
                    }
                }
                if (!reserved) {
                    // The error is held back and the partitions are still filled in, so the
                    // function returns a failure together with a complete layout.
                    result = ErrorInitializationFailed;
                }
            }
            p[VaPartSvm] = {base, svmSize};
            const uint64_t below = base - generalStart;
            const uint64_t above = b > base + svmSize ? b - (base + svmSize) : 0;
            // General memory takes the larger side of the shared range. If general memory starts
            // at 8 GiB, a 16 GiB shared range sits there too and the end is 64 GiB, then 0 lies
            // below and 40 GiB above, so general memory runs from 24 to 64 GiB.
            if (below >= above) {
                generalEnd = base;
            } else {
                generalStart = base + svmSize;
            }
        }
        p[VaPartGeneral] = {generalStart, generalEnd - generalStart};
        m.flags |= MemoryFlag::Partitioned | MemoryFlag::PartitionedLayout;
    } else if (usable >= 5 * GiB) {
        const uint64_t descriptor = RoundUp(a, m.vaAlignment);
        // The descriptor partition runs to the next GiB boundary, and a start already on a
        // boundary gets a full GiB. Starting at 64 KiB, descriptors end at 1 GiB, general memory
        // covers 1 to 4 GiB, the mirror 4 to 5 GiB, and the rest becomes the upper partition. The
        // 5 GiB minimum ensures that these fixed parts fit.
        const uint64_t boundary = RoundDown(descriptor, GiB) + GiB;
        p[VaPartDescriptor] = {descriptor, boundary - descriptor};
        p[VaPartGeneral] = {boundary, 3 * GiB};
        p[VaPartMirror] = {boundary + 3 * GiB, GiB};
        const uint64_t upper = boundary + 4 * GiB;
        if (b > upper) {
            p[VaPartUpper] = {upper, b - upper};
            m.flags |= MemoryFlag::UpperRange;
        }
        m.flags |= MemoryFlag::Partitioned | MemoryFlag::PartitionedLayout;
    } else {
        // Too little space to divide: the five entries describe the same range, and the
        // Partitioned flag is not set here. GetGpuMemorySize refuses mirror and shared virtual
        // requests while that flag is clear.
        for (uint32_t i = 0; i < 5; ++i) {
            p[i] = {a, usable};
        }
    }
    if ((platform_->GetFlags() & Platform::FlagSvmLayoutSupport) == 0) {
        // Withdraws only the layout flag. Partitioned stays, since the partitions themselves are
        // still valid.
        m.flags &= ~MemoryFlag::PartitionedLayout;
    }
    return result;
}

// Fills whole records from the heap sizes, which overwrites the ratings too, so SetHeapRatings has
// to run afterwards. Entries 2 and 3 both use systemHeapSize; adding up the four entries would
// count system memory twice.
void Device::InitHeaps() {
    const MemoryProperties& m = memory_;
    heaps_[0] = {0x0F, 0, m.localVisibleHeapSize, m.localVisibleHeapSize, 0, 0, 0, 0};
    // A non-zero override replaces the first of the two sizes in the record, while the second
    // keeps the size stored in the memory properties.
    const uint64_t invisible = m.invisibleHeapOverride != 0 ? m.invisibleHeapOverride : m.localInvisibleHeapSize;
    heaps_[1] = {0x04, 0, invisible, m.localInvisibleHeapSize, 0, 0, 0, 0};
    heaps_[2] = {0x2F, 0, m.systemHeapSize, m.systemHeapSize, 0, 0, 0, 0};
    heaps_[3] = {0x33, 0, m.systemHeapSize, m.systemHeapSize, 0, 0, 0, 0};
}

// Turns the chip parameters in the settings into relative speed ratings per heap. The adapter flag
// cuts the CPU ratings of heap 0 to a fiftieth, so a parameter of 100 becomes 2; the GPU ratings
// are not scaled. Heap 1 gets zero for CPU access.
void Device::SetHeapRatings() {
    const float* p = GetCoreSettings().chipParameters;
    // Parameter order: P72 P76 P80 P84 P88 P92 P96 P100 P104 P108 P112 P116 P120 P124.
    const float factor = adapterFlag_ ? 0.02f : 1.0f;
    heaps_[0].gpuReadRating = p[2];
    heaps_[0].gpuWriteRating = p[3];
    heaps_[0].cpuReadRating = p[0] * factor;
    heaps_[0].cpuWriteRating = p[1] * factor;
    heaps_[1].gpuReadRating = p[4];
    heaps_[1].gpuWriteRating = p[5];
    heaps_[1].cpuReadRating = 0;
    heaps_[1].cpuWriteRating = 0;
    heaps_[2].gpuReadRating = p[8];
    heaps_[2].gpuWriteRating = p[9];
    heaps_[2].cpuReadRating = p[7];
    heaps_[2].cpuWriteRating = p[6];
    heaps_[3].gpuReadRating = p[12];
    heaps_[3].gpuWriteRating = p[13];
    heaps_[3].cpuReadRating = p[10];
    heaps_[3].cpuWriteRating = p[11];
}

// Creates the settings loader, preferring the one the hardware layer supplies for this graphics
// level and otherwise using the core loader. Phase one has to run before OverrideDefaultSettings
// so that the overrides land on top of the defaults. The second phase waits for
// CommitSettingsAndInit.
Result Device::InitSettingsPhaseOne() {
    const AllocCallbacks& cb = GetAllocCallbacks();
    const GfxIpFactory* factory = GfxIpFactoryForLevel(chip_.gfxIpLevel);
    if (factory != nullptr && factory->constructSettingsLoader != nullptr) {
        void* memory = Allocate(cb, factory->settingsLoaderSize, 8, AllocInternal);
        // The layer builds its loader in memory from the device's callbacks, which is why the
        // destructor pairs an explicit destructor call with Release.
        settingsLoader_ = memory == nullptr ? nullptr : factory->constructSettingsLoader(memory, this);
    } else {
        settingsLoader_ = New<CoreOnlySettingsLoader>(cb, AllocInternal, this);
    }
    if (settingsLoader_ == nullptr) {
        return ErrorOutOfMemory;
    }
    settingsLoader_->RunPhaseOne();
    OverrideDefaultSettings(&settingsLoader_->Settings());
    InitClientSettings();
    return Success;
}

// Writes the starting values of the client settings by position. Positions not listed here keep
// what they held before, so this does not clear the structure.
void Device::InitClientSettings() {
    uint32_t* w = clientSettings_.words;
    w[0] = 4096;
    w[1] = 0;
    w[2] = 1;
    w[3] = 1;
    w[4] = 0;
    // CreateDescriptorMemory reads this count; one gives a single null descriptor, and zero would
    // make it skip the allocation.
    w[ClientSettings::NullDescriptorCount] = 1;
    w[6] = 0;
    w[41] = 127;
    w[42] = 0xFFFFFFFF;
    w[ClientSettings::RoundedWord] = 256;
    w[44] = 32;
    w[45] = 0x10000;
    w[46] = 0;
    w[47] = 4;
    w[48] = 128;
    w[ClientSettings::CmdAllocatorFenceKinds] = 7;
    w[51] = 16;
    w[52] = 0;
    w[53] = 128;
    clientSettings_.tail[0] = clientSettings_.tail[1] = 0;
}

// ---- Lifecycle ----

Result Device::EarlyInit(const IpLevels& ipLevels) {
    // The OS step comes first, and its failure ends start-up before any layer object is built.
    Result result = OsEarlyInit();
    if (result != Success) {
        return result;
    }
    return CreateGfxIpDevices(ipLevels);
}

// Builds the graphics and DMA layer objects in the storage behind the device, installs the
// descriptor builders and then creates the surface layout manager. A level with no DMA factory
// simply leaves dmaIpObject_ null, whereas graphics levels 1 to 5 without a graphics layer are
// refused.
Result Device::CreateGfxIpDevices(const IpLevels& ipLevels) {
    char* placement = reinterpret_cast<char*>(this) + placementOffset_;
    const GfxIpFactory* factory = GfxIpFactoryForLevel(ipLevels.gfxIpLevel);
    // Starting from NoDescriptors means the five function pointers are callable even when there is
    // no graphics layer or it leaves an entry null.
    DescriptorBuilder builders[5] = {&NoDescriptors, &NoDescriptors, &NoDescriptors, &NoDescriptors, &NoDescriptors};
    const DmaIpFactory* dma = DmaIpFactoryForLevel(ipLevels.dmaIpLevel);
    // The creator sized the block from the layers registered when it asked;
    // a layer registered since may need more than was set aside.
    if ((factory != nullptr && factory->constructGfxDevice != nullptr &&
         factory->gfxDeviceSize > subObjectSizes_.gfxDeviceSize) ||
        (dma != nullptr && dma->objectSize > subObjectSizes_.dmaIpObjectSize)) {
        return ErrorInitializationFailed;
    }
    if (factory != nullptr && factory->constructGfxDevice != nullptr) {
        // The pointer is stored before Init runs, so if Init fails the destructor still destroys
        // the object.
        gfxDevice_ = factory->constructGfxDevice(placement, this);
        const Result result = gfxDevice_->Init();
        if (result != Success) {
            return result;
        }
        for (uint32_t i = 0; i < 5; ++i) {
            if (factory->builders[i] != nullptr) {
                builders[i] = factory->builders[i];
            }
        }
    } else if (ipLevels.gfxIpLevel >= 1 && ipLevels.gfxIpLevel <= 5) {
        // The chip has graphics IP but no hardware layer for it is built in.
        return Unsupported;
    }
    if (dma != nullptr) {
        // The DMA object starts after the full size reserved for graphics, not after the size the
        // factory reports now, so its place matches the reservation made earlier.
        dmaIpObject_ = dma->construct(placement + subObjectSizes_.gfxDeviceSize, this);
    }
    createTypedBufferViewSrds = builders[0];
    createUntypedBufferViewSrds = builders[1];
    createImageViewSrds = builders[2];
    createFmaskViewSrds = builders[3];
    createSamplerSrds = builders[4];
    return CreateSurfaceLayoutManager(ipLevels);
}

Result Device::CreateSurfaceLayoutManager(const IpLevels& ipLevels) {
    // The manager is kept in a local until Init succeeds. After a failure it is destroyed here and
    // surfaceLayout_ stays unset, so the destructor does not destroy it a second time.
    SurfaceLayoutManager* manager = SurfaceLayoutManager::Create(this, ipLevels.gfxIpLevel, ipLevels.dmaIpLevel);
    if (manager == nullptr) {
        return ErrorOutOfMemory;
    }
    const Result result = manager->Init();
    if (result != Success) {
        SurfaceLayoutManager::DestroyManager(manager);
        return result;
    }
    surfaceLayout_ = manager;
    chip_.tileConfigs = manager->TileConfigs();
    chip_.tileConfigCount = manager->TileConfigCount();
    return Success;
}

// Second stage, run once the settings may no longer change. Phase two comes first because the heap
// ratings and the debug copies read its results. The chip properties are completed before
// LateInit, which calls into the graphics layer again.
Result Device::CommitSettingsAndInit() {
    settingsLoader_->RunPhaseTwo();
    SetHeapRatings();
    Result result = InitQueueInfo();
    if (result != Success) {
        return result;
    }
    if (gfxDevice_ != nullptr) {
        gfxDevice_->FinalizeChipProperties(&chip_);
    }
    // This is a copy, so a setting changed after this point does not appear in debugSettings_.
    CopyDebugSettings(GetCoreSettings(), &debugSettings_);
    return LateInit();
}

// Creates a command allocator owned by the device, with the same sizes for each kind: 131072 bytes
// per allocation in chunks of 8192, or 16 chunks. On failure the memory is released here and the
// output is left untouched.
Result Device::CreateInternalCmdAllocator(uint32_t flags, CmdAllocator** allocator) {
    CmdAllocatorCreateInfo info = {};
    info.flags = flags;
    for (auto& kind : info.kinds) {
        kind.heap = 3;
        kind.allocSize = 131072;
        kind.chunkSize = 8192;
    }
    const size_t size = CmdAllocator::GetSize(info, nullptr);
    // The object is built at the start of this block, so Cleanup can release the memory through
    // the allocator pointer after calling Destroy.
    void* memory = Allocate(GetAllocCallbacks(), size, 8, AllocInternal);
    if (memory == nullptr) {
        return ErrorOutOfMemory;
    }
    ICmdAllocator* created = nullptr;
    const Result result = CreateCmdAllocator(info, memory, &created);
    if (result != Success) {
        Release(GetAllocCallbacks(), memory);
        return result;
    }
    *allocator = CmdAllocator::Of(created);
    return result;
}

// Creates the two internal allocators, whose flags 3 and 7 differ in bit 2, before the OS and
// graphics steps. On a failure, whatever was already created stays in its member for Cleanup to
// destroy.
Result Device::LateInit() {
    Result result = CreateInternalCmdAllocator(3, &internalCmdAllocators_[0]);
    if (result != Success) {
        return result;
    }
    result = CreateInternalCmdAllocator(7, &internalCmdAllocators_[1]);
    if (result != Success) {
        return result;
    }
    result = OsLateInit();
    if (gfxDevice_ != nullptr && result == Success) {
        return gfxDevice_->LateInit();
    }
    return result;
}

// Checks the client's request and then creates the memory and engines it needs. The checks run
// before finalizeInfo_ is stored, so a rejected request does not replace the stored one. An error
// after that point leaves the objects made so far in place for Cleanup.
Result Device::Finalize(const DeviceFinalizeInfo& info) {
    Result result = Success;
    if ((info.flags & (1u << 3)) != 0 && (memory_.flags & MemoryFlag::Capability13) == 0) {
        result = ErrorInvalidFlags;
    }
    for (uint32_t t = 0; result == Success && t < EngineTypeCount; ++t) {
        // The request is a bit mask, so the number of set bits is the number of engines wanted:
        // 0b11 asks for two and fails on a type that has one.
        if (static_cast<uint32_t>(std::popcount(info.requestedEngines[t])) > engines_[t].engineCount) {
            result = ErrorInvalidValue;
        }
    }
    if (result == Success && info.sizes[0] + info.sizes[1] > info.budget) {
        result = ErrorInvalidOrdinal;
    }
    if (result == Success) {
        finalizeInfo_ = info;
        if (gfxDevice_ != nullptr) {
            // Returns nothing, so a failure here does not stop finalization, unlike the scratch
            // memory that follows. Both exist before the graphics layer is finalized, and neither
            // is made without that layer.
            CreateDescriptorMemory();
            result = CreateScratchMemory();
            if (result == Success) {
                result = gfxDevice_->Finalize();
            }
        }
        if (result == Success) {
            result = CreateEngines();
        }
    }
    // Recorded on failure as well as success.
    lastFinalizeValue_ = info.lastValue;
    return result;
}

// Allocates and fills the null descriptors on a best-effort basis. If allocation fails,
// descriptorMemory_ is null; if mapping fails, the memory is kept but left unwritten, and Cleanup
// still frees it.
void Device::CreateDescriptorMemory() {
    const uint32_t n = clientSettings_.words[ClientSettings::NullDescriptorCount];
    uint32_t s = 0;
    // The largest descriptor size becomes the distance between slots, so a slot can hold a
    // descriptor of any listed size. Sizes of 16 and 32 give slots of 32 bytes.
    for (uint32_t size : chip_.descriptorSizes) {
        s = size > s ? size : s;
    }
    if (n == 0 || s == 0) {
        return;
    }
    GpuMemoryCreateInfo info = {};
    info.size = uint64_t{n} * s;
    info.vaRange = 1;
    info.priority = 3;
    info.heapCount = 1;
    info.heaps[0] = GpuHeapSysUswc;
    GpuMemoryInternalCreateInfo internal = {};
    internal.flags = 0x200;
    // Asks for the start of the descriptor partition, so ComputeVaLayout must already have filled
    // in the partitions.
    internal.gpuVirtAddr = memory_.partitions[VaPartDescriptor].base;
    // The caller takes this lock, not AllocateGpuMemory. Here it also covers the mapping and the
    // writes until the function returns.
    std::lock_guard guard(internalMemory_.Lock());
    if (internalMemory_.AllocateGpuMemory(info, internal, &descriptorMemory_, &descriptorOffset_) != Success) {
        descriptorMemory_ = nullptr;
        return;
    }
    void* cpu = nullptr;
    if (descriptorMemory_->Map(&cpu) != Success) {
        return;
    }
    // The hardware layers' buffer-view record: the stride is 64 bits wide,
    // so no padding of ours is read as its upper half.
    struct NullView {
        uint64_t address;
        uint64_t range;
        uint64_t stride;
        uint64_t format;
    } view = {0xDEADBEEFDEADBEEFull, ~uint64_t{0}, 1, 0x0100000200000000ull};
    // Four 64-bit fields with no padding; the builder reads this record through an untyped
    // pointer, so the compiler would not catch a changed layout.
    static_assert(sizeof(NullView) == 32);
    for (uint32_t i = 0; i < n; ++i) {
        // The allocation may begin part-way into a larger memory object, so descriptorOffset_ is
        // added to the mapped address. With 32-byte slots, slot 1 starts 32 bytes after slot 0.
        createUntypedBufferViewSrds(this, 1, &view, static_cast<char*>(cpu) + descriptorOffset_ + uint64_t{i} * s);
    }
    descriptorMemory_->Unmap();
}

// Allocates 4096 bytes for the device's own use and reports failure to Finalize. The members are
// set only on success, so a null scratchMemory_ tells Cleanup that there is nothing to free.
Result Device::CreateScratchMemory() {
    GpuMemoryCreateInfo info = {};
    info.size = 4096;
    info.priority = 3;
    info.heapCount = 1;
    info.heaps[0] = GpuHeapSysUswc;
    GpuMemoryInternalCreateInfo internal = {};
    internal.flags = 0x200;
    std::lock_guard guard(internalMemory_.Lock());
    GpuMemory* memory = nullptr;
    uint64_t offset = 0;
    const Result result = internalMemory_.AllocateGpuMemory(info, internal, &memory, &offset);
    if (result == Success) {
        scratchMemory_ = memory;
        scratchOffset_ = offset;
    }
    return result;
}

// Creates the engines named in the finalize request: types 0 to 2 come from the graphics layer,
// type 3 from the DMA layer, and type 4 is built here. If the layer for a type is missing, the
// slot stays null and the call still succeeds. The first error stops the loop and keeps the
// engines already made.
Result Device::CreateEngines() {
    for (uint32_t t = 0; t < EngineTypeCount; ++t) {
        // Each round handles the lowest set bit and then clears it: a mask of 0b110 gives index 1,
        // then index 2, then ends.
        for (uint32_t mask = finalizeInfo_.requestedEngines[t]; mask != 0; mask &= mask - 1) {
            const uint32_t index = static_cast<uint32_t>(std::countr_zero(mask));
            Result result = Success;
            if (t <= 2) {
                if (gfxDevice_ != nullptr) {
                    result = gfxDevice_->CreateEngine(t, index, &engineObjects_[t][index]);
                }
            } else if (t == 3) {
                if (dmaIpObject_ != nullptr) {
                    result = dmaIpObject_->CreateEngine(t, index, &engineObjects_[t][index]);
                }
            } else if (t == 4) {
                Engine* engine = New<Engine>(GetAllocCallbacks(), AllocInternal, this, t, index);
                if (engine == nullptr) {
                    return ErrorOutOfMemory;
                }
                result = engine->Init();
                // Stored before the result is checked, so an engine whose Init failed is still
                // found and deleted by DestroyEngines.
                engineObjects_[t][index] = engine;
            } else {
                result = ErrorUnknown;
            }
            if (result != Success) {
                return result;
            }
            // One capable engine type in the request is enough to set the device-wide bit.
            if ((engines_[t].capabilityFlags & 1u) != 0) {
                engineFlags_ |= 1u;
            }
        }
    }
    return Success;
}

void Device::DestroyEngines() {
    for (auto& type : engineObjects_) {
        for (Engine*& engine : type) {
            Delete(GetAllocCallbacks(), engine);
            // Clearing the slot keeps a second Cleanup from deleting the engine again.
            engine = nullptr;
        }
    }
}

// Tears down what the later start-up stages built. The graphics layer goes first, while the
// allocators, memory and engines still exist; the internal memory manager is emptied after the
// engines are gone. The hardware layer objects themselves remain until the destructor.
Result Device::Cleanup() {
    ForgetScreenCallbacks();
    Result result = Success;
    if (gfxDevice_ != nullptr) {
        gfxDevice_->DestroyPrePresentCmdBuffers(this);
        result = gfxDevice_->Cleanup();
    }
    for (CmdAllocator*& allocator : internalCmdAllocators_) {
        if (allocator != nullptr) {
            allocator->Destroy();
            Release(GetAllocCallbacks(), allocator);
            allocator = nullptr;
        }
    }
    // Individual frees stop after the first error. FreeAll further down runs regardless, which is
    // why both pointers are cleared once more after it.
    if (result == Success && descriptorMemory_ != nullptr) {
        result = internalMemory_.FreeGpuMemory(descriptorMemory_, descriptorOffset_);
        descriptorMemory_ = nullptr;
    }
    if (result == Success && scratchMemory_ != nullptr) {
        result = internalMemory_.FreeGpuMemory(scratchMemory_, scratchOffset_);
        scratchMemory_ = nullptr;
    }
    DestroyEngines();
    internalMemory_.FreeAll();
    descriptorMemory_ = nullptr;
    scratchMemory_ = nullptr;
    // The shared range is given back only when the feature is on, a range is recorded and
    // SvmNotOwned is clear. That matches the conditions under which ComputeVaLayout may reserve
    // one.
    if ((platform_->GetFlags() & Platform::FlagSvmSupport) != 0 && platform_->GetSvmRange() != nullptr &&
        (memory_.flags & MemoryFlag::SvmNotOwned) == 0) {
        const uint64_t size = platform_->GetSvmSize();
        void* range = platform_->GetSvmRange();
        // The platform forgets the range before it is released, so a later layout does not pick up
        // an address that is no longer reserved.
        platform_->SetSvmRange(nullptr);
        if (size == 0) {
            return ErrorInvalidValue;
        }
        return VirtualRelease(range, size) == Success ? Success : ErrorOutOfMemory;
    }
    return result;
}

// ---- Queries ----

Result Device::GetLinearImageAlignments(LinearImageAlignments* alignments) const {
    if (gfxDevice_ == nullptr) {
        return ErrorUnavailable;
    }
    return gfxDevice_->GetLinearImageAlignments(alignments);
}

Result Device::GetProperties(DeviceProperties* props) const {
    if (props == nullptr) {
        return ErrorInvalidPointer;
    }
    // Clearing first is required, not just tidy: the capability words below are built with |= and
    // would otherwise keep old bits.
    std::memset(static_cast<void*>(props), 0, sizeof(*props));
    props->vendorId = chip_.vendorId;
    props->deviceId = chip_.deviceId;
    props->revisionId = chip_.revisionId;
    props->gpuType = chip_.gpuType;
    props->gfxIpLevel = chip_.gfxIpLevel;
    props->dmaIpLevel = chip_.dmaIpLevel;
    std::memcpy(props->deviceName, name_, sizeof(name_));
    props->constructionValue = constructionValue_;
    props->maxQueueSemaphoreCount = maxSemaphoreCount_;
    // Pairs of target bit and source bit. Engine flags 0x14, with bits 2 and 4 set, become
    // capabilities 0x3. Source bits missing from the table are not reported.
    static const uint8_t kEngineBits[][2] = {{0, 2},  {1, 4},  {2, 5}, {3, 6},   {4, 7},   {5, 9},  {6, 10},
                                             {7, 11}, {8, 12}, {9, 0}, {10, 14}, {11, 15}, {12, 18}};
    for (uint32_t t = 0; t < EngineTypeCount; ++t) {
        props->engines[t].engineCount = engines_[t].engineCount;
        for (const auto& b : kEngineBits) {
            props->engines[t].capabilities |= ((engines_[t].flags >> b[1]) & 1u) << b[0];
        }
        props->engines[t].sizeAlignDwords = engines_[t].sizeAlignDwords;
        props->engines[t].startAlignDwords = engines_[t].startAlignDwords;
    }
    // The same scheme for memory flags. Bits 1 and 2, which InitMemoryDefaults sets, come out as
    // bits 0 and 1. No pair targets bit 2, so that capability bit stays zero.
    static const uint8_t kMemoryBits[][2] = {{0, 1},  {1, 2},  {3, 3},  {4, 9}, {5, 10},
                                             {6, 11}, {7, 12}, {8, 13}, {9, 0}};
    for (const auto& b : kMemoryBits) {
        props->memory.capabilities |= ((memory_.flags >> b[1]) & 1u) << b[0];
    }
    props->memory.pageSize = memory_.pageSize;
    props->memory.largePageSizes[0] = memory_.largePageSizes[0];
    props->memory.largePageSizes[1] = memory_.largePageSizes[1];
    props->memory.vaAlignment = memory_.vaAlignment;
    props->memory.vaRangeSize = memory_.vaEnd - memory_.vaStart;
    props->memory.totalHeapSize =
        memory_.localVisibleHeapSize + memory_.localInvisibleHeapSize + memory_.systemHeapSize;
    props->memory.vaStart = memory_.vaStart;
    props->memory.vaEnd = memory_.vaEnd;
    props->memory.descriptorBase = memory_.partitions[VaPartDescriptor].base;
    props->memory.mirrorBase = memory_.partitions[VaPartMirror].base;
    props->memory.localHeapSize = memory_.localVisibleHeapSize + memory_.localInvisibleHeapSize;
    props->memory.memoryType = memory_.memoryType;
    props->memory.memoryClock = memory_.memoryClock;
    // Type 4 counts four transfers per clock and other types two. A clock of 1000 on a 256-bit bus
    // gives 1024000 for type 4 and 512000 otherwise.
    props->memory.memoryBandwidth = (memory_.memoryType == 4 ? 4 : 2) * memory_.memoryClock * memory_.busWidth;
    props->memory.busWidth = memory_.busWidth;
    // Bit 0 reports the adapter flag, and bit 1 is set when either OS switch is on.
    props->trailerFlags = (adapterFlag_ ? 1u : 0u) | ((platform_->OsSwitchA() || platform_->OsSwitchB()) ? 2u : 0u);
    return Success;
}

// Turns the yes-or-no answer of the internal reader into a result code, so a caller cannot tell
// why a read failed.
Result Device::ReadSetting(const char* name, bool adapterScope, SettingType type, void* value) {
    return ReadSettingInternal(name, type, value, adapterScope ? uint32_t{SettingScopeAdapter} : 0u, 0) ? Success
                                                                                                        : ErrorUnknown;
}

uint32_t Device::GetGdsSize() const { return gfxDevice_ == nullptr ? 0 : gfxDevice_->GetGdsSize(); }

// Divides the engine type's GDS size by four, or by eight for type 0 when gdsHalfSize_ is set, and
// then among divisor users. A size of 4096 with divisor 2 gives 512, or 256 in the halved case. An
// unknown type or a zero divisor gives 0 instead of a bad index or a division by zero.
uint32_t Device::GetGdsPartitionSize(uint32_t engineType, uint32_t divisor) const {
    if (engineType >= EngineTypeCount || divisor == 0) {
        return 0;
    }
    const uint32_t g = chip_.gdsSizes[engineType];
    return (engineType == 0 && gdsHalfSize_) ? g / 8 / divisor : g / 4 / divisor;
}

uint64_t Device::GetMaxAlignment() const { return memory_.vaAlignment; }

Result Device::GetGpuMemoryHeapProperties(HeapProperties heaps[HeapCount]) const {
    if (heaps == nullptr) {
        return ErrorInvalidPointer;
    }
    // The size comes from the member, because the parameter is really a pointer; the caller's
    // array must have room for all of heaps_.
    std::memcpy(heaps, heaps_, sizeof(heaps_));
    return Success;
}

Result Device::GetFormatProperties(FormatSupport* formats) const {
    if (formats == nullptr) {
        return ErrorInvalidPointer;
    }
    // A chip without a hardware layer supports no format.
    constexpr uint32_t Count = 168;
    // Writes 168 entries whatever the chip supports, so the caller's array has to be at least that
    // long.
    for (uint32_t i = 0; i < Count; ++i) {
        formats[i] = formatSupport_ != nullptr ? formatSupport_[i] : FormatSupport{0, 0};
    }
    return Success;
}

// ---- Fences ----

Result Device::ResetFences(uint32_t count, IFence* const* fences) {
    // Fences are checked and reset one by one, so when an error is returned those before the bad
    // entry have already been reset. A count of zero succeeds even with a null array.
    for (uint32_t i = 0; i < count; ++i) {
        if (fences == nullptr || fences[i] == nullptr) {
            return ErrorInvalidPointer;
        }
        const Result result = fences[i]->Reset();
        if (result != Success) {
            return result;
        }
    }
    return Success;
}

// Unlike ResetFences, this checks the whole array before acting and refuses a count of zero. The
// first fence then carries out the wait for the group, which is why at least one is needed.
Result Device::WaitForFences(uint32_t count, IFence* const* fences, bool waitAll, uint64_t timeoutNs) {
    if (count == 0) {
        return ErrorInvalidValue;
    }
    if (fences == nullptr) {
        return ErrorInvalidPointer;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (fences[i] == nullptr) {
            return ErrorInvalidPointer;
        }
    }
    return Fence::Of(fences[0])->Wait(this, count, fences, waitAll, timeoutNs);
}

size_t Device::GetFenceSize(Result* result) const {
    if (result != nullptr) {
        *result = Success;
    }
    return sizeof(Fence);
}

// Builds the fence in the caller's storage, so the device allocates nothing for the object itself.
// If Create fails, the object is destroyed in place and the output set to null; with a null
// argument the output is not written.
Result Device::CreateFence(const FenceCreateInfo& info, void* placement, IFence** fence) {
    if (placement == nullptr || fence == nullptr) {
        return ErrorInvalidPointer;
    }
    Fence* f = new (placement) Fence();
    const Result result = f->Create(info, true);
    if (result != Success) {
        f->Destroy();
        *fence = nullptr;
        return result;
    }
    *fence = f;
    return Success;
}

// Follows CreateFence, but takes its state from an existing fence described by info.
Result Device::OpenFence(const FenceOpenInfo& info, void* placement, IFence** fence) {
    if (placement == nullptr || fence == nullptr) {
        return ErrorInvalidPointer;
    }
    Fence* f = new (placement) Fence();
    const Result result = f->Open(info);
    if (result != Success) {
        f->Destroy();
        *fence = nullptr;
        return result;
    }
    *fence = f;
    return Success;
}

// ---- Queues ----

size_t Device::GetQueueSize(const QueueCreateInfo& info, Result* result) const {
    // The engine type is tested before it is used as an index into engines_, so the order of these
    // conditions matters.
    const bool valid = info.queueType < 4 && info.engineType < EngineTypeCount &&
                       info.engineIndex < engines_[info.engineType].engineCount;
    if (result != nullptr) {
        *result = valid ? Success : ErrorInvalidValue;
    }
    size_t size = 0;
    // DMA queues use the DMA layer when there is one and otherwise fall through to the graphics
    // layer. Timer queues need just the plain context. The total covers the queue object followed
    // by its context.
    if (info.queueType == QueueTypeDma && dmaIpObject_ != nullptr) {
        size = dmaIpObject_->GetQueueContextSize(info);
    } else if (info.queueType <= QueueTypeDma) {
        size = gfxDevice_ == nullptr ? 0 : gfxDevice_->GetQueueContextSize(info);
    } else if (info.queueType == QueueTypeTimer) {
        size = sizeof(QueueContext);
    }
    return size + GetQueueObjectSize();
}

Result Device::CreateQueue(const QueueCreateInfo& info, void* placement, IQueue** queue) {
    if (placement == nullptr || queue == nullptr) {
        return ErrorInvalidPointer;
    }
    Result check = Success;
    // Called for its validation alone; the size is ignored and the caller must have reserved that
    // many bytes.
    GetQueueSize(info, &check);
    if (check != Success) {
        return check;
    }
    Queue* q = ConstructQueueObject(info, placement);
    // The context sits directly behind the queue object, the same arrangement GetQueueSize adds
    // up. Changing one without the other would put the context outside the storage.
    Result result = q->Init(static_cast<char*>(placement) + GetQueueObjectSize());
    if (result == Success) {
        result = q->LinkToEngine();
    }
    if (result != Success) {
        // Covers failures of both Init and LinkToEngine. The output pointer is not written on this
        // path, so callers must go by the result.
        q->Destroy();
        return result;
    }
    *queue = q;
    return Success;
}

// The list node is part of the queue, so adding needs no allocation. It also means a queue has to
// be removed before its storage is reused.
Result Device::AddQueue(Queue* queue) {
    std::lock_guard guard(lock_);
    queues_.PushBack(&queue->deviceNode);
    return Success;
}

void Device::RemoveQueue(Queue* queue) {
    std::lock_guard guard(lock_);
    IntrusiveList<Queue>::Unlink(&queue->deviceNode);
}

uint32_t Device::QueueCount() {
    std::lock_guard guard(lock_);
    return queues_.Count();
}

// Waits for the queues one after another with lock_ held throughout, so other threads adding or
// removing queues wait as well and the list cannot change under the loop.
Result Device::WaitIdle() {
    std::lock_guard guard(lock_);
    Result result = Success;
    queues_.ForEach([&result](ListNode<Queue>* node) {
        // ForEach has no early exit here, so after the first failure the remaining nodes are
        // visited without waiting and that first error is returned.
        if (result == Success) {
            result = node->data->WaitIdle();
        }
    });
    return result;
}

// ---- GPU memory ----

namespace {

// Checks the heap list and reports through allSystem whether it avoids both local heaps. The
// output is true for an empty list, which is the case for valid virtual memory.
Result ValidateHeaps(const GpuMemoryCreateInfo& info, bool isVirtual, bool* allSystem) {
    if (info.heapCount > MaxGpuMemoryHeaps) {
        return ErrorInvalidValue;
    }
    // Virtual memory has no backing and must name no heap, while other memory must name at least
    // one.
    if (isVirtual ? info.heapCount != 0 : info.heapCount == 0) {
        return ErrorInvalidValue;
    }
    *allSystem = true;
    for (uint32_t i = 0; i < info.heapCount; ++i) {
        if (info.heaps[i] >= HeapCount) {
            return ErrorInvalidValue;
        }
        if (info.heaps[i] <= GpuHeapLocalInvis) {
            *allSystem = false;
        }
    }
    return Success;
}

} // namespace

// Validates the request when result is given and returns the object size either way. A check runs
// only while r is still Success, so the first failure is the one reported and the order of the
// checks decides which error a caller sees.
size_t Device::GetGpuMemorySize(const GpuMemoryCreateInfo& info, Result* result) const {
    if (result != nullptr) {
        const MemoryProperties& m = memory_;
        const uint32_t f = info.flags;
        const bool isVirtual = (f & 1u) != 0 || (f & (1u << 13)) != 0;
        Result r = Success;
        // Without separate partitions, mirror and shared virtual ranges have no address space of
        // their own.
        if ((info.vaRange == VaRangeMirror || info.vaRange == VaRangeSvm) && (m.flags & MemoryFlag::Partitioned) == 0) {
            r = ErrorOutOfGpuMemory;
        }
        if (r == Success && (f & (1u << 10)) != 0) {
            // With bit 10 set, placement carries a pointer to an existing memory object instead of
            // an address. Its address must suit the requested alignment, its size must cover the
            // new one, and its alignment value and range must match exactly.
            const auto* source = reinterpret_cast<const GpuMemory*>(info.placement);
            if (source == nullptr) {
                r = ErrorInvalidPointer;
            } else {
                const uint64_t align = RoundUp(info.alignment, m.vaAlignment);
                if ((align != 0 && source->GpuVirtAddr() % align != 0) || source->Alignment() != info.alignment ||
                    source->Size() < info.size || source->VaRange() != info.vaRange) {
                    r = ErrorInvalidValue;
                }
            }
        }
        bool checkHeaps = true;
        if (r == Success && (f & (1u << 8)) != 0) {
            if (info.extension.pointer == nullptr) {
                r = -14;
                checkHeaps = false;
            } else {
                for (uint32_t v : info.extension.values) {
                    if (v == 0) {
                        r = ErrorInvalidValue;
                    }
                }
            }
        }
        if (r == Success && info.size == 0) {
            r = ErrorInvalidMemorySize;
        }
        bool allSystem = false;
        if (r == Success && checkHeaps) {
            r = ValidateHeaps(info, isVirtual, &allSystem);
        }
        // Sizes and alignments must be multiples of this unit. Under the defaults a 4096-byte
        // request passes for ordinary memory but fails for virtual memory, whose unit is 64 KiB.
        const uint64_t base = isVirtual ? m.largePageSizes[0] : m.pageSize;
        if (r == Success && base != 0 && info.alignment % base != 0) {
            r = ErrorInvalidAlignment;
        }
        if (r == Success && base != 0 && info.size % base != 0) {
            r = ErrorInvalidMemorySize;
        }
        // Bit 1 is accepted only when no local heap is listed, and bit 9 only when the device has
        // the matching memory flag.
        if (r == Success &&
            (((f & (1u << 1)) != 0 && !allSystem) || ((f & (1u << 9)) != 0 && (m.flags & MemoryFlag::Bit9) == 0))) {
            r = ErrorInvalidFlags;
        }
        if (r == Success && info.vaRange == VaRangeSvm &&
            ((m.flags & MemoryFlag::Bit10) == 0 || (platform_->GetFlags() & Platform::FlagSvmSupport) == 0)) {
            r = ErrorInvalidValue;
        }
        if (r == Success && (f & (1u << 11)) != 0 && (m.flags & MemoryFlag::Capability13) == 0) {
            r = ErrorInvalidFlags;
        }
        if (r == Success) {
            if (info.vaRange == VaRangeMirror) {
                // A mirror request gives an address inside the descriptor partition. It must be
                // aligned to the larger of the requested alignment and the page unit, and lie
                // within that partition.
                const VaRangeRecord& d = m.partitions[VaPartDescriptor];
                const uint64_t align = info.alignment > base ? info.alignment : base;
                if ((align != 0 && info.placement % align != 0) || info.placement < d.base ||
                    info.placement >= d.base + d.size) {
                    r = ErrorInvalidValue;
                }
            } else if (info.placement != 0 && (f & (1u << 10)) == 0) {
                // Outside the mirror range a non-zero placement has a meaning only with bit 10, so
                // it is refused otherwise.
                r = ErrorInvalidValue;
            }
        }
        *result = r;
    }
    return GetGpuMemoryObjectSize();
}

Result Device::CreateGpuMemory(const GpuMemoryCreateInfo& info, void* placement, GpuMemory** memory) {
    if (placement == nullptr || memory == nullptr) {
        return ErrorInvalidPointer;
    }
    Result check = Success;
    // Runs the full validation again, so creation does not depend on the caller having asked for
    // the size with a result pointer.
    GetGpuMemorySize(info, &check);
    if (check != Success) {
        *memory = nullptr;
        return check;
    }
    GpuMemory* m = ConstructGpuMemoryObject(placement);
    GpuMemoryInternalCreateInfo internal = {};
    internal.flags = 0x2;
    if ((info.flags & (1u << 12)) != 0) {
        internal.osValues[0] = 3;
    }
    const Result result = m->Init(info, internal);
    // Only negative codes are failures. A positive code still yields a memory object and is passed
    // on, so callers should not compare the result with Success alone.
    if (result < 0) {
        m->Destroy();
        *memory = nullptr;
        return result;
    }
    *memory = m;
    return result;
}

size_t Device::GetPinnedGpuMemorySize(const PinnedGpuMemoryCreateInfo& info, Result* result) const {
    if (result != nullptr) {
        // Pinning works on whole pages: the address must lie on a page boundary and the size must
        // be a non-zero multiple of the page size. With 4096-byte pages, 6000 bytes is refused.
        // The address is judged first when both are wrong.
        const uint64_t page = memory_.pageSize;
        *result = (reinterpret_cast<uint64_t>(info.sysMem) % page != 0) ? ErrorInvalidPointer
                  : (info.size % page != 0 || info.size == 0)           ? ErrorInvalidMemorySize
                                                                        : Success;
    }
    return GetGpuMemoryObjectSize();
}

Result Device::CreatePinnedGpuMemory(const PinnedGpuMemoryCreateInfo& info, void* placement, GpuMemory** memory) {
    if (placement == nullptr || memory == nullptr) {
        return ErrorInvalidPointer;
    }
    GpuMemory* m = ConstructGpuMemoryObject(placement);
    const Result result = m->InitPinned(info);
    // As in CreateGpuMemory, a positive code counts as success and keeps the object.
    if (result < 0) {
        m->Destroy();
        *memory = nullptr;
        return result;
    }
    *memory = m;
    return result;
}

size_t Device::GetSvmGpuMemorySize(const SvmGpuMemoryCreateInfo& info, Result* result) const {
    if (result != nullptr) {
        // Alignment is tested before size, so it is the error reported when neither is a multiple
        // of the page size.
        const uint64_t page = memory_.pageSize;
        *result = (info.alignment % page != 0) ? ErrorInvalidAlignment
                  : (info.size % page != 0)    ? ErrorInvalidMemorySize
                                               : Success;
    }
    return GetGpuMemoryObjectSize();
}

Result Device::CreateSvmGpuMemory(const SvmGpuMemoryCreateInfo& info, void* placement, GpuMemory** memory) {
    if (placement == nullptr || memory == nullptr) {
        return ErrorInvalidPointer;
    }
    // Tested before the object is built, so there is nothing to destroy on this path.
    if ((platform_->GetFlags() & Platform::FlagSvmSupport) == 0) {
        *memory = nullptr;
        return Unsupported;
    }
    GpuMemory* m = ConstructGpuMemoryObject(placement);
    const Result result = m->InitSharedVirtualMemory(info);
    if (result < 0) {
        m->Destroy();
        *memory = nullptr;
        return result;
    }
    *memory = m;
    return result;
}

size_t Device::GetSharedGpuMemorySize(const IGpuMemory* below, Result* result) const {
    const GpuMemory* source = GpuMemory::Of(below);
    if (result != nullptr) {
        *result = source == nullptr ? ErrorInvalidPointer : (source->PropertyFlags() & (1u << 4)) == 0 ? -32 : Success;
    }
    return GetGpuMemoryObjectSize();
}

// Builds a second memory object in this device's storage that refers to the source. Failure
// handling matches CreateGpuMemory, including positive codes being passed through.
Result Device::OpenSharedGpuMemory(GpuMemory* source, void* placement, GpuMemory** memory) {
    if (placement == nullptr || memory == nullptr || source == nullptr) {
        return ErrorInvalidPointer;
    }
    GpuMemory* m = ConstructGpuMemoryObject(placement);
    const Result result = m->InitShared(source);
    if (result < 0) {
        m->Destroy();
        *memory = nullptr;
        return result;
    }
    *memory = m;
    return result;
}

size_t Device::GetPeerGpuMemorySize(const IGpuMemory* source, Result* result) const {
    if (result != nullptr) {
        *result = source == nullptr ? ErrorInvalidPointer : Success;
    }
    return GetGpuMemoryObjectSize();
}

// Same construction steps as OpenSharedGpuMemory, but set up through InitPeer.
Result Device::OpenPeerGpuMemory(GpuMemory* source, void* placement, GpuMemory** memory) {
    if (placement == nullptr || memory == nullptr || source == nullptr) {
        return ErrorInvalidPointer;
    }
    GpuMemory* m = ConstructGpuMemoryObject(placement);
    const Result result = m->InitPeer(source);
    if (result < 0) {
        m->Destroy();
        *memory = nullptr;
        return result;
    }
    *memory = m;
    return result;
}

// ---- Queue semaphores ----

size_t Device::GetQueueSemaphoreSize(const QueueSemaphoreCreateInfo& info, Result* result) const {
    // The maximum must lie between one and the device limit, and the initial count may not exceed
    // it. A maximum of 4 accepts initial counts from 0 to 4.
    if (result != nullptr) {
        *result = (info.maxCount > 0 && info.maxCount <= maxSemaphoreCount_ && info.initialCount <= info.maxCount)
                      ? Success
                      : ErrorInvalidValue;
    }
    return sizeof(LocalQueueSemaphore);
}

Result Device::CreateQueueSemaphore(const QueueSemaphoreCreateInfo& info, void* placement,
                                    IQueueSemaphore** semaphore) {
    if (placement == nullptr || semaphore == nullptr) {
        return ErrorInvalidPointer;
    }
    // The constructor receives the device, and Init applies the counts. If Init fails, Destroy is
    // run on the object in place and the caller gets null.
    auto* s = new (placement) LocalQueueSemaphore(this);
    const Result result = s->Init(info);
    if (result != Success) {
        s->Destroy();
        *semaphore = nullptr;
        return result;
    }
    *semaphore = s;
    return Success;
}

size_t Device::GetSharedQueueSemaphoreSize(const IQueueSemaphore* source, Result* result) const {
    if (result != nullptr) {
        if (source == nullptr) {
            *result = ErrorInvalidPointer;
        } else {
            // Starting from zero means a query that leaves the flags unwritten is reported as an
            // incompatible device. That answer also takes precedence over the query's own error.
            uint32_t flags = 0;
            const Result query = GetMultiGpuCompatibility(QueueSemaphore::Of(source)->GetDevice(), &flags);
            *result = (flags & (1u << 4)) == 0 ? ErrorIncompatibleDevice : query;
        }
    }
    return sizeof(OpenedQueueSemaphore);
}

Result Device::OpenSharedQueueSemaphore(IQueueSemaphore* source, void* placement, IQueueSemaphore** semaphore) {
    if (placement == nullptr || semaphore == nullptr || source == nullptr) {
        return ErrorInvalidPointer;
    }
    // Uses a different class from CreateQueueSemaphore, so the storage must be sized with
    // GetSharedQueueSemaphoreSize.
    auto* s = new (placement) OpenedQueueSemaphore(this);
    const Result result = s->OpenFromSameProcess(QueueSemaphore::Of(source));
    if (result != Success) {
        s->Destroy();
        *semaphore = nullptr;
        return result;
    }
    *semaphore = s;
    return Success;
}

size_t Device::GetExternalSharedQueueSemaphoreSize(const ExternalQueueSemaphoreOpenInfo& info, Result* result) const {
    if (result != nullptr) {
        *result = info.handle == 0 ? ErrorInvalidPointer : Success;
    }
    // Opening an outside handle builds a LocalQueueSemaphore, so its size is the one reported.
    return sizeof(LocalQueueSemaphore);
}

Result Device::OpenExternalSharedQueueSemaphore(const ExternalQueueSemaphoreOpenInfo& info, void* placement,
                                                IQueueSemaphore** semaphore) {
    if (placement == nullptr || semaphore == nullptr) {
        return ErrorInvalidPointer;
    }
    auto* s = new (placement) LocalQueueSemaphore(this);
    const Result result = s->OpenFromOutsideHandle(info);
    if (result != Success) {
        s->Destroy();
        *semaphore = nullptr;
        return result;
    }
    // Runs only once the handle has been opened, and before the caller can see the semaphore.
    s->ResetAfterOpen();
    *semaphore = s;
    return Success;
}

// ---- GPU events, command allocators and command buffers ----

size_t Device::GetGpuEventSize(const GpuEventCreateInfo&, Result* result) const {
    if (result != nullptr) {
        *result = Success;
    }
    return sizeof(GpuEvent);
}

Result Device::CreateGpuEvent(const GpuEventCreateInfo& info, void* placement, GpuEvent** event) {
    if (placement == nullptr || event == nullptr) {
        return ErrorInvalidPointer;
    }
    // The create info goes to the constructor, and Init does the part that can fail.
    auto* e = new (placement) GpuEvent(this, info);
    const Result result = e->Init();
    if (result != Success) {
        e->Destroy();
        *event = nullptr;
        return result;
    }
    *event = e;
    return Success;
}

size_t Device::GetCmdAllocatorSize(const CmdAllocatorCreateInfo& info, Result* result) const {
    return CmdAllocator::GetSize(info, result);
}

Result Device::CreateCmdAllocator(const CmdAllocatorCreateInfo& info, void* placement, ICmdAllocator** allocator) {
    if (placement == nullptr || allocator == nullptr) {
        return ErrorInvalidPointer;
    }
    auto* a = new (placement) CmdAllocator(this, info);
    // The locks are set up apart from the constructor and before the pointer is handed out, so no
    // caller sees an allocator without them.
    a->InitLocks();
    *allocator = a;
    return Success;
}

// Asks the layer that would build the command buffer for its size. Types beyond DMA get size 0 and
// an error.
size_t Device::GetCmdBufferSize(const CmdBufferCreateInfo& info, Result* result) const {
    if (info.queueType > QueueTypeDma) {
        if (result != nullptr) {
            *result = ErrorInvalidQueueType;
        }
        return 0;
    }
    Result r = Success;
    size_t size = 0;
    // The choice of layer must stay the same as in CreateCmdBuffer. If they differed, the storage
    // could be sized for one layer's object and filled by another's.
    if (info.queueType == QueueTypeDma && dmaIpObject_ != nullptr) {
        size = dmaIpObject_->GetCmdBufferSize(info, &r);
    } else if (gfxDevice_ != nullptr) {
        size = gfxDevice_->GetCmdBufferSize(info, &r);
    } else {
        r = ErrorUnavailable;
    }
    if (result != nullptr) {
        *result = r;
    }
    return size;
}

Result Device::CreateCmdBuffer(const CmdBufferCreateInfo& info, void* placement, CmdBuffer** cmdBuffer) {
    if (placement == nullptr || cmdBuffer == nullptr) {
        return ErrorInvalidPointer;
    }
    if (info.queueType > QueueTypeDma) {
        return ErrorInvalidQueueType;
    }
    CmdBuffer* cb = nullptr;
    // This result stands when neither layer can take the request.
    Result result = ErrorUnavailable;
    if (info.queueType == QueueTypeDma && dmaIpObject_ != nullptr) {
        result = dmaIpObject_->CreateCmdBuffer(info, placement, &cb);
    } else if (gfxDevice_ != nullptr) {
        result = gfxDevice_->CreateCmdBuffer(info, placement, &cb);
    }
    if (result == Success) {
        // The layer only constructs the buffer; the shared Init completes it. If that fails, the
        // buffer is destroyed and cb cleared, so the caller receives null with the error.
        result = cb->Init(CmdBufferInternalCreateInfo{0});
        if (result != Success) {
            cb->Destroy();
            cb = nullptr;
        }
    }
    *cmdBuffer = cb;
    return result;
}

} // namespace Platform
