/*
 * Brings up the device object of one GPU from two raw information blocks and serves the kernel
 * requests made through it afterwards. The constructor copies the blocks; Init decodes them at
 * fixed byte offsets in dependent stages: registry reader, settings, chip and engine properties,
 * node mapping, memory properties and last the per-level sub-devices. A stage that fails keeps the
 * later ones from running. OsLateInit builds on the engine and memory values Init leaves behind,
 * so it has to come after it. The remaining methods send escapes and thunk calls with the
 * adapter's handles, or read settings through the registry reader.
 */
#include "wddm/Device.h"

#include "core/AllocCallbacks.h"
#include "core/ChipIpLevels.h"
#include "core/KernelStatus.h"
#include "core/PathUtil.h"
#include "d3dkmthk.h"
#include "gfxip/EngineProperties.h"
#include "gfxip/FormatFeatureTables.h"
#include "gfxip/NewestChipProperties.h"
#include "gfxip/OlderChipProperties.h"
#include "wddm/Adapter.h"
#include "wddm/Escape.h"
#include "wddm/GpuMemory.h"
#include "wddm/Platform.h"
#include "wddm/RegistryReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace Wddm {

using ::Platform::EngineInfo;
using ::Platform::Result;

namespace {

// Offsets in block 1.
constexpr uint32_t kB1MemoryType = 84;
constexpr uint32_t kB1BusWidth = 88;
constexpr uint32_t kB1RegistryPath = 232;
constexpr uint32_t kB1RegistryPathMax = 376;
constexpr uint32_t kB1Interface = 500;
constexpr uint32_t kB1IpValue = 520;
constexpr uint32_t kB1EnabledRbs = 596;
constexpr uint32_t kB1NodeLimit = 620;

// Offsets in block 2.
constexpr uint32_t kB2SettingsByte = 520;
constexpr uint32_t kB2Flags1536 = 1536;
constexpr uint32_t kB2GpuFeature = 2184;
constexpr uint32_t kB2PackedBits = 2196;
constexpr uint32_t kB2EngineCount = 2200;
// One byte per kernel node, unlike the dwords around it; MapEngines indexes it by node number.
constexpr uint32_t kB2NodeKinds = 2204;
constexpr uint32_t kB2GfxValueA = 2272;
constexpr uint32_t kB2GfxValueB = 2268;
constexpr uint32_t kB2CounterFrequency = 2596;
constexpr uint32_t kB2EngineClock = 2600;
// Only two bytes after the engine clock: both clocks are 16-bit, and a 32-bit read of either would
// mix in its neighbour.
constexpr uint32_t kB2MemoryClock = 2602;
constexpr uint32_t kB2ChipId = 2624;
constexpr uint32_t kB2CapSystemMemory = 10756;
constexpr uint32_t kB2MemoryProperty0 = 10776;
constexpr uint32_t kB2CapAlignment = 10788;
constexpr uint32_t kB2HeapCount = 10792;
constexpr uint32_t kB2HeapRecords = 10796;
constexpr uint32_t kB2FirstPartitionEnd = 11588;
constexpr uint32_t kB2MemoryProperty1 = 11596;
constexpr uint32_t kB2MemoryFlags = 11600;
constexpr uint32_t kB2OlderNodeBits = 11732;
constexpr uint32_t kB2FeatureWord = 11776;
constexpr uint32_t kB2MemoryBits = 11788;
constexpr uint32_t kB2PageBits = 11800;
constexpr uint32_t kB2PropertyBits = 11804;
// One 64-bit value per kernel node, in the same node order as the bytes at kB2NodeKinds.
constexpr uint32_t kB2NodeValues = 12684;

uint32_t U32(const uint8_t* block, uint32_t offset) { return ReadAt<uint32_t>(block, offset); }
uint64_t U64(const uint8_t* block, uint32_t offset) { return ReadAt<uint64_t>(block, offset); }
bool Bit(uint32_t word, uint32_t bit) { return ((word >> bit) & 1u) != 0; }

// Clears the bit as well as setting it, so a value left by earlier defaults or chip setup does not
// survive when the kernel reports the opposite.
void AssignBit(uint32_t* word, uint32_t bit, bool on) { *word = on ? (*word | (1u << bit)) : (*word & ~(1u << bit)); }

::Platform::SubObjectSizes SubObjectSizesFor(const uint8_t* block1, const uint8_t* block2) {
    // Works on the caller's blocks because it runs while the base class is being constructed,
    // before block1_ and block2_ hold anything. The zeroed info matters: DetermineGfxLevel leaves
    // it alone for a chip it does not serve, so the factories are then asked for level 0. A level
    // without a factory contributes size 0.
    GfxLevelInfo info = {};
    DetermineGfxLevel(U32(block2, GpuBlock2::FamilyId), U32(block2, GpuBlock2::RevisionId), U32(block1, kB1IpValue),
                      &info);
    const ::Platform::GfxIpFactory* gfx = ::Platform::GfxIpFactoryForLevel(info.gfxLevel);
    const ::Platform::DmaIpFactory* dma = ::Platform::DmaIpFactoryForLevel(info.dmaLevel);
    return {gfx != nullptr ? gfx->gfxDeviceSize : 0, dma != nullptr ? dma->objectSize : 0};
}

} // namespace

// Looks the chip up by family, revision and IP value. On false, info is left untouched, so a
// caller that ignores the result has to initialise it first.
bool DetermineGfxLevel(uint32_t family, uint32_t revision, uint32_t ip, GfxLevelInfo* info) {
    ::Platform::ChipIpLevels levels = {};
    const bool served = ::Platform::GetChipIpLevels(family, revision, ip, &levels);
    if (served) {
        info->gfxLevel = levels.gfxIpLevel;
        info->dmaLevel = levels.dmaIpLevel;
        info->ipValue = ip;
    }
    return served;
}

