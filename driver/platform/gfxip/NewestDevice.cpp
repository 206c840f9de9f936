#include "gfxip/NewestDevice.h"

#include "core/Device.h"
#include "core/Formats.h"
#include "core/GpuMemory.h"

namespace Ardo4 {

using ::Platform::Success;

namespace {

constexpr uint16_t kCommonOffsets[7] = {0xD808, 0xC03F, 0xC200, 0xDCC0, 0xD9E0, 0xC342, 0xC343};
constexpr uint16_t kLevel5Offsets[14] = {0x2AFB, 0x0C42, 0xDD42, 0xDD54, 0x0D07, 0x2D04, 0x2C84,
                                         0xA2A5, 0xA018, 0x2D0C, 0x2CCC, 0xA019, 0xC259, 0xC440};

uint32_t ChipValueFor(const ::Platform::Device& device) {
    const ::Platform::ChipProperties& chip = device.GetChipProperties();
    const uint32_t firmware = device.GetEngineInfo(::Platform::EngineTypeUniversal).firmwareVersion;
    // The core keeps no multi-GPU flag word, so its bit 1 reads as clear.
    const bool bandWithFirmware = chip.familyId == 141 && chip.revisionId >= 1 && chip.revisionId <= 19;
    return bandWithFirmware && firmware > 30 ? Device::ChipValueForFirmware : 0;
}

} // namespace

Device::Device(::Platform::Device* device)
    : GfxIp::Device(device, ::Platform::GfxIpFamilyNewest, nullptr, ChipValueFor(*device)),
      addrConfig_(device->GetChipProperties().newest.addrConfig), gfxLevel_(device->GetChipProperties().gfxIpLevel),
      blitManager_(this, gfxLevel_) {
    registerInfo_.device = this;
    registerInfo_.gfxLevel = gfxLevel_;
    registerInfo_.firmwareVersion = device->GetEngineInfo(::Platform::EngineTypeUniversal).firmwareVersion;
    for (uint32_t i = 0; i < 7; ++i) {
        registerInfo_.registerOffsets[i] = kCommonOffsets[i];
    }
    if (gfxLevel_ == 5) {
        for (uint32_t i = 0; i < 14; ++i) {
            registerInfo_.registerOffsets[7 + i] = kLevel5Offsets[i];
        }
    }
    // Each stage's first user-data register, past the two the driver keeps.
    const uint16_t firstRegisters[StageCount] = {registerInfo_.registerOffsets[16], registerInfo_.registerOffsets[17],
                                                 0x2C4C, 0x2C0C, 0x2E40};
    for (uint32_t i = 0; i < StageCount; ++i) {
        userDataBase_[i] = static_cast<uint16_t>(firstRegisters[i] + reservedUserData_);
    }
}

Result Device::EarlyInit() {
    SetBlitManager(&blitManager_);
    blitManager_.SetRegisterInfo(&registerInfo_);
    const ::Platform::ChipProperties& chip = GetPlatformDevice()->GetChipProperties();
    SetDescriptorSlotFromChip(blitManager_);
    if ((chip.newest.capabilityFlags >> 10) & 1u) {
        SetFlag(true);
    }
    const uint32_t maxCu = chip.newest.maxCuPerShaderArray;
    if (maxCu > 2) {
        if (Flag()) {
            SetCountValue(static_cast<int32_t>(4 * maxCu - 4));
        } else if (CountValue() == CountUnset) {
            SetCountValue(static_cast<int32_t>(4 * maxCu - 8));
        }
    }
    if (gfxLevel_ == 5) {
        SetSmallValue16(0x0101);
    }
    return Success;
}

Result Device::ResetEngineSharedState() {
    ZeroSharedState();
    return Success;
}

Result Device::LateInitOnFinalize() {
    // Engine reservations (settings modeFlags) need the operating-system
    // layer's reservation call, which the core does not offer yet.
    const ::Platform::ChipProperties& chip = GetPlatformDevice()->GetChipProperties();
    const GfxIp::HwSettings& settings = Settings();
    const uint64_t queryScratch = settings.scratchQuerySlot ? uint64_t{16} * chip.newest.totalRbCount : 0;
    return LateInitInternalMemory(blitManager_, {chip.newest.activeRbCount, chip.newest.totalRbCount,
                                                 chip.newest.backendDisableMask, 4, queryScratch, 8,
                                                 ScratchSize(settings.modeFlags != 0, settings.reservedEntryCount)});
}

Result Device::DestroyInternalObjects() { return DestroyInternalMemory(blitManager_); }

Result Device::CreateEngine(uint32_t engineType, uint32_t index, ::Platform::Engine** engine) {
    switch (engineType) {
    case 0:
    case 5:
    case 6: return ConstructEngine(GfxIp::HwObject::UniversalEngine, engineType, index, engine);
    case 1:
    case 2: return ConstructEngine(GfxIp::HwObject::ComputeEngine, engineType, index, engine);
    default: *engine = nullptr; return ::Platform::ErrorInvalidValue;
    }
}

bool Device::AcceptsUniversalEngine(uint32_t engineType) const {
    return engineType == 0 || engineType == 1 || engineType == 2 || engineType == 5;
}

Result Device::CreateColorTargetView(const void* createInfo, const void* internalInfo, void* placement, void** view) {
    if (gfxLevel_ != 5) {
        *view = nullptr;
        return Success;
    }
    return GfxIp::Device::CreateColorTargetView(createInfo, internalInfo, placement, view);
}

Result Device::CreateDepthStencilView(const void* createInfo, const void* internalInfo, void* placement, void** view) {
    if (gfxLevel_ != 5) {
        *view = nullptr;
        return Success;
    }
    return GfxIp::Device::CreateDepthStencilView(createInfo, internalInfo, placement, view);
}

bool Device::GetPackedPixelViewFormat(uint32_t imageType, uint32_t arraySize, uint32_t* format,
                                      uint32_t* widthDivisor) const {
    constexpr uint32_t MacroPixelPacked = 4;
    constexpr uint32_t YuvPacked = 16;
    constexpr uint32_t Uint32 = 72;
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(*format);
    if (imageType == 2 || arraySize < 2 || info == nullptr ||
        (info->properties & (MacroPixelPacked | YuvPacked)) != MacroPixelPacked) {
        return false;
    }
    *format = Uint32;
    *widthDivisor = 2;
    return true;
}

bool Device::SupportsFirmwareFeature() const { return !(gfxLevel_ == 5 && registerInfo_.firmwareVersion < 29); }

Result Device::SplitMemoryCopyRegions(const ::Platform::GpuMemory* dstMemory, uint32_t regionCount,
                                      const GfxIp::MemoryCopyRegion* regions,
                                      GfxIp::SplitOutput<GfxIp::MemoryCopyRegion> out) {
    return GfxIp::SplitMemoryCopyRegions(GetPlatformDevice()->GetAllocCallbacks(), TransferWindowSize(),
                                         dstMemory->GpuVirtAddr(), regionCount, regions, out);
}

Result Device::SplitImageCopyRegions(const GfxIp::ImageLayoutSource& dstImage, uint32_t regionCount,
                                     const GfxIp::ImageCopyRegion* regions,
                                     GfxIp::SplitOutput<GfxIp::ImageCopyRegion> out) {
    return GfxIp::SplitImageCopyRegions(GetPlatformDevice()->GetAllocCallbacks(), TransferWindowSize(), dstImage,
                                        regionCount, regions, out);
}

Result Device::SplitImageToMemoryRegions(const GfxIp::ImageLayoutSource& srcImage,
                                         const ::Platform::GpuMemory* dstMemory, uint32_t regionCount,
                                         const GfxIp::MemoryImageCopyRegion* regions,
                                         GfxIp::SplitOutput<GfxIp::MemoryImageCopyRegion> out) {
    return GfxIp::SplitImageToMemoryRegions(GetPlatformDevice()->GetAllocCallbacks(), TransferWindowSize(), srcImage,
                                            dstMemory->GpuVirtAddr(), regionCount, regions, out);
}

Result Device::SplitMemoryToImageRegions(const GfxIp::ImageLayoutSource& dstImage, uint32_t regionCount,
                                         const GfxIp::MemoryImageCopyRegion* regions,
                                         GfxIp::SplitOutput<GfxIp::MemoryImageCopyRegion> out) {
    return GfxIp::SplitMemoryToImageRegions(GetPlatformDevice()->GetAllocCallbacks(), TransferWindowSize(), dstImage,
                                            regionCount, regions, out);
}

} // namespace Ardo4
