/*
 * Builds a device from a chip table entry and supplies what hardware queries would otherwise give.
 * Create checks the entry, derives its IP levels, and places the device in one block sized to
 * include the generation objects. It then runs EarlyInit, which fills the chip record and engine
 * properties before handing over to the base class. The remaining overrides report engine limits
 * and construct the null queue and memory types in storage provided by the caller.
 */
#include "null/NullDevice.h"

#include "core/ChipIpLevels.h"
#include "core/PathUtil.h"
#include "core/Platform.h"
#include "gfxip/EngineProperties.h"
#include "gfxip/FormatFeatureTables.h"
#include "gfxip/NewestChipProperties.h"
#include "gfxip/OlderChipProperties.h"
#include "null/NullChipConfig.h"
#include "null/NullGpuMemory.h"
#include "null/NullQueue.h"

#include <cstdlib>
#include <cstring>

namespace Platform {

namespace {

// Every version test of the chip rules passes: there is no firmware to ask.
constexpr uint32_t AllVersions = 0xFFFFFFFFu;
constexpr uint32_t MakerVendorId = 0x1EB5;

// A level without a factory counts as size 0, so Create adds no room for that object to the block.
size_t GfxDeviceSize(uint32_t gfxIpLevel) {
    const GfxIpFactory* factory = GfxIpFactoryForLevel(gfxIpLevel);
    return factory == nullptr ? 0 : factory->gfxDeviceSize;
}

size_t DmaIpSize(uint32_t dmaIpLevel) {
    const DmaIpFactory* factory = DmaIpFactoryForLevel(dmaIpLevel);
    return factory == nullptr ? 0 : factory->objectSize;
}

} // namespace

// The path is rebuilt in the device's own buffer on each call, so the returned pointer is valid
// only as long as the device. An unset, empty or overlong APPDATA leads to the shell's folder; the
// longest value accepted is 259 characters, which leaves room for the terminator.
const char* NullDevice::GetCacheFilePath() {
    const char* appData = std::getenv("APPDATA");
    const size_t length = appData == nullptr ? 0 : std::strlen(appData);
    if (length != 0 && length < sizeof cacheFilePath_) {
        std::memcpy(cacheFilePath_, appData, length + 1);
    } else {
        GetRoamingAppDataFolder(cacheFilePath_, sizeof cacheFilePath_);
    }
    return cacheFilePath_;
}

// The chip must not be null, since its name is read here. The entry is kept by pointer, not
// copied, so it has to outlive the device; entries from the static table do.
NullDevice::NullDevice(Platform* platform, const NullChipEntry* chip, const SubObjectSizes& sizes)
    : Device(platform, 0, 1, sizeof(NullDevice), sizes, 0xFFFFFFFFu), chip_(chip) {
    SetName(chip->name);
}

Result NullDevice::Create(Platform* platform, uint32_t chipIndex, NullDevice** device) {
    *device = nullptr;
    const NullChipEntry* chip = GetNullChip(chipIndex);
    // An entry that describes no chip has no engine counts to give; asked
    // for directly it fails as the enumeration passes it over.
    if (chip == nullptr || !IsValidNullChip(*chip)) {
        return ErrorInitializationFailed;
    }
    ChipIpLevels levels = {};
    if (!GetChipIpLevels(chip->familyId, chip->revisionId, AllVersions, &levels)) {
        return ErrorInitializationFailed;
    }
    // These sizes serve twice, for the length of the block and for the constructor, and the two
    // uses must agree.
    const SubObjectSizes sizes{GfxDeviceSize(levels.gfxIpLevel), DmaIpSize(levels.dmaIpLevel)};
    const AllocCallbacks& callbacks = platform->GetAllocCallbacks();
    void* block =
        Allocate(callbacks, sizeof(NullDevice) + sizes.gfxDeviceSize + sizes.dmaIpObjectSize, 8, AllocInternal);
    if (block == nullptr) {
        return ErrorOutOfMemory;
    }
    auto* created = new (block) NullDevice(platform, chip, sizes);
    const Result result = created->EarlyInit(IpLevels{levels.gfxIpLevel, levels.dmaIpLevel, 0, 0, 0});
    if (result != Success) {
        // What early initialisation made (the settings loader, the
        // generation devices) goes with the device.
        created->Cleanup();
        // The device was built by placement new, so its destructor is called by hand before the
        // block is released. The caller's pointer stays null on this path.
        created->~NullDevice();
        Release(callbacks, block);
        return result;
    }
    *device = created;
    return Success;
}

// The order matters: identity and levels go into the record first because the configure functions
// pick their band and mask layout from them. Settings are initialised before the base class's
// EarlyInit, which is not reached if they fail.
Result NullDevice::EarlyInit(const IpLevels& ipLevels) {
    ChipProperties& c = ChipProps();
    c.vendorId = MakerVendorId;
    c.familyId = chip_->familyId;
    c.deviceId = chip_->deviceId;
    c.revisionId = chip_->revisionId;
    c.pciRevision = chip_->pciRevision;
    c.chipIdValue = chip_->engineVersion;
    c.gpuType = 0;
    c.gfxIpLevel = ipLevels.gfxIpLevel;
    c.dmaIpLevel = ipLevels.dmaIpLevel;
    c.ipLevel2 = ipLevels.ipLevel2;
    c.ipLevel3 = ipLevels.ipLevel3;
    c.ipValue = AllVersions;

    EngineInfo* engines = &EngineProps(0);
    // Levels 1 to 4 share the older setup and level 5 has its own. With another level neither
    // branch runs, and no format table is set here.
    if (ipLevels.gfxIpLevel >= 1 && ipLevels.gfxIpLevel <= 4) {
        SetFormatSupportTable(Ardo1::GetFormatFeatureTable(ipLevels.gfxIpLevel));
        ConfigureOlderNullChip(&c);
        Ardo1::InitEngineProperties(ipLevels.gfxIpLevel, c.familyId, c.revisionId, engines);
    } else if (ipLevels.gfxIpLevel == 5) {
        SetFormatSupportTable(Ardo4::GetFormatFeatureTable());
        ConfigureNewestNullChip(&c);
        Ardo4::InitEngineProperties(engines);
    }
    GfxIp::InitDmaEngineProperties(ipLevels.dmaIpLevel, engines);
    // Falls back to 40 when virtualAddressBits is still zero after the chip setup.
    c.addressWidth = c.virtualAddressBits != 0 ? c.virtualAddressBits : 40;

    InitMemoryDefaults();
    InitHeaps();
    const Result result = InitSettingsPhaseOne();
    if (result != Success) {
        return result;
    }
    return Device::EarlyInit(ipLevels);
}

Result NullDevice::InitQueueInfo() {
    // One engine of every type, each with room for any queue the API asks
    // of it; there is no kernel driver to share them with.
    for (uint32_t type = 0; type < EngineTypeCount; ++type) {
        EngineInfo& engine = EngineProps(type);
        engine.engineCount = 1;
        engine.limitA = 1;
        engine.sizeB = 0xC000 / 4;
    }
    return Success;
}

// The other device is not looked at, since the answer is the same for all of them.
Result NullDevice::GetMultiGpuCompatibility(const IDevice*, uint32_t* flags) const {
    if (flags == nullptr) {
        return ErrorInvalidPointer;
    }
    // Null devices share nothing: no peer access, no shared memory.
    *flags = 0;
    return Success;
}

size_t NullDevice::GetGpuMemoryObjectSize() const { return sizeof(NullGpuMemory); }

// Must match the type that ConstructQueueObject builds, as the placement has to hold a whole
// NullQueue. The memory pair follows the same rule.
size_t NullDevice::GetQueueObjectSize() const { return sizeof(NullQueue); }

Queue* NullDevice::ConstructQueueObject(const QueueCreateInfo& info, void* placement) {
    return new (placement) NullQueue(this, info);
}

GpuMemory* NullDevice::ConstructGpuMemoryObject(void* placement) { return new (placement) NullGpuMemory(this); }

} // namespace Platform
