/*
 * Asks a registered address library how each part of an image lies in memory, and packs the
 * answers one after another into the image's subresource records. Init must run first, because the
 * layout calls of both managers fail while no library is held. The swizzle manager queries and
 * places one subresource at a time; the tile manager lays out all levels, whose later mips depend
 * on level 0, before it places any. Both share the visiting order, the placement with its running
 * total, and the pitch checks. Page counts can be taken only after placement, since they read the
 * offsets.
 */
#include "core/SurfaceLayoutManager.h"

#include "core/AllocCallbacks.h"
#include "core/Device.h"
#include "core/Formats.h"
#include "core/GfxDevice.h"
#include "core/Image.h"

#include <atomic>
#include <cstring>
#include <new>

namespace SurfaceAddr {

namespace {
// One creator for the whole process, atomic so that registering and reading may overlap. Init
// reads it once, so a later registration does not change a manager that already holds a library.
std::atomic<CreateFunc> g_create{nullptr};
}

void RegisterLibrary(CreateFunc create) { g_create.store(create); }
CreateFunc RegisteredLibrary() { return g_create.load(); }

} // namespace SurfaceAddr

namespace Platform {

namespace {

constexpr uint32_t AllocKindObject = 0x80000001;

// The client is the device that Init put into the creation input. The library passes only a size,
// so each request gets 8-byte alignment.
void* LibraryAlloc(void* client, size_t size) {
    return Allocate(static_cast<Device*>(client)->GetAllocCallbacks(), size, 8, AllocKindObject);
}

// Null is accepted, which lets the destructor pass a tile configuration table that was never
// allocated. The device's callbacks are read here, so the device must still be alive.
void LibraryFree(void* client, void* memory) {
    if (memory != nullptr) {
        const AllocCallbacks& cb = static_cast<Device*>(client)->GetAllocCallbacks();
        cb.free(cb.userData, memory);
    }
}

// Rounds up to a multiple of the alignment, which the library need not give
// as a power of two; false when the result does not fit.
bool AlignUp(uint64_t value, uint64_t alignment, uint64_t* out) {
    // Alignments 0 and 1 both ask for nothing, and leaving here keeps the remainder below from
    // dividing by zero.
    if (alignment <= 1) {
        *out = value;
        return true;
    }
    const uint64_t rest = value % alignment;
    if (rest == 0) {
        *out = value;
        return true;
    }
    // For value 100 and alignment 48 the remainder is 4, so 44 is added and the result is 144.
    const uint64_t add = alignment - rest;
    // Tested before adding, because an unsigned sum would wrap to a small offset without notice.
    if (value > UINT64_MAX - add) {
        return false;
    }
    *out = value + add;
    return true;
}

// Video formats that the tile-mode generations lay out by tiling rows of
// their own.
constexpr uint32_t FormatYuvTiledVideo = 164;
constexpr uint32_t FormatYuvVideoLast = 167;
// Image usage bits that let an image keep compression metadata that texture
// reads understand: always (with its setting), or as the format allows.
constexpr uint32_t UsageCompressionByFormat = 1u << 4;
constexpr uint32_t UsageCompressionReadable = 1u << 5;

// The plane kind a multi-plane image records where the tile value changes.
uint8_t PlaneKindOf(uint32_t aspect) {
    // Stencil and the second chroma-bearing plane share 1, and only a separate Cr plane needs 2.
    // Any other aspect counts as 0.
    switch (aspect) {
    case AspectStencil:
    case AspectCbCr:
    case AspectCb: return 1;
    case AspectCr: return 2;
    default: return 0;
    }
}

} // namespace

SurfaceLayoutManager::SurfaceLayoutManager(Device* device, uint32_t gfxIpLevel, uint32_t addrRecordSize)
    : device_(device), gfxIpLevel_(gfxIpLevel), addrRecordSize_(addrRecordSize) {}

// The library may release its memory through the device's callbacks while it is destroyed, so the
// device has to outlive the manager. The configuration table is the manager's own copy and is
// freed separately.
SurfaceLayoutManager::~SurfaceLayoutManager() {
    if (library_ != nullptr) {
        library_->Destroy();
    }
    LibraryFree(device_, tileConfigs_);
}

// Success does not mean that a library is present: with no creator, or one that declines the chip,
// library_ stays null and the layout calls report the error later.
Result SurfaceLayoutManager::Init() {
    const SurfaceAddr::CreateFunc create = SurfaceAddr::RegisteredLibrary();
    if (create == nullptr) {
        return Success;
    }
    const ChipProperties& chip = device_->GetChipProperties();
    SurfaceAddr::CreateInput input{};
    input.family = chip.familyId;
    input.revision = chip.revisionId;
    input.chipIds[0] = chip.deviceId;
    input.chipIds[1] = chip.pciRevision;
    input.chipIds[2] = chip.chipIdValue;
    input.chipIds[3] = chip.chipRevision;
    input.client = device_;
    input.alloc = &LibraryAlloc;
    input.free = &LibraryFree;
    input.gfxIpLevel = gfxIpLevel_;
    // The newest generation's address configuration word; the older ones'
    // configuration, with the bank and rank codes of the memory
    // configuration, and the rows the kernel driver programs.
    uint32_t tileRegisters[SurfaceAddr::TileRegisterCount] = {};
    // The graphics level alone decides here, so a swizzle manager that Create chose for its DMA
    // level still hands over the older words when its graphics level is below 5.
    if (gfxIpLevel_ >= 5) {
        input.registers = &chip.newest.addrConfig;
        input.registerCount = 1;
    } else {
        const OlderChipProperties& older = chip.older;
        tileRegisters[SurfaceAddr::TileRegisterAddrConfig] = older.addrConfig;
        tileRegisters[SurfaceAddr::TileRegisterBackendDisable] = older.backendDisableMask;
        // The memory configuration holds the bank code in bits 0 and 1 and the rank code in bit 2;
        // a value of 6 gives bank code 2 and rank code 1.
        tileRegisters[SurfaceAddr::TileRegisterBankCode] = older.memoryConfig & 3u;
        tileRegisters[SurfaceAddr::TileRegisterRankCode] = (older.memoryConfig >> 2) & 1u;
        // This array lives on the stack until Init returns, so a creator has to copy any words it
        // wants to keep.
        input.registers = tileRegisters;
        input.registerCount = SurfaceAddr::TileRegisterCount;
        input.tileModeWords = older.tileModeRegisters;
        input.tileModeCount = 32;
        input.macroModeWords = older.macroTileModeRegisters;
        input.macroModeCount = 16;
    }
    // Starts as null so that a creator which reports success without supplying a library can be
    // told apart below.
    SurfaceAddr::Library* library = nullptr;
    if (create(input, &library) != 0) {
        return ErrorUnknown;
    }
    // A creator without a library for this chip leaves its images without
    // layouts, as if none were registered.
    if (library == nullptr) {
        return Success;
    }
    // Stored before the table is copied, so the destructor still destroys the library if the
    // allocation below fails.
    library_ = library;
    uint32_t count = 0;
    const SurfaceAddr::TileConfig* configs = library->TileConfigs(&count);
    if (count != 0 && configs != nullptr) {
        // Widened before multiplying, so a large count cannot wrap the byte size; 10 entries take
        // 680 bytes.
        const uint64_t bytes = uint64_t(count) * sizeof(SurfaceAddr::TileConfig);
        tileConfigs_ =
            static_cast<SurfaceAddr::TileConfig*>(Allocate(device_->GetAllocCallbacks(), bytes, 4, AllocKindObject));
        if (tileConfigs_ == nullptr) {
            return ErrorOutOfMemory;
        }
        for (uint32_t i = 0; i < count; ++i) {
            tileConfigs_[i] = configs[i];
            // Any non-zero flag becomes 1, which keeps the entry to the two values its field
            // allows.
            tileConfigs_[i].flag = configs[i].flag != 0 ? 1 : 0;
        }
        // Set only once the entries are filled, so the count never promises entries that were not
        // copied.
        tileConfigCount_ = count;
    }
    return Success;
}

// Either a graphics level above 4 or a DMA level above 3 selects the swizzle manager, so levels 4
// and 4 give that one while 4 and 3 give the tile manager. The result still needs Init, and it is
// null when memory runs out. DestroyManager releases it.
SurfaceLayoutManager* SurfaceLayoutManager::Create(Device* device, uint32_t gfxIpLevel, uint32_t dmaIpLevel) {
    const bool swizzle = gfxIpLevel > 4 || dmaIpLevel > 3;
    const size_t size = swizzle ? sizeof(SwizzleLayoutManager) : sizeof(TileLayoutManager);
    // The swizzle type's alignment is used for whichever manager is built in this memory.
    void* memory = Allocate(device->GetAllocCallbacks(), size, alignof(SwizzleLayoutManager), AllocKindObject);
    if (memory == nullptr) {
        return nullptr;
    }
    if (swizzle) {
        return new (memory) SwizzleLayoutManager(device, gfxIpLevel);
    }
    return new (memory) TileLayoutManager(device, gfxIpLevel);
}

// Undoes Create's placement construction: the destructor is called by hand and the memory goes
// back through the device's callbacks. A null manager is ignored.
void SurfaceLayoutManager::DestroyManager(SurfaceLayoutManager* manager) {
    if (manager == nullptr) {
        return;
    }
    // Copied out first, because the manager's members may not be read once its destructor has run.
    Device* device = manager->device_;
    manager->~SurfaceLayoutManager();
    LibraryFree(device, manager);
}

// The visiting order is the memory order, since the callers place each subresource behind the
// previous one. Changing it would move subresources within the image. The first result other than
// success ends the walk and is returned.
template <typename Visit> Result SurfaceLayoutManager::VisitInOrder(const Image& image, Visit&& visit) {
    const ImageCreateInfo& info = image.CreateInfo();
    const uint32_t planes = image.PlaneCount();
    if (image.IsPlanarYuv()) {
        // The planes of one slice stay together: with two slices and two planes the order is slice
        // 0 plane 0, slice 0 plane 1, slice 1 plane 0, slice 1 plane 1. Only mip 0 is visited.
        for (uint32_t slice = 0; slice < info.arraySize; ++slice) {
            for (uint32_t plane = 0; plane < planes; ++plane) {
                const Result result = visit(plane, 0u, slice);
                if (result != Success) {
                    return result;
                }
            }
        }
        return Success;
    }
    // Other images keep a plane together, then a mip within it, with the slices innermost.
    for (uint32_t plane = 0; plane < planes; ++plane) {
        for (uint32_t mip = 0; mip < info.mipLevels; ++mip) {
            for (uint32_t slice = 0; slice < info.arraySize; ++slice) {
                const Result result = visit(plane, mip, slice);
                if (result != Success) {
                    return result;
                }
            }
        }
    }
    return Success;
}

// Appends one subresource to the image. It needs the record's size and alignment filled in, and
// totalSize is both the end of what was placed before and the new end afterwards. The summary
// keeps the first tile value and where a different one first appears.
Result SurfaceLayoutManager::Place(const Image& image, uint32_t mip, uint32_t tileValue, bool first,
                                   SubresourceRecord* record, uint64_t* totalSize, ImageLayoutSummary* summary) {
    uint64_t offset = 0;
    // The end is checked as well as the aligned start, so the sum below cannot wrap. With a total
    // of 5000, alignment 4096 and size 4096, the offset becomes 8192 and the new total 12288.
    if (!AlignUp(*totalSize, record->alignment, &offset) || offset > UINT64_MAX - record->size) {
        return ErrorUnknown;
    }
    record->offset = offset;
    *totalSize = offset + record->size;
    const uint32_t planes = image.PlaneCount();
    if (first) {
        summary->firstTileValue = tileValue;
    } else if (tileValue != summary->firstTileValue) {
        // The unset marker means no change was seen yet, so only the first change is kept and the
        // caller must have set the marker beforehand. Tile values 10, 10, 7, 4 over the mips of a
        // single-plane image record mip 2; a multi-plane image records the plane kind instead.
        if (planes > 1 && summary->tileChangePlane == LayoutByteUnset) {
            summary->tileChangePlane = PlaneKindOf(record->aspect);
        } else if (planes == 1 && summary->tileChangeMip == LayoutByteUnset) {
            summary->tileChangeMip = uint8_t(mip);
        }
    }
    return Success;
}

// A pitch of zero in the creation info means the caller did not fix it. Otherwise the first
// subresource must agree with it, as the library may have chosen another pitch than was asked for.
Result SurfaceLayoutManager::CheckExplicitPitches(const Image& image, const SubresourceRecord& first) {
    const ImageCreateInfo& info = image.CreateInfo();
    if (info.rowPitch != 0 && info.rowPitch != first.rowPitch) {
        return ErrorMismatchedRowPitch;
    }
    if (info.depthPitch != 0) {
        // In a planar image the given depth pitch must be larger than the first plane's own;
        // elsewhere the two must be equal.
        const bool fits =
            image.IsPlanarYuv() ? first.depthPitch < info.depthPitch : first.depthPitch == info.depthPitch;
        if (!fits) {
            return ErrorMismatchedDepthPitch;
        }
    }
    return Success;
}

// Takes pitch and height in elements and derives the texel and byte values, so the record's format
// and bits per element must be set already. A block-compressed level of 64 by 32 elements at 64
// bits becomes 256 by 128 texels, with a row of 512 bytes and a slice of 16384.
void SurfaceLayoutManager::RecordExtents(SubresourceRecord* record, uint32_t pitch, uint32_t height) {
    // Block-compressed formats hold 4 x 4 texels per element.
    const FormatInfo* format = GetFormatInfo(record->format.format);
    // A format without information is treated as one texel per element.
    const uint32_t texelsPerElement = format != nullptr && (format->properties & FormatBlockCompressed) != 0 ? 4 : 1;
    record->pitchElements = pitch;
    record->heightElements = height;
    record->pitchTexels = pitch * texelsPerElement;
    record->heightTexels = height * texelsPerElement;
    // Multiplied in 64 bits and divided last, so elements smaller than a byte are not rounded to
    // zero: 64 elements of 1 bit give 8 bytes.
    record->rowPitch = uint64_t(pitch) * record->bitsPerElement / 8;
    record->depthPitch = record->rowPitch * height;
}

// Layout and placement share one pass, because no subresource here depends on another's result.
// After a failure, the records and the total keep what was written up to that point.
Result SwizzleLayoutManager::InitSubresources(const Image& image, uint64_t* totalSize, ImageLayoutSummary* summary,
                                              SubresourceRecord* records, void* addrRecords) {
    if (library_ == nullptr) {
        return ErrorUnknown;
    }
    auto* addr = static_cast<SwizzleAddrRecord*>(addrRecords);
    bool first = true;
    return VisitInOrder(image, [&](uint32_t plane, uint32_t mip, uint32_t slice) -> Result {
        const uint32_t index = image.SubresourceIndex(plane, mip, slice);
        SubresourceRecord* record = &records[index];
        const Result result = LayOutOne(image, index, record, &addr[index]);
        if (result != Success) {
            return result;
        }
        const Result placed = Place(image, mip, addr[index].swizzleMode, first, record, totalSize, summary);
        // Cleared after the first placement, so later subresources are compared with the first
        // tile value instead of replacing it.
        first = false;
        return placed;
    });
}

// Describes one subresource to the library and stores the answer in both records. The subresource
// record must already hold its aspect, mip level, format, extents and bits per element; its offset
// is left to Place.
Result SwizzleLayoutManager::LayOutOne(const Image& image, uint32_t index, SubresourceRecord* record,
                                       SwizzleAddrRecord* addr) {
    const ImageCreateInfo& info = image.CreateInfo();
    const uint32_t plane = image.PlaneOfAspect(record->aspect);
    SurfaceAddr::SwizzleSurfaceInput input{};
    input.size = sizeof input;
    input.bitsPerElement = record->bitsPerElement;
    input.format = record->format.format;
    input.width = record->width;
    input.height = record->height;
    input.arraySize = info.arraySize;
    input.mipLevel = record->mipLevel;
    input.plane = plane;
    input.samples = info.samples;
    input.tiling = info.tiling;
    input.mipCount = info.mipLevels;
    // Colour surfaces keep flags of zero. When depth and stencil are separate planes they get 0x2
    // and 0x4; a single-plane depth image gets 0x402, or the wider value if both the graphics
    // level and image flag bit 3 allow it.
    if (image.IsDepthStencil()) {
        if (record->aspect == AspectStencil) {
            input.flags = 0x4;
        } else if (image.PlaneCount() == 1) {
            const bool wide = gfxIpLevel_ >= 2 && (image.Flags() & (1u << 3)) != 0;
            input.flags = wide ? 0x400402 : 0x402;
        } else {
            input.flags = 0x2;
        }
    }
    if (info.rowPitch != 0 && record->bitsPerElement >= 8) {
        // The caller's pitch is in bytes and the library wants elements: 1024 bytes at 32 bits are
        // 256 elements. Zero leaves the choice to the library.
        input.pitchInElements = uint32_t(uint64_t(info.rowPitch) * 8 / record->bitsPerElement);
    }
    SurfaceAddr::SurfaceOutput out{};
    if (library_->ComputeSurfaceInfo(&input, &out) != 0) {
        return ErrorUnknown;
    }
    *addr = {};
    // The XOR is written straight into the record, so the record must be cleared before this call.
    // Surfaces that need none, or that have several samples, keep zero.
    if (out.needsPipeBankXor && info.samples < 2 && library_->ComputePipeBankXor(input, &addr->pipeBankXor) != 0) {
        return ErrorUnknown;
    }
    // This stored value, not the library's raw mode, is what placement compares and what
    // GetSubresourceTileValue returns.
    addr->swizzleMode = out.levelCount < 2 ? SwizzleModeSingleLevel : out.swizzleMode;
    addr->blockWidth = out.blockWidth;
    addr->blockHeight = out.blockHeight;
    addr->blockDepth = out.blockDepth;
    addr->mipTailOffset = out.mipTailOffset;
    addr->mipTailFirstLevel = out.mipTailFirstLevel;
    addr->pitchElements = out.pitch;
    addr->heightElements = out.height;
    // Only subresource 0 carries the metadata values; the other records keep zeros.
    if (index == 0) {
        std::memcpy(addr->metadataValues, out.metadataValues, sizeof addr->metadataValues);
    }
    RecordExtents(record, out.pitch, out.height);
    record->size = out.size;
    // The library lays out one slice: a volume's slices follow it, each
    // the surface again, so the engines reach slice z a slice's size on.
    if (info.imageType == ImageType3d && record->depth > 1) {
        // Tested by division, because the product itself could wrap.
        if (out.size > UINT64_MAX / record->depth) {
            return ErrorInvalidValue;
        }
        // Replaces the value from RecordExtents, since the distance between slices is the
        // library's full slice size. For slices of 65536 bytes and a depth of 16, the record takes
        // 1048576 bytes.
        record->depthPitch = out.size;
        record->size = out.size * record->depth;
    }
    // An alignment of zero is recorded as 1, meaning no constraint.
    record->alignment = out.alignment == 0 ? 1 : out.alignment;
    // The caller's pitches are compared with subresource 0 alone, because smaller mips and other
    // planes may have pitches of their own.
    return index == 0 ? CheckExplicitPitches(image, *record) : Success;
}

uint32_t SwizzleLayoutManager::GetSubresourceTileValue(const void* addrRecords, uint32_t subresIndex) const {
    return static_cast<const SwizzleAddrRecord*>(addrRecords)[subresIndex].swizzleMode;
}

// Counts the pages that one plane spans, from its lowest offset to its highest end, so the records
// must have been placed already. A plane the image lacks, an unknown page size or an empty span
// gives 0.
uint64_t SwizzleLayoutManager::FinishImage(const Image& image, const SubresourceRecord* records, uint32_t plane) const {
    const ImageCreateInfo& info = image.CreateInfo();
    const uint64_t page = device_->GetMemoryProperties().pageSize;
    if (plane >= image.PlaneCount() || page == 0) {
        return 0;
    }
    // The opposite extremes make the first record set both ends. In a planar array the slices of a
    // plane are not adjacent, so the span includes the other planes lying between them.
    uint64_t start = UINT64_MAX;
    uint64_t end = 0;
    const uint32_t mips = image.IsPlanarYuv() ? 1 : info.mipLevels;
    for (uint32_t mip = 0; mip < mips; ++mip) {
        for (uint32_t slice = 0; slice < info.arraySize; ++slice) {
            const SubresourceRecord& r = records[image.SubresourceIndex(plane, mip, slice)];
            start = r.offset < start ? r.offset : start;
            end = r.offset + r.size > end ? r.offset + r.size : end;
        }
    }
    if (end <= start) {
        return 0;
    }
    // Rounds up: a span of 10000 bytes with pages of 4096 gives 3.
    return (end - start + page - 1) / page;
}

// Works in two passes. The first fills sizes and tile rows for all levels, since later mips
// continue level 0's row; the second assigns offsets in visiting order, which differs from the
// layout order for planar images.
Result TileLayoutManager::InitSubresources(const Image& image, uint64_t* totalSize, ImageLayoutSummary* summary,
                                           SubresourceRecord* records, void* addrRecords) {
    if (library_ == nullptr) {
        return ErrorUnknown;
    }
    const ImageCreateInfo& info = image.CreateInfo();
    auto* addr = static_cast<TileAddrRecord*>(addrRecords);
    const uint32_t mips = image.IsPlanarYuv() ? 1 : info.mipLevels;
    for (uint32_t plane = 0; plane < image.PlaneCount(); ++plane) {
        // Slice 0 of mip 0 stands for the plane. The reference is read only from mip 1 on, after
        // the first iteration has filled it.
        const TileAddrRecord& levelZero = addr[image.SubresourceIndex(plane, 0, 0)];
        for (uint32_t mip = 0; mip < mips; ++mip) {
            // A null level zero marks the level that chooses the row for the rest of the chain.
            const Result result = LayOutLevel(image, plane, mip, records, addr, mip == 0 ? nullptr : &levelZero);
            if (result != Success) {
                return result;
            }
        }
    }
    // Checked before anything is placed, so a mismatch leaves the total size as it was.
    const Result checked = CheckExplicitPitches(image, records[0]);
    if (checked != Success) {
        return checked;
    }
    bool first = true;
    // The tile index plays the part of the tile value here. The cast keeps a negative index
    // distinct, which is enough for the comparison in Place.
    return VisitInOrder(image, [&](uint32_t plane, uint32_t mip, uint32_t slice) -> Result {
        const uint32_t index = image.SubresourceIndex(plane, mip, slice);
        const Result placed =
            Place(image, mip, uint32_t(addr[index].tileIndex), first, &records[index], totalSize, summary);
        first = false;
        return placed;
    });
}

// Both the layout and the later element addressing build their query here, so a change affects the
// two together. They must describe the same surface, or element offsets would not match the
// layout.
SurfaceAddr::TileSurfaceInput TileLayoutManager::LevelInput(const Image& image, const SubresourceRecord& level,
                                                            uint32_t mip, const TileAddrRecord* levelZero) const {
    const ImageCreateInfo& info = image.CreateInfo();
    const bool volume = info.imageType == ImageType3d;
    SurfaceAddr::TileSurfaceInput input{};
    input.size = sizeof input;
    input.bitsPerElement = level.bitsPerElement;
    input.format = level.format.format;
    input.width = level.width;
    input.height = level.height;
    // A volume passes its own depth at this level, while an array has the same slice count on each
    // level.
    input.slices = volume ? level.depth : info.arraySize;
    input.mipLevel = mip;
    input.mipCount = info.mipLevels;
    input.samples = info.samples;
    // Later levels continue level 0's row; the library degrades the mode
    // where a level is too small for it.
    input.tileMode = levelZero != nullptr ? levelZero->tileMode : -1;
    input.tileIndex = levelZero != nullptr ? levelZero->tileIndex : -1;
    input.kind = SurfaceKind(image);
    // The compression bit is masked off first, so kinds 25 and 27 both count as tiled, while 15
    // does not.
    if ((input.kind & ~SurfaceAddr::TileSurfaceKind::CompressionReadable) == SurfaceAddr::TileSurfaceKind::Tiled) {
        input.flags |= SurfaceAddr::TileSurfaceFlag::Tiled;
    }
    // Only level 0 chooses; the rest of the chain follows its row.
    input.tileTypeChoice = levelZero == nullptr
                               ? TileTypeChoice(info.tileTypeChoice, device_->GetCoreSettings().surfaceLayoutSwitches)
                               : 0;
    if (volume) {
        input.flags |= SurfaceAddr::TileSurfaceFlag::Volume;
    }
    // Depth and stencil planes are separate surfaces, so the flag follows the aspect of the record
    // at hand.
    if (image.IsDepthStencil()) {
        input.flags |=
            level.aspect == AspectStencil ? SurfaceAddr::TileSurfaceFlag::Stencil : SurfaceAddr::TileSurfaceFlag::Depth;
    }
    if (info.rowPitch != 0 && level.bitsPerElement >= 8) {
        input.pitchInElements = uint32_t(uint64_t(info.rowPitch) * 8 / level.bitsPerElement);
    }
    return input;
}

// One query covers all slices of the level, and its answer is copied to each slice's records.
// Offsets are not set here.
Result TileLayoutManager::LayOutLevel(const Image& image, uint32_t plane, uint32_t mip, SubresourceRecord* records,
                                      TileAddrRecord* addr, const TileAddrRecord* levelZero) {
    const ImageCreateInfo& info = image.CreateInfo();
    const bool volume = info.imageType == ImageType3d;
    SurfaceAddr::TileSurfaceInput input =
        LevelInput(image, records[image.SubresourceIndex(plane, mip, 0)], mip, levelZero);
    SurfaceAddr::SurfaceOutput out{};
    int status = library_->ComputeSurfaceInfo(&input, &out);
    if (status != 0 && input.tileTypeChoice != 0) {
        // A tile type the surface cannot take is a wish, not a requirement.
        input.tileTypeChoice = 0;
        status = library_->ComputeSurfaceInfo(&input, &out);
    }
    if (status != 0) {
        return ErrorUnknown;
    }
    // Only level 0 may switch to another row. Later levels take theirs from its record, so the
    // switch reaches the whole chain.
    if (levelZero == nullptr) {
        ReplaceRow(image, input, &out);
    }
    // Each slice of an array is a record of its own, one slice size apart;
    // a volume's slices stay in one record.
    const uint64_t recordSize = volume ? out.size : out.sliceSize;
    // A zero size is refused, since consecutive slices would then be placed on the same bytes.
    if (recordSize == 0) {
        return ErrorUnknown;
    }
    for (uint32_t slice = 0; slice < info.arraySize; ++slice) {
        const uint32_t index = image.SubresourceIndex(plane, mip, slice);
        SubresourceRecord* record = &records[index];
        RecordExtents(record, out.pitch, out.height);
        record->depth = out.depth;
        record->size = recordSize;
        record->alignment = out.alignment == 0 ? 1 : out.alignment;
        TileAddrRecord& a = addr[index];
        a = {};
        a.tileIndex = out.tileIndex;
        a.tileMode = out.tileMode;
        a.tileType = out.tileType;
        a.macroModeIndex = out.macroModeIndex;
        // The library packs two values in one word, the bank in the low half and the pipe in the
        // high half: 0x00030005 gives bank 5 and pipe 3.
        a.bankValue = out.bankOrPipe & 0xFFFFu;
        a.pipeValue = out.bankOrPipe >> 16;
        a.equationCode = EquationCode(record->bitsPerElement, out.tileMode, out.tileType);
        a.equationIndex = out.equationIndex;
    }
    return Success;
}

// Decides from plain values, without an image or device. Linear images and YUV formats are
// untiled, except for the one video format that has tiling of its own; ReplaceRow can still turn
// an untiled surface into a tiled one.
uint32_t TileLayoutManager::SurfaceKind(const ImageCreateInfo& info, uint32_t compressionSwitches,
                                        int32_t metadataSupport) {
    namespace Kind = SurfaceAddr::TileSurfaceKind;
    const uint32_t format = info.swizzledFormat.format;
    const FormatInfo* formatInfo = GetFormatInfo(format);
    const bool yuv = formatInfo != nullptr && formatInfo->numericFormat == NumericYuv && format != FormatYuvTiledVideo;
    if (info.tiling == 0 || yuv) {
        return Kind::Untiled;
    }
    // The usage bit alone is not enough: bit 0 of the switches must allow it too.
    bool readable = (info.usage & UsageCompressionReadable) != 0 && (compressionSwitches & 1u) != 0;
    if (!readable && (info.usage & UsageCompressionByFormat) != 0) {
        // Support levels 0, 1 and 2 select switch bits 1, 2 and 3, so level 1 needs the value 4.
        // The range is tested first because shifting by a negative level is undefined.
        readable = metadataSupport >= 0 && metadataSupport <= 2 && (compressionSwitches & (2u << metadataSupport)) != 0;
    }
    return readable ? Kind::Tiled | Kind::CompressionReadable : Kind::Tiled;
}

uint32_t TileLayoutManager::SurfaceKind(const Image& image) const {
    const ImageCreateInfo& info = image.CreateInfo();
    const GfxDevice* gfx = device_->GetGfxDevice();
    // Without a graphics device the support is -1, which rules out the choice by format but not
    // the one that depends on the switches alone.
    const int32_t support = gfx != nullptr ? gfx->GetMetadataSupport(info.swizzledFormat.format) : -1;
    return SurfaceKind(info, device_->GetCoreSettings().imageCompressionSwitches, support);
}

// A choice made by the image overrides the device setting and names exactly one type. The setting
// may name several at once and is masked to the known bits: 0x15 becomes 5, depth and thin.
uint32_t TileLayoutManager::TileTypeChoice(uint32_t imageChoice, uint32_t surfaceLayoutSwitches) {
    namespace Bit = SurfaceAddr::TileTypeBit;
    switch (imageChoice) {
    case 1: return Bit::Display;
    case 2: return Bit::Thin;
    case 3: return Bit::Rotated;
    case 4: return Bit::Depth;
    default: return surfaceLayoutSwitches & Bit::All;
    }
}

// Picks a row to use in place of the library's, in falling priority: the standard swizzle row, the
// image's requested row, then a row for certain video formats on two chip families. A result of -1
// keeps the library's row.
int32_t TileLayoutManager::ReplacementRow(const ImageCreateInfo& info, uint32_t imageFlags, uint32_t family,
                                          uint32_t revision, uint32_t tileTypeFlags) {
    if (info.tiling == 2) {
        return StandardSwizzleRow;
    }
    // Zero means no row was requested. A request that does not suit the surface's tile types is
    // passed over, not treated as an error.
    if (info.requestedTileIndex != 0 && TileIndexSuits(info.requestedTileIndex, tileTypeFlags)) {
        return int32_t(info.requestedTileIndex);
    }
    const uint32_t format = info.swizzledFormat.format;
    if ((format == FormatYuvTiledVideo || format == FormatYuvVideoLast) && info.tiling == 1) {
        // Image flag bit 15 selects row 2 on both families; without it they use 10 and 9.
        // Revisions outside the ranges fall through to -1.
        const bool shared = (imageFlags & (1u << 15)) != 0;
        if (family == 141 && revision >= 1 && revision <= 39) {
            return shared ? 2 : 10;
        }
        if (family == 142 && revision >= 1 && revision <= 254) {
            return shared ? 2 : 9;
        }
    }
    return -1;
}

// Lays level 0 out a second time when ReplacementRow names a different row. It reports no failure,
// as the first answer is still usable.
void TileLayoutManager::ReplaceRow(const Image& image, const SurfaceAddr::TileSurfaceInput& input,
                                   SurfaceAddr::SurfaceOutput* out) {
    const ChipProperties& chip = device_->GetChipProperties();
    const int32_t row =
        ReplacementRow(image.CreateInfo(), image.Flags(), chip.familyId, chip.revisionId, out->tileTypeFlags);
    if (row < 0 || row == out->tileIndex) {
        return;
    }
    // The records must describe the row the hardware will use, so the level
    // is laid out again by it; a row the library cannot lay the surface out
    // by leaves the library's own.
    SurfaceAddr::TileSurfaceInput again = input;
    again.tileIndex = row;
    // The mode is left open so that the library derives it from the new row, not from the earlier
    // query.
    again.tileMode = -1;
    again.tileTypeChoice = 0;
    // An untiled surface taking a row becomes tiled; a tiled one keeps its
    // compression bit.
    if (input.kind == SurfaceAddr::TileSurfaceKind::Untiled) {
        again.kind = SurfaceAddr::TileSurfaceKind::Tiled;
    }
    // Set explicitly because the query of an untiled surface carries no such flag.
    again.flags |= SurfaceAddr::TileSurfaceFlag::Tiled;
    SurfaceAddr::SurfaceOutput replaced{};
    // The library may succeed yet settle on another row, so the row is confirmed as well. The
    // second answer has its own variable, which keeps a failed attempt from damaging the first.
    if (library_->ComputeSurfaceInfo(&again, &replaced) == 0 && replaced.tileIndex == row) {
        *out = replaced;
    }
}

// Packs the element size and order into one code: log2 of the bytes in the low three bits and the
// order above them. A 32-bit element of type 1 in a tiled mode gives 2 + 8 = 10; in a linear mode
// the order is 7 and the code 58.
uint32_t TileLayoutManager::EquationCode(uint32_t bitsPerElement, int32_t tileMode, uint32_t tileType) {
    uint32_t log2Bytes = 0;
    if (bitsPerElement >= 16) {
        // Counts halvings, so sizes that are not a power of two round down: 96 bits are 12 bytes
        // and give 3. Elements below 16 bits skip the loop and keep 0.
        for (uint32_t bytes = bitsPerElement / 8; bytes > 1; bytes >>= 1) {
            ++log2Bytes;
        }
    }
    // Modes 0 and 1 are the linear ones; element orders above 4 are unknown.
    const uint32_t order = tileMode <= 1 || tileType > 4 ? 7 : tileType;
    return (log2Bytes & 7u) | order << 3;
}

// Tells whether a requested row matches a tile type the surface may take. Row 0 and rows above 31
// never do.
bool TileLayoutManager::TileIndexSuits(uint32_t index, uint32_t tileTypeFlags) {
    if (index == 0 || index > 31) {
        return false;
    }
    // The numbers are bit positions in TileTypeBit: 0 depth, 1 display, 2 thin, 3 rotated. Rows
    // not listed below, such as 2 and 10, are thin.
    uint32_t bit = 2;
    switch (index) {
    case 1:
    case 9:
    case 17:
    case 21:
    case 25:
    case 29: bit = 1; break;
    case 3:
    case 7:
    case 11:
    case 15:
    case 23:
    case 27:
    case 31: bit = 3; break;
    case 4:
    case 8:
    case 12:
    case 16:
    case 20:
    case 24:
    case 28: bit = 0; break;
    // These rows are refused whatever types the surface allows.
    case 5:
    case 13:
    case 19: return false;
    default: break;
    }
    // Row 9 maps to bit 1, so it suits a surface whose flags are 6 but not one whose flags are 4.
    return (tileTypeFlags & (1u << bit)) != 0;
}

// Returns the same value that placement compared, so it can be matched against the summary's first
// tile value.
uint32_t TileLayoutManager::GetSubresourceTileValue(const void* addrRecords, uint32_t subresIndex) const {
    return uint32_t(static_cast<const TileAddrRecord*>(addrRecords)[subresIndex].tileIndex);
}

} // namespace Platform
