#pragma once
// The device's glue between images and the surface address library: it
// makes the library for the GPU, keeps its tile configuration table and asks
// it for the layout of every subresource of a new image.
#include "core/ImageTypes.h"
#include "core/Result.h"
#include "core/SurfaceAddr.h"

#include <cstdint>

namespace Platform {

class Device;

class SurfaceLayoutManager {
public:
    SurfaceLayoutManager(Device* device, uint32_t gfxIpLevel, uint32_t addrRecordSize);
    SurfaceLayoutManager(const SurfaceLayoutManager&) = delete;
    SurfaceLayoutManager& operator=(const SurfaceLayoutManager&) = delete;

    // Makes the library through the registered creator and copies its tile
    // configurations: -1 when the library refuses, -4 without memory. With
    // no library registered, or none for this chip, the manager stays
    // without one and every image layout answers -1, so no image is laid
    // out on a guess.
    virtual Result Init();
    // Lays out every subresource of the image into its records, growing
    // totalSize; -1 when the library is missing or refuses a query, -76/-77
    // when an explicit pitch disagrees with the library's.
    virtual Result InitSubresources(const Image& image, uint64_t* totalSize, ImageLayoutSummary* summary,
                                    SubresourceRecord* records, void* addrRecords) = 0;
    virtual uint32_t GetSubresourceTileValue(const void* addrRecords, uint32_t subresIndex) const = 0;
    virtual ~SurfaceLayoutManager();
    // Pages (of the device's page size) that the plane's subresources span.
    virtual uint64_t FinishImage(const Image& image, const SubresourceRecord* records, uint32_t plane) const = 0;

    uint32_t AddrRecordSize() const { return addrRecordSize_; }
    const SurfaceAddr::TileConfig* TileConfigs() const { return tileConfigs_; }
    uint32_t TileConfigCount() const { return tileConfigCount_; }
    bool HasLibrary() const { return library_ != nullptr; }

    // The variant for the device's levels: swizzle modes above graphics
    // level 4 or DMA level 3, else tile modes. Allocated through the
    // device's callbacks (null without memory); DestroyManager gives it back.
    static SurfaceLayoutManager* Create(Device* device, uint32_t gfxIpLevel, uint32_t dmaIpLevel);
    static void DestroyManager(SurfaceLayoutManager* manager);

protected:
    Device* device_;
    uint32_t gfxIpLevel_;
    SurfaceAddr::Library* library_ = nullptr;
    SurfaceAddr::TileConfig* tileConfigs_ = nullptr;
    uint32_t tileConfigCount_ = 0;
    uint32_t addrRecordSize_;
};

// The swizzle-mode generation's per-subresource record.
struct SwizzleAddrRecord {
    uint32_t swizzleMode;
    uint32_t blockWidth;
    uint32_t blockHeight;
    uint32_t blockDepth;
    uint32_t mipTailOffset;
    uint32_t mipTailFirstLevel;
    uint32_t pipeBankXor;
    uint32_t pitchElements;
    uint32_t heightElements;
    uint32_t metadataValues[4];
};
static_assert(sizeof(SwizzleAddrRecord) == 52);

// Swizzle mode of a surface the library laid out as a single level.
inline constexpr uint32_t SwizzleModeSingleLevel = 254;

class SwizzleLayoutManager final : public SurfaceLayoutManager {
public:
    SwizzleLayoutManager(Device* device, uint32_t gfxIpLevel)
        : SurfaceLayoutManager(device, gfxIpLevel, sizeof(SwizzleAddrRecord)) {}

    Result InitSubresources(const Image& image, uint64_t* totalSize, ImageLayoutSummary* summary,
                            SubresourceRecord* records, void* addrRecords) override;
    uint32_t GetSubresourceTileValue(const void* addrRecords, uint32_t subresIndex) const override;
    uint64_t FinishImage(const Image& image, const SubresourceRecord* records, uint32_t plane) const override;

private:
    Result LayOutOne(const Image& image, uint32_t index, SubresourceRecord* record, SwizzleAddrRecord* addr);
};

// The older generations' variant: their hardware image places the
// subresources, and that layer is not part of this driver yet, so every
// layout answers -1.
class TileLayoutManager final : public SurfaceLayoutManager {
public:
    static constexpr uint32_t RecordSize = 32;
    TileLayoutManager(Device* device, uint32_t gfxIpLevel) : SurfaceLayoutManager(device, gfxIpLevel, RecordSize) {}

    Result InitSubresources(const Image&, uint64_t*, ImageLayoutSummary*, SubresourceRecord*, void*) override {
        return ErrorUnknown;
    }
    uint32_t GetSubresourceTileValue(const void* addrRecords, uint32_t subresIndex) const override;
    uint64_t FinishImage(const Image&, const SubresourceRecord*, uint32_t) const override { return 0; }

    // Whether an image's requested tile index suits the library's tile-type
    // flags for the surface.
    static bool TileIndexSuits(uint32_t index, uint32_t tileTypeFlags);
};

} // namespace Platform
