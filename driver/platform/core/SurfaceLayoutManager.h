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

    // The byte offset, from the subresource's start, of element (x, y) of
    // a single-sample, uncompressed colour subresource, for reading tiled
    // images on the CPU (a linear one's elements lie in its rows): -9 for
    // a subresource or element outside the image, -2 when the layout's
    // library cannot address it.
    virtual Result ElementOffset(const Image& image, uint32_t subresIndex, uint32_t x, uint32_t y,
                                 uint64_t* offset) const;
    // The same offsets over the whole subresource as one equation (see
    // SurfaceAddr::ElementEquation), for walking every element: -9 for a
    // subresource outside the image, -2 when it is linear (its elements
    // lie in its rows) or the library has no equation for it.
    virtual Result GetElementEquation(const Image& image, uint32_t subresIndex,
                                      SurfaceAddr::ElementEquation* equation) const;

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
    // Calls visit(plane, mip, slice) in the layout's visiting order: for
    // planar YUV images the plane changes fastest (level 0 only), else the
    // slice, then the level, then the plane.
    template <typename Visit> static Result VisitInOrder(const Image& image, Visit&& visit);
    // Places a laid-out subresource at its alignment after the running size
    // and notes in the summary where its tile (swizzle) value first changes.
    static Result Place(const Image& image, uint32_t mip, uint32_t tileValue, bool first, SubresourceRecord* record,
                        uint64_t* totalSize, ImageLayoutSummary* summary);
    // An explicit row (depth) pitch of the image must match the first
    // subresource's: -76 (-77) otherwise.
    static Result CheckExplicitPitches(const Image& image, const SubresourceRecord& first);
    // Records pitch and height in elements and texels, and the pitches.
    static void RecordExtents(SubresourceRecord* record, uint32_t pitch, uint32_t height);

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
// The modes the library lays such a tiled surface out in: 64 KiB blocks
// with pipe-bank XOR, in standard order for colour, Z order for depth and
// stencil.
inline constexpr uint32_t SwizzleModeColor = 25;
inline constexpr uint32_t SwizzleModeDepthStencil = 24;

// The swizzle mode the engines address a tiled subresource's elements by.
inline uint32_t SwizzleModeOf(const SwizzleAddrRecord& record, bool depthStencil) {
    if (record.swizzleMode != SwizzleModeSingleLevel) {
        return record.swizzleMode;
    }
    return depthStencil ? SwizzleModeDepthStencil : SwizzleModeColor;
}

class SwizzleLayoutManager final : public SurfaceLayoutManager {
public:
    SwizzleLayoutManager(Device* device, uint32_t gfxIpLevel)
        : SurfaceLayoutManager(device, gfxIpLevel, sizeof(SwizzleAddrRecord)) {}

    Result InitSubresources(const Image& image, uint64_t* totalSize, ImageLayoutSummary* summary,
                            SubresourceRecord* records, void* addrRecords) override;
    uint32_t GetSubresourceTileValue(const void* addrRecords, uint32_t subresIndex) const override;
    uint64_t FinishImage(const Image& image, const SubresourceRecord* records, uint32_t plane) const override;
    Result ElementOffset(const Image& image, uint32_t subresIndex, uint32_t x, uint32_t y,
                         uint64_t* offset) const override;
    Result GetElementEquation(const Image& image, uint32_t subresIndex,
                              SurfaceAddr::ElementEquation* equation) const override;

private:
    // The library's view of a tiled subresource's element addressing.
    SurfaceAddr::ElementInput ElementInputOf(const Image& image, uint32_t subresIndex) const;
    Result LayOutOne(const Image& image, uint32_t index, SubresourceRecord* record, SwizzleAddrRecord* addr);
};

// The tile-mode generations' per-subresource record: the row (the tile
// value images report), the mode, element order and macro mode the library
// chose, the bank and pipe values, the swizzle-equation code and the
// library's address equation (-1: none).
struct TileAddrRecord {
    int32_t tileIndex;
    int32_t tileMode;
    uint32_t tileType;
    int32_t macroModeIndex;
    uint32_t bankValue;
    uint32_t pipeValue;
    uint32_t equationCode;
    int32_t equationIndex;
};
static_assert(sizeof(TileAddrRecord) == 32);