// Folds the kernel's execution state into a result. States 2, 3, 4 and 6 all mean the device is
// lost to the caller, while 5 stays apart as a memory shortage and 7 has its own code, -87. State
// 0 and anything above 7 become ErrorUnknown, so an unexpected state is not taken for success.
Result DeviceExecutionStateToResult(uint32_t state) {
    switch (state) {
    case 1: return ::Platform::Success;
    case 2:
    case 3:
    case 4:
    case 6: return ::Platform::ErrorDeviceLost;
    case 5: return ::Platform::ErrorOutOfGpuMemory;
    case 7: return -87;
    default: return ::Platform::ErrorUnknown;
    }
}

// MakeCoreThunks receives this before the constructor body has filled the blocks and the engine
// table, so it must not read them. Both source blocks must be at least as large as the member
// arrays, since the copies take the member sizes; after that the caller's buffers are no longer
// needed here.
Device::Device(Platform* platform, Adapter* adapter, uint32_t deviceIndex, uint32_t gpuIndex, uint32_t screenCount,
               const uint8_t* block1, const uint8_t* block2, uint64_t placementOffset)
    : ::Platform::Device(platform, deviceIndex, screenCount, placementOffset, SubObjectSizesFor(block1, block2), 31),
      wddmPlatform_(platform), adapter_(adapter), coreThunks_(MakeCoreThunks(this)), gpuIndex_(gpuIndex) {
    std::memcpy(block1_, block1, sizeof block1_);
    std::memcpy(block2_, block2, sizeof block2_);
    // Zero cannot mark a free slot because kind 0 is a real node kind in MapEngines, hence the
    // separate empty value.
    for (auto& type : engineKinds_) {
        std::fill(std::begin(type), std::end(type), EmptyEngineKind);
    }
}

Device::~Device() {
    // Whoever was told of the screens may be gone before the device.
    ForgetScreenCallbacks();
    DestroyPrivateScreens();
    if (kmdRegistryBuffer_ != nullptr) {
        ::Platform::Release(GetAllocCallbacks(), kmdRegistryBuffer_);
    }
    if (registryReader_ != nullptr) {
        // The reader is owned by the device and is shut down in two steps, Release before Destroy.
        // It is null when Init did not get as far as creating it.
        registryReader_->Release();
        RegistryReader::Destroy(registryReader_);
    }
}

const KernelThunks& Device::Thunks() const { return wddmPlatform_->Thunks(); }

uint32_t Device::AdapterHandle() const { return adapter_->AdapterHandle(); }

uint32_t Device::KernelDeviceHandle() const { return adapter_->DeviceHandle(); }

const ::Platform::KernelThunks* Device::GetKernelThunks() const { return &coreThunks_; }

// Returns the kernel node kind that MapEngines stored for this engine instance. Out-of-range
// arguments and instances without a node give the same answer, EmptyEngineKind, so callers need
// one check only.
uint32_t Device::EngineNodeKind(uint32_t engineType, uint32_t instance) const {
    if (engineType >= ::Platform::EngineTypeCount || instance >= ::Platform::MaxEnginesPerType) {
        return EmptyEngineKind;
    }
    return engineKinds_[engineType][instance];
}

