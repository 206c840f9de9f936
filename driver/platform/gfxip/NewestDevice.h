#pragma once
// The graphics IP device of the newest generation (families 141 and 142,
// graphics level 5).
#include "gfxip/GfxIpDevice.h"
#include "gfxip/NewestBlitManager.h"
#include "gfxip/RingSizeRecord.h"

#include <cstdint>

namespace Ardo4 {

using ::Platform::Result;

// What the hardware layer reads of the device by entry number.
struct RegisterInfo {
    static constexpr uint32_t OffsetCount = 21;
    // The register of the MSAA state's chip value (0xA019 at level 5).
    static constexpr uint32_t MsaaChipRegister = 18;
    const class Device* device;
    uint32_t gfxLevel;
    uint32_t firmwareVersion; // the universal engine's
    uint16_t registerOffsets[OffsetCount];
};

class Device final : public GfxIp::Device {
public:
    static constexpr uint32_t StageCount = 5;
    static constexpr uint32_t ChipValueForFirmware = 90820;

    explicit Device(::Platform::Device* device);
    ~Device() override = default;

    Result EarlyInit() override;
    Result ResetEngineSharedState() override;
    Result LateInitOnFinalize() override;
    Result DestroyInternalObjects() override;
    Result CreateEngine(uint32_t engineType, uint32_t index, ::Platform::Engine** engine) override;
    Result CreateColorTargetView(const void* createInfo, const void* internalInfo, void* placement,
                                 void** view) override;
    Result CreateDepthStencilView(const void* createInfo, const void* internalInfo, void* placement,
                                  void** view) override;
    bool SupportsFirmwareFeature() const override;
    bool GetPackedPixelViewFormat(uint32_t imageType, uint32_t arraySize, uint32_t* format,
                                  uint32_t* widthDivisor) const override;
    Result SplitMemoryCopyRegions(const ::Platform::GpuMemory* dstMemory, uint32_t regionCount,
                                  const GfxIp::MemoryCopyRegion* regions,
                                  GfxIp::SplitOutput<GfxIp::MemoryCopyRegion> out) override;
    Result SplitImageCopyRegions(const GfxIp::ImageLayoutSource& dstImage, uint32_t regionCount,
                                 const GfxIp::ImageCopyRegion* regions,
                                 GfxIp::SplitOutput<GfxIp::ImageCopyRegion> out) override;
    Result SplitImageToMemoryRegions(const GfxIp::ImageLayoutSource& srcImage, const ::Platform::GpuMemory* dstMemory,
                                     uint32_t regionCount, const GfxIp::MemoryImageCopyRegion* regions,
                                     GfxIp::SplitOutput<GfxIp::MemoryImageCopyRegion> out) override;
    Result SplitMemoryToImageRegions(const GfxIp::ImageLayoutSource& dstImage, uint32_t regionCount,
                                     const GfxIp::MemoryImageCopyRegion* regions,
                                     GfxIp::SplitOutput<GfxIp::MemoryImageCopyRegion> out) override;

    const RegisterInfo& GetRegisterInfo() const { return registerInfo_; }
    const uint16_t* UserDataBase() const { return userDataBase_; }
    uint32_t ReservedUserData() const { return reservedUserData_; }
    uint32_t AddrConfig() const { return addrConfig_; }
    uint32_t GfxLevel() const { return gfxLevel_; }
    // What the pipelines of this device ask of the shader rings.
    GfxIp::RingSizeRecord& RingSizes() { return ringSizes_; }

protected:
    bool AcceptsUniversalEngine(uint32_t engineType) const override;

private:
    RegisterInfo registerInfo_ = {};
    uint32_t addrConfig_;
    uint32_t gfxLevel_;
    uint16_t userDataBase_[StageCount] = {};
    uint32_t reservedUserData_ = 2;
    GfxIp::RingSizeRecord ringSizes_;
    BlitManager blitManager_;
};

} // namespace Ardo4