// The older generations' variant: one query per level of a plane gives all
// of the level's slices; the manager places the subresources itself, since
// those generations' hardware images do not place them yet.
class TileLayoutManager final : public SurfaceLayoutManager {
public:
    static constexpr uint32_t RecordSize = sizeof(TileAddrRecord);
    TileLayoutManager(Device* device, uint32_t gfxIpLevel) : SurfaceLayoutManager(device, gfxIpLevel, RecordSize) {}

    Result InitSubresources(const Image& image, uint64_t* totalSize, ImageLayoutSummary* summary,
                            SubresourceRecord* records, void* addrRecords) override;
    uint32_t GetSubresourceTileValue(const void* addrRecords, uint32_t subresIndex) const override;
    uint64_t FinishImage(const Image&, const SubresourceRecord*, uint32_t) const override { return 0; }
    // A tiled subresource's elements as the library addresses the level it
    // laid out (the subresource's row and element order fixed), from the
    // subresource's start.
    Result ElementOffset(const Image& image, uint32_t subresIndex, uint32_t x, uint32_t y,
                         uint64_t* offset) const override;
    // The library's address equation of the subresource's row, where it
    // has one and the surface carries no bank or pipe swizzle.
    Result GetElementEquation(const Image& image, uint32_t subresIndex,
                              SurfaceAddr::ElementEquation* equation) const override;

    // The swizzle-equation code: log2 of the element bytes in the low three
    // bits (0 under 16 bits), the element order above them (7: linear).
    static uint32_t EquationCode(uint32_t bitsPerElement, int32_t tileMode, uint32_t tileType);

    // Whether an image's requested tile index suits the library's tile-type
    // flags for the surface.
    static bool TileIndexSuits(uint32_t index, uint32_t tileTypeFlags);

    // The row images of the layer's standard swizzle take.
    static constexpr int32_t StandardSwizzleRow = 9;

    // Tiled colour surfaces, or linear and video ones (TileSurfaceKind),
    // with the bit that keeps texture-readable compression where usage and
    // the image-compression setting allow; metadataSupport is the
    // hardware's answer for the format (-1: none).
    static uint32_t SurfaceKind(const ImageCreateInfo& info, uint32_t compressionSwitches, int32_t metadataSupport);
    // The image's tile type (TileTypeBit), else the surface-layout
    // setting's low four bits.
    static uint32_t TileTypeChoice(uint32_t imageChoice, uint32_t surfaceLayoutSwitches);

    // The row that replaces the library's choice for an image of the chip,
    // first match winning: the standard swizzle's, a requested row that
    // suits the library's tile-type flags, the video formats' rows; -1: none.
    static int32_t ReplacementRow(const ImageCreateInfo& info, uint32_t imageFlags, uint32_t family, uint32_t revision,
                                  uint32_t tileTypeFlags);

private:
    uint32_t SurfaceKind(const Image& image) const;
    // The library's query of a level; later levels (and, for addressing,
    // level 0 itself) take levelZero's row and mode.
    SurfaceAddr::TileSurfaceInput LevelInput(const Image& image, const SubresourceRecord& level, uint32_t mip,
                                             const TileAddrRecord* levelZero) const;
    // The library's view of a tiled subresource's elements, over the level
    // query it fills in; false for records that do not hold together.
    bool TiledElementInput(const Image& image, uint32_t subresIndex, SurfaceAddr::TileSurfaceInput* level,
                           SurfaceAddr::ElementInput* input) const;
    void ReplaceRow(const Image& image, const SurfaceAddr::TileSurfaceInput& input, SurfaceAddr::SurfaceOutput* out);
    // Lays out one level of a plane and fills the records of its slices;
    // later levels continue level 0's row.
    Result LayOutLevel(const Image& image, uint32_t plane, uint32_t mip, SubresourceRecord* records,
                       TileAddrRecord* addr, const TileAddrRecord* levelZero);
};

} // namespace Platform