// Base 0 lets the text choose its notation: "75", "0x4B" and "0113" all give 75. Characters after
// the number are ignored. On failure value keeps what it held, which lets Init put its default in
// place beforehand.
bool Device::ParseAutoBase(const char* text, uint32_t* value) {
    // strtoull sets errno on overflow but does not reset it on success, so a leftover error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    // A leading minus sign wraps to a huge 64-bit number, so "-1" fails the range test as well.
    if (end == text || errno != 0 || v > 0xFFFFFFFFull) {
        return false;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

// Takes half of what remains after 512 MiB, but at least 64 MiB, then rounds down to the
// alignment. 16 GiB gives (16384 - 512) / 2 = 7936 MiB; up to 640 MiB of memory the 64 MiB floor
// decides.
uint64_t Device::ComputeSystemMemoryCap(uint64_t totalPhysical, uint32_t alignment) {
    constexpr uint64_t kMiB = 1024 * 1024;
    // Below 512 MiB nothing is left over to halve; the floor applies instead
    // of a wrapped subtraction that would exceed all memory.
    const uint64_t half = totalPhysical > 512 * kMiB ? (totalPhysical - 512 * kMiB) / 2 : 0;
    uint64_t cap = std::max(half, 64 * kMiB);
    // Zero means no alignment and would divide by zero below. The remainder is used instead of a
    // mask, so the alignment need not be a power of two.
    if (alignment != 0) {
        cap -= cap % alignment;
    }
    return cap;
}

// ---- Init ----

Result Device::CreateRegistryReader() {
    // One zeroed byte more than the field holds, so a path that fills the field completely is
    // still terminated for strrchr.
    char path[kB1RegistryPathMax + 1] = {};
    std::memcpy(path, block1_ + kB1RegistryPath, kB1RegistryPathMax);
    // Cuts off the last path component, so the reader is opened on the parent key. A path without
    // a backslash has no parent and makes Init fail.
    char* cut = std::strrchr(path, '\\');
    if (cut == nullptr) {
        return ::Platform::ErrorInitializationFailed;
    }
    *cut = 0;
    // Settled before Create because the reader is created with it, and every later ReadSetting
    // call here passes the same value.
    directRegistry_ = adapter_->Header().DriverModelVersion() >= 0x2400 && Bit(block2_[kB2SettingsByte], 1);
    return RegistryReader::Create(wddmPlatform_, path, wddmPlatform_->GetClientApiName(), &registryReader_,
                                  directRegistry_, adapter_);
}

// Reads a string under the fixed key 5, which no scope of ReadSettingInternal maps to. An empty
// string counts as missing, so callers fall back to their defaults.
bool Device::ReadInitValue(const char* name, char* text, uint32_t size) const {
    if (registryReader_ == nullptr) {
        return false;
    }
    // Cleared first so that a read that reports success without writing text fails the test below
    // instead of returning stale bytes.
    text[0] = 0;
    return registryReader_->ReadSetting(name, ::Platform::SettingString, text, 5, directRegistry_, size) &&
           text[0] != 0;
}

void Device::InitAdapterName() {
    if (wddmPlatform_->UseEmulationThunks() || wddmPlatform_->OsSwitchB()) {
        std::strncpy(adapterName_, "Emulated GPU", sizeof adapterName_ - 1);
    } else if (!ReadInitValue("DriverDesc", adapterName_, sizeof adapterName_)) {
        std::strncpy(adapterName_, "Unknown Qvx GPU", sizeof adapterName_ - 1);
    }
    // strncpy adds no terminator when the source fills the space it is given, so the last byte is
    // set by hand.
    adapterName_[sizeof adapterName_ - 1] = 0;
}

// Fills chip.older for levels 1 to 4 or chip.newest for level 5, each from its own block 2 layout;
// the same offset means different things in the two branches. For other levels neither branch
// runs, the counter summary stays zero and only the DMA properties are set. MapEngines and
// InitMemoryProperties run after this and refine the records written here.
Result Device::InitGfxProperties() {
    ::Platform::ChipProperties& chip = ChipProps();
    EngineInfo* engines = &EngineProps(0);
    const uint32_t level = gfxLevels_.gfxLevel;
    GfxIp::PerfCounterSummary summary = {};
    uint32_t firstTerm = 0;
    if (level >= 1 && level <= 4) {
        ::Platform::OlderChipProperties& o = chip.older;
        // The raw register values go in ahead of InitChipProperties, and the reported overrides
        // below go in ahead of FinalizeChipProperties, so each call works on a record that already
        // holds what the kernel reported up to that point.
        o.memoryConfig = U32(block2_, 3072);
        o.addrConfig = U32(block2_, 3076);
        o.tilingConfig = U32(block2_, 3080);
        o.configValueD = U32(block2_, 3348);
        o.backendDisableMask = ReadAt<uint16_t>(block2_, 3086);
        o.configValueF = U32(block2_, 3368);
        std::memcpy(o.tileModeRegisters, block2_ + 3088, 128);
        std::memcpy(o.macroTileModeRegisters, block2_ + 3284, 64);
        std::memcpy(o.cuMaskA, block2_ + 3240, 16);
        std::memcpy(o.cuMaskB, block2_ + 3352, 16);
        Ardo1::InitChipProperties(gfxLevels_.ipValue, &chip);
        // Not in ascending order: the position in this list, not the offset, decides the slot in
        // reportedValues.
        const uint32_t reported[12] = {3392, 3396, 3400, 3408, 3412, 3404, 3416, 3420, 3424, 3436, 3440, 3428};
        for (uint32_t i = 0; i < 12; ++i) {
            o.reportedValues[i] = U32(block2_, reported[i]);
        }
        AssignBit(&o.capabilityFlags, 0, Bit(U32(block2_, 3432), 0));
        AssignBit(&o.capabilityFlags, 2, Bit(U32(block2_, 3372), 0));
        AssignBit(&o.capabilityFlags, 10, Bit(U32(block2_, kB2MemoryBits), 1));
        AssignBit(&o.capabilityFlags, 11, Bit(U32(block2_, 3372), 3));
        Ardo1::FinalizeChipProperties(&chip);
        o.activeRbCount = U32(block1_, kB1EnabledRbs);
        Ardo1::FillPerfCounterSummary(chip, &summary);
        SetFormatSupportTable(Ardo1::GetFormatFeatureTable(level));
        // A zero version means the kernel reported no firmware; the pair and its flag 0x10000 are
        // then left alone. The same test is used for each firmware pair in both branches.
        if (U32(block2_, 3460) != 0) {
            engines[::Platform::EngineTypeDma].firmwareVersion = U32(block2_, 3460);
            engines[::Platform::EngineTypeDma].firmwareFeature = U32(block2_, 3464);
            engines[::Platform::EngineTypeDma].flags |= 0x10000;
        }
        if (U32(block2_, 3452) != 0) {
            engines[::Platform::EngineTypeUniversal].firmwareVersion = U32(block2_, 3452);
            engines[::Platform::EngineTypeUniversal].firmwareFeature = U32(block2_, 3456);
            engines[::Platform::EngineTypeUniversal].flags |= 0x10000;
        }
        Ardo1::InitEngineProperties(level, chip.familyId, chip.revisionId, engines);
        reportedChipValues_[0] = U32(block2_, 3476);
        reportedChipValues_[1] = U32(block2_, 3216);
        engines[::Platform::EngineTypeExclusiveCompute].limits[0] = U32(block2_, 3472);
        firstTerm = U32(block2_, 3220);
    } else if (level == 5) {
        SetFormatSupportTable(Ardo4::GetFormatFeatureTable());
        ::Platform::NewestChipProperties& n = chip.newest;
        // Each mask list holds four dwords, the first at 3104 to 3119 and the second from 3120 on.
        // A larger count would read the second list as part of the first.
        const uint32_t se = std::min(U32(block2_, 3168), 4u);
        for (uint32_t e = 0; e < se; ++e) {
            n.cuMaskA[0][e] = U32(block2_, 3104 + 4 * e);
            n.cuMaskB[0][e] = U32(block2_, 3120 + 4 * e);
        }
        Ardo4::InitChipProperties(&chip);
        AssignBit(&n.capabilityFlags, 0, Bit(U32(block2_, 3196), 0));
        n.addrConfig = U32(block2_, 3072);
        n.backendDisableMask = ReadAt<uint16_t>(block2_, 3078);
        n.numShaderEngines = U32(block2_, 3168);
        n.numShaderArrays = U32(block2_, 3176);
        n.numRbPerShaderEngine = U32(block2_, 3172);
        n.waveSize = U32(block2_, 3164);
        n.vgprsPerSimd = U32(block2_, 3160);
        n.numCuPerShaderArray = U32(block2_, 3180);
        n.numL2Channels = U32(block2_, 3188);
        n.fixedValueA = U32(block2_, 3200);
        n.fixedValueB = U32(block2_, 3204);
        n.familyValueA = U32(block2_, 3192);
        AssignBit(&n.capabilityFlags, 10, Bit(U32(block2_, kB2MemoryBits), 1));
        Ardo4::FinalizeChipProperties(&chip);
        n.activeRbCount = U32(block1_, kB1EnabledRbs);
        // The records are packed 12 bytes apart, a 64-bit value followed by a 32-bit one, so the
        // 64-bit reads do not all fall on 8-byte boundaries.
        const uint32_t pairs[4] = {3240, 3252, 3264, 3276};
        for (uint32_t i = 0; i < 4; ++i) {
            n.reportedPairs[i][0] = U64(block2_, pairs[i]);
            n.reportedPairs[i][1] = U32(block2_, pairs[i] + 8);
        }
        Ardo4::FillPerfCounterSummary(chip, &summary);
        // Placed after the chip setup calls so that bit 14 is off under emulation even if one of
        // them has set it.
        if (wddmPlatform_->UseEmulationThunks()) {
            n.capabilityFlags &= ~(1u << 14);
        }
        if (U32(block2_, 3224) != 0) {
            engines[::Platform::EngineTypeDma].firmwareVersion = U32(block2_, 3224);
            engines[::Platform::EngineTypeDma].firmwareFeature = U32(block2_, 3228);
            engines[::Platform::EngineTypeDma].flags |= 0x10000;
        }
        if (U32(block2_, 3216) != 0) {
            engines[::Platform::EngineTypeUniversal].firmwareVersion = U32(block2_, 3216);
            engines[::Platform::EngineTypeUniversal].firmwareFeature = U32(block2_, 3220);
            engines[::Platform::EngineTypeUniversal].flags |= 0x10000;
        }
        Ardo4::InitEngineProperties(engines);
        reportedChipValues_[0] = U32(block2_, 3288);
        reportedChipValues_[1] = U32(block2_, 3080);
        engines[::Platform::EngineTypeExclusiveCompute].limits[0] = U32(block2_, 3236);
        firstTerm = U32(block2_, 3084);
    }
    perfSummary_ = summary;
    GfxIp::InitDmaEngineProperties(gfxLevels_.dmaLevel, engines);
    EngineInfo& universal = engines[::Platform::EngineTypeUniversal];
    // The subtraction is unsigned, so it is guarded: 64 reported with 16 reserved leaves 48, while
    // 8 reported with 16 reserved gives 0 rather than a number near four billion. Where no level
    // branch ran, firstTerm is 0 and so is the result.
    universal.reservationAvailable =
        firstTerm > universal.reservationReserved ? firstTerm - universal.reservationReserved : 0;
    return ::Platform::Success;
}

// Walks the kernel's nodes in order and hands each one to an engine type by its kind, so instance
// numbers follow node order. Several kinds can share a type, and all nodes of a type share one
// EngineInfo. It counts upwards from engineCount and merges limits by maximum, so it must run
// once, after InitGfxProperties.
void Device::MapEngines() {
    const uint32_t level = gfxLevels_.gfxLevel;
    const bool takeKernelBits = (wddmPlatform_->GetFlags() & (1u << 5)) != 0;
    for (uint32_t j = 0; j < KernelNodeCount; ++j) {
        const uint32_t k = block2_[kB2NodeKinds + j];
        if (k >= NodeKindCount) {
            continue;
        }
        // Recorded before any filter below, so a kind that maps to no engine type can still be
        // looked up. When several nodes have the same kind, the last one stays.
        kindToNode_[k] = j;
        uint32_t t;
        if (k == 0) {
            t = 0;
        } else if (k == 5 || k == 6 || (k >= 11 && k <= 16)) {
            t = 1;
        } else if (k >= 24 && k <= 26) {
            t = 2;
        } else if ((k == 4 || k == 7) && gfxLevels_.dmaLevel != 0) {
            t = 3;
        } else if (k == 18) {
            t = 4;
        } else if (k == 27) {
            t = 5;
        } else {
            continue;
        }
        // Without a graphics level the types that depend on it get no instances; types 3 and 4
        // remain possible.
        if ((t == 0 || t == 1 || t == 2 || t == 5) && level == 0) {
            continue;
        }
        EngineInfo& e = EngineProps(t);
        const uint32_t n = e.engineCount;
        if (n >= ::Platform::MaxEnginesPerType) {
            // The record holds eight instances; further nodes of the kind
            // cannot be addressed and are left out.
            continue;
        }
        // The slot that EngineNodeKind reads back for this type and instance.
        engineKinds_[t][n] = k;
        if (takeKernelBits) {
            const bool bit =
                level >= 5 ? Bit(U32(block2_, kB2FeatureWord), 13) : Bit(U32(block2_, kB2OlderNodeBits), k);
            // The flag belongs to the type, not the instance, so the last node mapped to the type
            // decides it. From level 5 on one common bit serves all kinds; older levels have one
            // bit per node kind.
            AssignBit(&e.flags, 17, bit);
        }
        if (t == 2) {
            // Turns kinds 24, 25 and 26 into the single-bit values 1, 2 and 4.
            e.instanceKind[n] = k == 24 ? 1 : k == 25 ? 2 : 4;
        }
        e.engineCount = n + 1;
        const uint64_t value = U64(block2_, kB2NodeValues + 8 * j);
        const uint32_t lo = static_cast<uint32_t>(value);
        const uint32_t hi = static_cast<uint32_t>(value >> 32);
        // An all-zero value means no limits were reported, so minimums are used. They are applied
        // with max because an earlier node of the type may already have raised the fields.
        if (lo == 0 && hi == 0) {
            e.flags |= 0x3;
            e.sizeB = std::max(e.sizeB, 1u);
            e.limitA = std::max(e.limitA, 4u);
        } else {
            e.limitA = std::max(e.limitA, lo);
            // Rounds the high half up to units of four: 6 gives (6 + 3) / 4 = 2. The sum is done
            // in 64 bits because a high half close to 2^32 would wrap.
            e.sizeB = std::max(e.sizeB, static_cast<uint32_t>((uint64_t{hi} + 3) / 4));
        }
    }
}

// Chooses the address range by interface, decodes the reported memory data, then builds the
// address layout and the heaps. It relies on the defaults from InitMemoryDefaults for whatever the
// kernel reports as zero, and on the adapter's range when interface bit 7 is set.
Result Device::InitMemoryProperties() {
    ::Platform::MemoryProperties& m = MemoryProps();
    const bool second = Bit(block1_[kB1Interface], 7);
    const uint32_t featureWord = U32(block2_, kB2FeatureWord);
    if (second) {
        if ((wddmPlatform_->GetFlags() & (1u << 5)) != 0) {
            const bool svm = gfxLevels_.gfxLevel >= 5 ? Bit(featureWord, 13) : U32(block2_, kB2OlderNodeBits) != 0;
            AssignBit(&m.flags, 12, svm);
            if (svm) {
                m.svmSize = U64(block2_, 512);
            }
        }
        m.vaStart = adapter_->VaStart();
        m.vaEnd = adapter_->VaEnd();
        // The boundary comes from block 2 but the range from the adapter, so it is held within
        // that range.
        firstPartitionEnd_ = std::min(U64(block2_, kB2FirstPartitionEnd), m.vaEnd);
        granularities_[0] = 4096;
        granularities_[1] = 65536;
        granularities_[2] = 4096;
    } else {
        m.vaStart = U64(block2_, GpuBlock2::VaStart);
        m.vaEnd = U64(block2_, GpuBlock2::VaEnd);
        firstPartitionEnd_ = U64(block2_, kB2FirstPartitionEnd);
        granularities_[0] = 4096;
        granularities_[1] = 65536;
        granularities_[2] = 65536;
    }
    static const uint32_t kTypes[] = {0, 1, 4, 2, 3, 6};
    const uint32_t code = U32(block1_, kB1MemoryType);
    // Codes from 6 on become type 0. The result also indexes the next table: code 2 becomes type
    // 4, which gives 4 in memoryWord2, while code 3 becomes type 2 and gives 2.
    m.memoryType = code < 6 ? kTypes[code] : 0;
    static const uint32_t kTransfers[] = {0, 2, 2, 2, 4, 4, 2, 2};
    m.memoryWord2 = kTransfers[m.memoryType & 7];
    m.busWidth = U32(block1_, kB1BusWidth);

    for (uint32_t i = 0; i < 3; ++i) {
        reportedMemory_.values[i] = U32(block2_, kB2MemoryProperty0 + 4 * i);
    }
    // At least 1 because InitEngineFlags divides by a product that contains it.
    reportedMemory_.unit = std::max(U32(block2_, kB2MemoryProperty1), 1u);
    reportedMemory_.property11380 = U32(block2_, 11380);
    // Two shift counts share the dword, in bits 0 to 5 and 12 to 17. For 0x9004 the first is 4,
    // giving 64 KiB, and the second is 9, giving 2 MiB.
    m.largePageSizes[0] = uint64_t{4096} << (U32(block2_, kB2PageBits) & 0x3F);
    m.largePageSizes[1] = uint64_t{4096} << ((U32(block2_, kB2PageBits) >> 12) & 0x3F);
    reportedMemory_.pageFlags[0] = Bit(U32(block2_, kB2MemoryBits), 4) && Bit(U32(block2_, kB2PageBits), 24);
    reportedMemory_.pageFlags[1] = Bit(U32(block2_, kB2MemoryBits), 4) && Bit(U32(block2_, kB2PageBits), 25);
    reportedMemory_.sizes[0] = U64(block2_, 11644);
    reportedMemory_.sizes[1] = U64(block2_, 11664);
    reportedMemory_.sizes[2] = U64(block2_, 2580);
    reportedMemory_.sizes[3] = U64(block2_, 2588);
    reportedMemory_.sizes[4] = Bit(featureWord, 22) ? U64(block2_, 2628) : 0;
    addressOffset_ = 0;

    // The kernel's count sizes the record list; more than the list holds is
    // cut to what fits.
    reportedMemory_.heapCount = std::min(U32(block2_, kB2HeapCount), MaxReportedHeaps);
    for (uint32_t i = 0; i < reportedMemory_.heapCount; ++i) {
        reportedMemory_.heaps[i][0] = U64(block2_, kB2HeapRecords + 16 * i);
        reportedMemory_.heaps[i][1] = U64(block2_, kB2HeapRecords + 16 * i + 8);
    }

    const uint32_t memFlags = U32(block2_, kB2MemoryFlags);
    AssignBit(&m.flags, 4, Bit(memFlags, 0));
    AssignBit(&m.flags, 6, Bit(memFlags, 1));
    // Zero means no boundary was reported: the first partition then covers the range to its end
    // and flag 5 stays as it was. A real boundary sets the flag.
    if (firstPartitionEnd_ == 0) {
        firstPartitionEnd_ = m.vaEnd;
    } else {
        m.flags |= 1u << 5;
    }
    m.flags |= (1u << 1) | (1u << 2) | (1u << 10);
    AssignBit(&m.flags, 0, Bit(U32(block2_, kB2MemoryBits), 3));
    // Flags 3 and 9 are opposites and tell later code which of the two interfaces supplied the
    // address range.
    AssignBit(&m.flags, 3, !second);
    AssignBit(&m.flags, 9, second);
    m.flags &= ~(1u << 13);

    // The kernel's segment sizes size the heaps when it reports them.
    if (reportedMemory_.sizes[0] != 0) {
        m.localVisibleHeapSize = reportedMemory_.sizes[0];
    }
    if (reportedMemory_.sizes[1] != 0) {
        m.localInvisibleHeapSize = reportedMemory_.sizes[1];
    }
    if (reportedMemory_.sizes[2] != 0) {
        m.systemHeapSize = reportedMemory_.sizes[2];
    }
    ::Platform::ChipProperties& chip = ChipProps();
    // Falls back to 40 bits when the chip data gives no width; ComputeVaLayout needs a value.
    chip.addressWidth = chip.virtualAddressBits != 0 ? chip.virtualAddressBits : 40;
    const Result layout = ComputeVaLayout(chip.addressWidth);
    // Leaving here skips InitHeaps and the system memory cap, since the heaps are only set up once
    // a layout exists.
    if (layout != ::Platform::Success) {
        return layout;
    }
    InitHeaps();

    if (U32(block2_, kB2CapSystemMemory) >= 1) {
        MEMORYSTATUSEX status = {};
        // GlobalMemoryStatusEx fails unless the structure's size is filled in beforehand.
        status.dwLength = sizeof status;
        if (!GlobalMemoryStatusEx(&status)) {
            return ::Platform::ErrorInitializationFailed;
        }
        systemMemoryCap_ = ComputeSystemMemoryCap(status.ullTotalPhys, U32(block2_, kB2CapAlignment));
    }
    return ::Platform::Success;
}

// The order of the steps carries the dependencies. gfxLevels_ comes first because the property
// stages branch on it, and the registry reader precedes every named value read below. The caller
// passes the levels in, normally as DetermineGfxLevel produced them.
Result Device::Init(const GfxLevelInfo& info) {
    gfxLevels_ = info;
    ::Platform::ChipProperties& chip = ChipProps();
    chip.vendorId = U32(block2_, GpuBlock2::VendorId);
    chip.deviceId = U32(block2_, GpuBlock2::DeviceId);
    chip.familyId = U32(block2_, GpuBlock2::FamilyId);
    chip.revisionId = U32(block2_, GpuBlock2::RevisionId);
    chip.chipIdValue = U32(block2_, kB2ChipId);
    chip.gpuIndex = gpuIndex_;
    chip.gfxIpLevel = info.gfxLevel;
    chip.dmaIpLevel = info.dmaLevel;
    chip.ipValue = U32(block1_, kB1IpValue);
    chip.gpuType = U32(block2_, kB2GpuFeature);
    counterFrequency_ = U32(block2_, kB2CounterFrequency);
    packedProperties_ = U32(block2_, kB2PackedBits);
    gfxValues_[0] = U32(block2_, kB2GfxValueA);
    gfxValues_[1] = U32(block2_, kB2GfxValueB);

    Result result = CreateRegistryReader();
    if (result != ::Platform::Success) {
        return result;
    }
    char text[RegistryTextSize];
    // The default holds when the value is missing, empty or not a 32-bit number, because
    // ParseAutoBase then writes nothing.
    bandwidthFactor_ = 75;
    if (ReadInitValue("KMD_ACFIGPMemBandwidthFactor", text, sizeof text)) {
        uint32_t v = 0;
        if (ParseAutoBase(text, &v)) {
            bandwidthFactor_ = v;
        }
    }
    InitAdapterName();

    InitMemoryDefaults();
    result = InitSettingsPhaseOne();
    if (result == ::Platform::Success) {
        result = InitGfxProperties();
    }
    if (result == ::Platform::Success) {
        EngineProps(::Platform::EngineTypeUniversal).contextLimit = 8;
        // Needs the engine records from InitGfxProperties, whose limits it only raises.
        MapEngines();
        result = InitMemoryProperties();
    }
    if (result == ::Platform::Success) {
        engineClockMhz_ = ReadAt<uint16_t>(block2_, kB2EngineClock);
        MemoryProps().memoryClock = ReadAt<uint16_t>(block2_, kB2MemoryClock);
        presentationCount_ = 4;
    }
    // The reported limit's place lies past the end of the 608-byte block 1;
    // nothing is read from beyond the block, so the default holds.
    nodeLimit_ = Bit(U32(block2_, kB2FeatureWord), 20) && kB1NodeLimit + 4 <= GpuInfoBlock1Size
                     ? U32(block1_, kB1NodeLimit)
                     : 160;
    // Last on purpose: the sub-devices are created only when every property stage before them has
    // succeeded.
    if (result == ::Platform::Success) {
        result = CreateGfxIpDevices({info.gfxLevel, info.dmaLevel, 0, 0, 0});
    }
    return result;
}

// Sends a frame limit that was stored before this point; 0 means none was asked for. The driver
// model flag is worked out even if the kernel refuses the limit.
Result Device::PostInit() {
    Result result = ::Platform::Success;
    if (queuedFrameLimit_ != 0) {
        result = ApplyQueuedFrameLimit();
    }
    singleGpuDriverModel22_ = wddmPlatform_->SupportsDriverModel22(*adapter_) && adapter_->GpuCount() == 1;
    return result;
}

// Engine flags are set only when PostInit succeeds, so a refused frame limit ends late
// initialisation early.
Result Device::OsLateInit() {
    const Result result = PostInit();
    return result == ::Platform::Success ? InitEngineFlags() : result;
}

// Derives the engines' address values and the presentation support from the adapter, the session
// and the memory range. It needs reportedMemory_ and the address range that InitMemoryProperties
// filled.
Result Device::InitEngineFlags() {
    const bool second = Bit(block1_[kB1Interface], 7);
    if (second) {
        engineVaValue_ = 0x4000;
        for (uint32_t t : {0u, 1u, 3u}) {
            EngineProps(t).flags |= 0x4000;
        }
    } else {
        const ::Platform::MemoryProperties& m = GetMemoryProperties();
        const uint64_t unit = uint64_t{std::max(reportedMemory_.values[2], 1u)} * reportedMemory_.unit;
        // vaEnd is the last address, hence the + 1. With a 4 GiB range, values[2] of 8 and a unit
        // of 65536, the divisor is 524288 and the reserve is 8192 + 144 = 8336, which leaves 16384
        // - 8336 = 8048 below. A reserve of 0x4000 or more leaves 0 instead of wrapping.
        const uint64_t reserve = (m.vaEnd - m.vaStart + 1) / unit + 144;
        engineVaReserve_ = reserve;
        EngineProps(0).flags |= 0x4000;
        EngineProps(3).flags |= 0x4000;
        engineVaValue_ = reserve >= 0x4000 ? 0 : 0x4000 - reserve;
    }

    // One selection word per slot. No branch touches w[3], so the fourth slot ends up with no
    // presentation support.
    uint32_t w[4] = {};
    const uint32_t adapterFlags = adapter_->Flags();
    const bool remote = wddmPlatform_->RemoteDesktop();
    const bool gpu0 = gpuIndex_ == 0;
    const bool p = gpu0 && ((adapterFlags & Adapter::FlagDrivesDisplay) != 0 || remote);
    if (p) {
        w[0] |= 0x3;
        w[1] |= 0x2;
        w[2] |= 0x2;
        if (wddmPlatform_->IsCompositionEnabled() && !wddmPlatform_->SupportsDriverModel22(*adapter_)) {
            w[1] |= 0x1;
        }
    } else {
        const bool notSwitchable = (adapterFlags & (Adapter::FlagSwitchableByMode | Adapter::FlagHybridDiscrete)) == 0;
        if (!(notSwitchable && gpu0 && (adapterFlags & Adapter::FlagDrivesDisplay) != 0)) {
            w[0] |= 0x8;
            w[1] |= 0x8;
        }
    }
    // Bit 0x4 is withheld in a remote session, whichever GPU this is.
    if (!remote &&
        (gpu0 || (adapterFlags & Adapter::FlagCrossGpuPresent) != 0 || Bit(adapter_->Header().CapabilityBits(), 8))) {
        w[0] |= 0x4;
        w[1] |= 0x4;
        w[2] |= 0x4;
    }
    for (uint32_t k = 0; k < 4; ++k) {
        presenterSelection_[k] = w[k];
        // Condenses the word into three support bits: 0x1 or 0x8 gives 1, 0x2 gives 2 and 0x4
        // gives 4. A word of 0x7 becomes 7, 0x6 becomes 6 and 0x8 alone becomes 1.
        presentSupport_[k] =
            ((w[k] & 0x9) != 0 ? 1u : 0u) + ((w[k] & 0x2) != 0 ? 2u : 0u) + ((w[k] & 0x4) != 0 ? 4u : 0u);
    }
    SetPresentModes(::Platform::QueueTypeUniversal, presentSupport_[0]);
    SetPresentModes(::Platform::QueueTypeCompute, presentSupport_[1]);

    engineCountProperty_ = std::max(U32(block2_, kB2EngineCount), 4u);
    // Tests the raised count; the floor of 4 cannot reach 7, so only the kernel's own number can
    // turn the flag on.
    AssignBit(&EngineProps(0).flags, 15, engineCountProperty_ >= 7);
    presentValues_[0] = (presentSupport_[0] & 1u) != 0 ? 5 : 0;
    presentValues_[1] = (presentSupport_[0] & 4u) != 0 ? 5 : 0;

    // Without the firmware setting neither engine keeps the reported pair.
    for (uint32_t t : {0u, 3u}) {
        EngineInfo& e = EngineProps(t);
        e.flags &= ~0x10000u;
        e.firmwareVersion = 0;
        e.firmwareFeature = 0;
    }
    if (Bit(U32(block2_, kB2Flags1536), 1)) {
        for (uint32_t t : {1u, 2u, 4u, 5u, 6u}) {
            EngineProps(t).flags |= 0x40000;
        }
    }
    return ::Platform::Success;
}

// The base class goes first, and nothing below runs if it fails. The display values are taken only
// when the first and third are both non-zero; otherwise all three keep what they had.
Result Device::Finalize(const ::Platform::DeviceFinalizeInfo& info) {
    const Result result = ::Platform::Device::Finalize(info);
    if (result != ::Platform::Success) {
        return result;
    }
    if (U32(block2_, 12520) != 0 && U32(block2_, 12528) != 0) {
        displayValues_[0] = U32(block2_, 12520);
        displayValues_[1] = U32(block2_, 12524);
        displayValues_[2] = U32(block2_, 12528);
    }
    return LoadPowerInformation();
}

// The screens go before the base class cleanup. The destructor makes the same two calls for a
// device that was not cleaned up, so both must tolerate being called twice.
Result Device::Cleanup() {
    ForgetScreenCallbacks();
    DestroyPrivateScreens();
    return ::Platform::Device::Cleanup();
}

// Lets the base class fill the structure and then overwrites the parts only this platform knows,
// so the base call has to stay first.
Result Device::GetProperties(::Platform::DeviceProperties* properties) const {
    const Result result = ::Platform::Device::GetProperties(properties);
    if (result != ::Platform::Success) {
        return result;
    }
    // Copies the whole name array, so deviceName must be at least that large; InitAdapterName has
    // terminated the text.
    std::memcpy(properties->deviceName, adapterName_, sizeof adapterName_);
    auto& os = properties->os;
    os.adapterLuidHighPart = static_cast<uint32_t>(adapter_->Luid() >> 32);
    os.adapterLuidLowPart = static_cast<uint32_t>(adapter_->Luid());
    os.windows8OrLater = IsWindowsVersionAtLeast(2);
    const uint32_t memoryBits = U32(block2_, kB2MemoryBits);
    // Gathers scattered bits into one word: memory bits 2 and 5 become values 1 and 2, so both
    // together give 3.
    os.propertyBits = (Bit(memoryBits, 2) ? 1u : 0u) | (Bit(memoryBits, 5) ? 2u : 0u) |
                      (Bit(featureWord_, 0) ? 4u : 0u) | (Bit(featureWord_, 1) ? 8u : 0u);
    os.reportedValue = U32(block2_, kB2PropertyBits);
    os.presentSupport[0] = presentSupport_[0];
    os.presentSupport[1] = presentSupport_[2];
    os.presentationCount = presentationCount_;
    os.presentationRates[0] = {45, 1};
    os.presentationRates[1] = {240, 1};
    os.byteFlags[0] = 1;
    os.byteFlags[1] = 1;
    properties->trailerFlags &= ~(1u << 2);
    return ::Platform::Success;
}

Result Device::SendEscape(void* packet, uint32_t packetSize, bool hardwareAccess) const {
    return Wddm::SendEscape(*adapter_, gpuIndex_, false, packet, packetSize, hardwareAccess, 0);
}

bool Device::NotifiesCpuAccess() const { return Bit(U32(block2_, kB2MemoryBits), 7); }

namespace {

// The 64-byte descriptor of a shared surface inside escape 0x3003c03.
void WriteSurfaceDescriptor(uint8_t* packet, const GpuMemory& memory, uint32_t operation) {
    // The 64 bytes from here end at 260, exactly where SurfaceOperation writes its next word.
    // memcpy is used because the byte buffer promises no alignment for 64-bit values. Bytes not
    // written here stay zero from the caller's initialiser.
    uint8_t* d = packet + 196;
    const uint64_t size = memory.Size();
    const uint64_t first = memory.AddressField(0);
    const uint64_t second = memory.AddressField(1);
    std::memcpy(d + 4, &size, 8);
    std::memcpy(d + 12, &first, 8);
    std::memcpy(d + 20, &second, 8);
    std::memcpy(d + 28, &operation, 4);
}

// Builds and sends the one packet behind both mapping (operation 1) and unmapping (operation 2).
// Only operation 2 asks for hardware access.
Result SurfaceOperation(const Device& device, const GpuMemory& memory, uint32_t operation) {
    uint8_t packet[328] = {};
    InitEscapeHeader(packet, 0x3003c03, 0);
    WriteAt<uint32_t>(packet, 128, 128);
    WriteAt<uint32_t>(packet, 132, 128);
    WriteAt<uint32_t>(packet, 136, 1);
    WriteSurfaceDescriptor(packet, memory, operation);
    WriteAt<uint32_t>(packet, 260, 64);
    WriteAt<uint32_t>(packet, 264, 64);
    return device.SendEscape(packet, sizeof packet, operation == 2);
}

} // namespace

// Announces the surface to the kernel, then looks up both addresses and stores the answers in the
// memory object. Each step needs the one before it; on failure the address fields and gpuVirtAddr
// are not written.
Result Device::MapSharedSurface(GpuMemory* memory, uint64_t* gpuVirtAddr) const {
    Result result = SurfaceOperation(*this, *memory, 1);
    GpuMemory::KernelAddressReply first = {};
    GpuMemory::KernelAddressReply second = {};
    if (result == ::Platform::Success) {
        // Field 1 is queried first and field 0 second. Both queries must finish before
        // SetAddressFields, which replaces the values they are looked up by.
        result = memory->QueryKernelAddress(memory->AddressField(1), &first);
    }
    if (result == ::Platform::Success) {
        result = memory->QueryKernelAddress(memory->AddressField(0), &second);
    }
    if (result == ::Platform::Success) {
        memory->SetAddressFields(static_cast<uint64_t>(static_cast<int64_t>(first.value272Low)), first.value280,
                                 static_cast<uint64_t>(static_cast<int64_t>(second.value272Low)));
        *gpuVirtAddr = second.value280;
    }
    return result;
}

// Sends the address fields as they stand now, so after a successful mapping these are the ones
// MapSharedSurface stored.
Result Device::UnmapSharedSurface(GpuMemory* memory) const { return SurfaceOperation(*this, *memory, 2); }

Result Device::ApplyQueuedFrameLimit() {
    D3DKMT_SETQUEUEDLIMIT limit = {KernelDeviceHandle(), KMT_QUEUEDLIMIT_PRESENT, queuedFrameLimit_};
    const uint32_t status = static_cast<uint32_t>(Thunks().Call(Thunk::SetQueuedLimit, &limit));
    // STATUS_INVALID_PARAMETER here means the kernel rejected the frame count, so it is reported
    // as a bad value instead of going through the general mapping.
    if (status == 0xC000000Du) {
        return ::Platform::ErrorInvalidValue;
    }
    return ::Platform::MapKernelStatus(status);
}

// Stores the number before sending it, so it is kept even if the kernel refuses it, and PostInit
// sends a non-zero one again.
Result Device::SetMaxQueuedFrames(uint32_t frames) {
    queuedFrameLimit_ = frames;
    return ApplyQueuedFrameLimit();
}

// Two levels of failure: a non-zero status means the query itself failed and the state says
// nothing; only after a successful query is the state translated.
Result Device::CheckExecutionState() const {
    D3DKMT_GETDEVICESTATE state = {KernelDeviceHandle(), KMT_DEVICESTATE_EXECUTION, 0};
    const uint32_t status = static_cast<uint32_t>(Thunks().Call(Thunk::GetDeviceState, &state));
    if (status != 0) {
        return ::Platform::MapKernelStatus(status);
    }
    return DeviceExecutionStateToResult(state.ExecutionState);
}

// The override variable wins over the local application data folder. The text belongs to the
// process environment, so it must not be freed, and the result is null when neither variable is
// set.
const char* Device::GetShaderCachePath() {
    const char* path = std::getenv("QVX_SHADER_DISK_CACHE_PATH");
    return path != nullptr ? path : std::getenv("LOCALAPPDATA");
}

// Falls back to the roaming folder when GetShaderCachePath finds nothing. That result lives in a
// member buffer, so it is valid only as long as the device and is rewritten by a later fallback.
const char* Device::GetCacheFilePath() {
    const char* path = GetShaderCachePath();
    if (path != nullptr) {
        return path;
    }
    ::Platform::GetRoamingAppDataFolder(cacheFilePath_, sizeof cacheFilePath_);
    return cacheFilePath_;
}

bool Device::ReadSettingInternal(const char* name, ::Platform::SettingType type, void* value, uint32_t scope,
                                 uint32_t bufferSize) {
    // Translates the caller's scope into the reader's key: scopes 1 and 2 share key 2, scope 5
    // becomes key 0, and everything from 6 on becomes key 6. Without a reader the setting counts
    // as not found.
    static const uint32_t kKeys[] = {1, 2, 2, 3, 4, 0};
    const uint32_t key = scope < 6 ? kKeys[scope] : 6;
    return registryReader_ != nullptr &&
           registryReader_->ReadSetting(name, type, value, key, directRegistry_, bufferSize);
}

Result Device::QueryApplicationGpuAffinity(const void*, void*) { return ::Platform::ErrorUnavailable; }

Result Device::AllocateGds(const void*, void*) { return ::Platform::ErrorUnavailable; }

Result Device::GetMultiGpuCompatibility(const ::Platform::IDevice*, uint32_t* flags) const {
    // flags is cleared even though the query is unavailable, so a caller that ignores the result
    // reads 0 rather than an uninitialised value.
    if (flags == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    *flags = 0;
    return ::Platform::ErrorUnavailable;
}

} // namespace Wddm
