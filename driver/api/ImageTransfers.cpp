#include "api/ImageTransfers.h"

#include "api/CmdBuffer.h"
#include "api/Device.h"
#include "api/GpuMemory.h"
#include "api/HostCallbacks.h"
#include "api/Image.h"
#include "api/ResourceStates.h"
#include "api/TempArray.h"
#include "api/TiledAddresses.h"
#include "core/Device.h"
#include "core/Formats.h"
#include "core/GpuMemory.h"
#include "core/SurfaceLayoutManager.h"

#include <cstring>

namespace Gr {

namespace {

constexpr uint32_t kSharedExponentFormat = 86;
// The transfer engine's caches, the wait point before a transfer and the
// pipe point at which one is done.
constexpr uint32_t kTransferCaches = 0x4;
constexpr uint32_t kTransferWaitPoint = 1;
constexpr uint32_t kTransferDonePipePoint = 6;

// The subresource of an image a region names, with where its bytes start in
// the bound memory; false when the image has no such subresource, no memory,
// or elements that are not whole bytes of single texels. The samples of a
// multisampled subresource lie interleaved in its bytes, and this layer
// keeps no fragment mask or compression beside them: such a subresource
// moves whole, or element by element through the tiled addresses
// (samplesPlaced), never by rows.
struct Placed {
    const Platform::SubresourceRecord* sub;
    uint64_t base; // bound offset + the subresource's offset
    uint32_t bpe; // bytes per element
    uint32_t samples;
    bool tiled;
    TiledSurface surface; // a tiled subresource as the library laid it out
};

constexpr uint32_t kLinearTiling = 0;
constexpr uint32_t kNewestGfxLevel = 5;

TiledSurface SurfaceOf(const Platform::Image& image, uint32_t index, uint32_t aspect) {
    const Platform::ImageCreateInfo& info = image.CreateInfo();
    const Platform::SubresourceRecord& sub = image.Subresources()[index];
    const auto& addr = static_cast<const Platform::SwizzleAddrRecord*>(image.AddrRecords())[index];
    const uint32_t kind = !image.IsDepthStencil() ? 0 : aspect == 2 ? 2 : 1;
    TiledSurface surface{};
    surface.swizzleMode = Platform::SwizzleModeOf(addr, image.IsDepthStencil());
    surface.kind = kind;
    surface.bitsPerElement = sub.bitsPerElement;
    surface.width = sub.width;
    surface.height = sub.height;
    surface.samples = info.samples > 1 ? info.samples : 1;
    surface.pipeBankXor = addr.pipeBankXor;
    surface.pitchInElements = info.rowPitch != 0 ? uint32_t(uint64_t(info.rowPitch) * 8 / sub.bitsPerElement) : 0;
    return surface;
}

bool Place(const Image& image, uint32_t aspect, uint32_t mip, uint32_t slice, Placed* out, bool samplesPlaced = false) {
    const auto p = image.PlatformImage();
    const uint32_t served = image.AspectOf(aspect);
    aspect = served != Image::NoAspect ? served : aspect;
    const Platform::ImageCreateInfo& info = p->CreateInfo();
    if (aspect == Image::NoAspect || p->BoundMemory() == nullptr || !p->SupportsAspect(aspect) ||
        mip >= info.mipLevels || slice >= info.arraySize || (info.samples > 1 && !samplesPlaced)) {
        return false;
    }
    const uint32_t index = p->SubresourceIndex(p->PlaneOfAspect(aspect), mip, slice);
    if (index >= p->SubresourceCount()) {
        return false;
    }
    const Platform::SubresourceRecord& sub = p->Subresources()[index];
    if (sub.bitsPerElement % 8 != 0 || sub.bitsPerElement == 0 || sub.blockSize > 1) {
        return false;
    }
    const bool tiled = info.tiling != kLinearTiling;
    *out = {&sub,
            p->BoundOffset() + sub.offset,
            sub.bitsPerElement / 8,
            info.samples > 1 ? info.samples : 1u,
            tiled,
            tiled ? SurfaceOf(*p.Get(), index, aspect) : TiledSurface{}};
    return true;
}

// The device's tiled addressing, made on first use; null when the GPU has
// no library to place elements (only the newest generation lays out tiled
// images).
const TiledAddresses* AddressesFor(CmdBuffer* cmd) {
    Device* device = cmd->OwningDevice();
    const Platform::Device* platform = device->Gpu()->platformDevice->BaseDevice();
    if (platform == nullptr) {
        return nullptr;
    }
    const Platform::ChipProperties& chip = platform->GetChipProperties();
    if (chip.gfxIpLevel != kNewestGfxLevel) {
        return nullptr;
    }
    TiledAddresses& tiled = device->Tiled();
    return tiled.Ready({chip.familyId, chip.revisionId, chip.newest.addrConfig}) ? &tiled : nullptr;
}

// Where element (x, y) of slice z, sample, of a placed subresource starts in
// its memory; false when the library cannot place it (a tiled subresource
// has one slice).
bool ElementAt(const Placed& at, const TiledAddresses* tiled, uint32_t x, uint32_t y, uint32_t z, uint32_t sample,
               uint64_t* address) {
    if (!at.tiled) {
        *address = at.base + uint64_t(z) * at.sub->depthPitch + uint64_t(y) * at.sub->rowPitch + uint64_t(x) * at.bpe;
        return true;
    }
    uint64_t offset = 0;
    if (tiled == nullptr || z != 0 || !tiled->Address(at.surface, x, y, sample, &offset) ||
        offset > at.sub->size - at.bpe) {
        return false;
    }
    *address = at.base + offset;
    return true;
}

struct Box {
    int32_t x, y, z;
    int32_t width, height, depth;
};

// Whether the box lies within the subresource (depth within a 3D one's
// slices, else 1).
bool Within(const Platform::SubresourceRecord& sub, const Box& b) {
    const auto fits = [](int32_t at, int32_t extent, uint32_t size) {
        return at >= 0 && extent > 0 && uint64_t(at) + uint64_t(extent) <= size;
    };
    return fits(b.x, b.width, sub.width) && fits(b.y, b.height, sub.height) && fits(b.z, b.depth, sub.depth);
}

// Copy regions collected in one pass: rows or elements that continue one
// another in both memories join into one region. The first 16 regions live
// inline; more grow a block from the host's temporary allocations, and a
// refused growth fails the whole list.
class RegionList {
public:
    RegionList() = default;
    RegionList(const RegionList&) = delete;
    RegionList& operator=(const RegionList&) = delete;
    ~RegionList() {
        if (data_ != inline_) {
            HostFree(data_);
        }
    }
    void Add(uint64_t srcOffset, uint64_t dstOffset, uint64_t size) {
        if (last_.size != 0 && last_.srcOffset + last_.size == srcOffset && last_.dstOffset + last_.size == dstOffset) {
            last_.size += size;
        } else {
            Flush();
            last_ = {srcOffset, dstOffset, size};
        }
    }
    void Flush() {
        if (last_.size != 0 && Grow()) {
            data_[count_++] = last_;
        }
        last_ = {};
    }
    bool Failed() const { return failed_; }
    uint32_t Count() const { return count_; }
    const Platform::MemoryCopyRegion* Data() const { return data_; }

private:
    static constexpr uint32_t kInline = 16;
    static constexpr GR_ENUM kTemporaryAllocation = 0x2E02;
    bool Grow() {
        if (failed_ || count_ < capacity_) {
            return !failed_;
        }
        const uint32_t capacity = capacity_ <= 0x7FFFFFFFu / 2 ? capacity_ * 2 : 0;
        void* memory = capacity != 0 ? HostAlloc(sizeof(Platform::MemoryCopyRegion) * capacity,
                                                 alignof(Platform::MemoryCopyRegion), kTemporaryAllocation)
                                     : nullptr;
        if (memory == nullptr) {
            failed_ = true;
            return false;
        }
        auto* grown = static_cast<Platform::MemoryCopyRegion*>(memory);
        std::memcpy(grown, data_, sizeof(Platform::MemoryCopyRegion) * count_);
        if (data_ != inline_) {
            HostFree(data_);
        }
        data_ = grown;
        capacity_ = capacity;
        return true;
    }

    Platform::MemoryCopyRegion inline_[kInline] = {};
    Platform::MemoryCopyRegion* data_ = inline_;
    uint32_t capacity_ = kInline;
    uint32_t count_ = 0;
    bool failed_ = false;
    Platform::MemoryCopyRegion last_ = {};
};

// Runs plan once and records the regions it gives as one copy; false when
// plan refuses or the regions cannot be held.
template <typename Plan>
bool RecordPlannedCopy(CmdBuffer* cmd, const Platform::IGpuMemory& src, const Platform::IGpuMemory& dst, Plan plan) {
    RegionList list;
    if (!plan(&list)) {
        return false;
    }
    list.Flush();
    if (list.Failed()) {
        return false;
    }
    cmd->CopyMemory(src, dst, list.Count(), list.Data());
    return true;
}

// The rows of a box of a linear subresource against packed memory at
// memOffset: (image offset, memory offset, bytes) for each row.
template <typename Row> void ForEachRow(const Placed& at, const Box& b, Row row) {
    const uint64_t rowBytes = uint64_t(b.width) * at.bpe;
    for (int32_t z = 0; z < b.depth; ++z) {
        for (int32_t y = 0; y < b.height; ++y) {
            const uint64_t image = at.base + uint64_t(b.z + z) * at.sub->depthPitch +
                                   uint64_t(b.y + y) * at.sub->rowPitch + uint64_t(b.x) * at.bpe;
            row(image, (uint64_t(z) * uint64_t(b.height) + uint64_t(y)) * rowBytes, rowBytes);
        }
    }
}

// The platform aspect of an API aspect (0x1700-0x1704); 9 for none.
uint32_t AspectOfApi(GR_ENUM aspect) {
    static constexpr uint32_t kAspects[5] = {0, 1, 2, 4, 5};
    return aspect >= 0x1700 && aspect <= 0x1704 ? kAspects[aspect - 0x1700] : Image::NoAspect;
}

bool IsLinear(const Image& image) { return image.PlatformImage()->CreateInfo().tiling == kLinearTiling; }

// The memory an image is bound to, through every layer; null when the image
// holds none (or none that its binding record names).
const Platform::IGpuMemory* BoundLayered(const Image& image) {
    const GpuMemory* memory = image.Binding().memory;
    const Platform::GpuMemory* bound = image.PlatformImage()->BoundMemory();
    return memory != nullptr && bound != nullptr && memory->PlatformMemory() == bound ? memory->LayeredMemory()
                                                                                      : nullptr;
}

} // namespace

bool RecordCloneImage(CmdBuffer* cmd, const Image& src, uint32_t srcState, const Image& dst, uint32_t dstState) {
    const auto s = src.PlatformImage();
    const auto d = dst.PlatformImage();
    if (BoundLayered(src) == nullptr || BoundLayered(dst) == nullptr || s->Size() != d->Size()) {
        return false;
    }
    Platform::ICmdBuffer* platform = cmd->Recording();
    if (platform == nullptr) {
        return true;
    }
    const uint32_t queue = cmd->QueueTypeIndex();
    const StateRow from = src.StateLayout(queue, srcState);
    const StateRow to = dst.StateLayout(queue, dstState);
    // Before: whatever last used either image is done and its caches are
    // written back for the transfer.
    const uint32_t before[2] = {from.pipePoint, to.pipePoint};
    const Platform::BarrierTransition flushes[2] = {{from.cacheMask, kTransferCaches, nullptr, {}, 0, 0},
                                                    {to.cacheMask, kTransferCaches, nullptr, {}, 0, 0}};
    Platform::BarrierInfo first{};
    first.waitPoint = kTransferWaitPoint;
    first.pipePointWaitCount = 2;
    first.pipePoints = before;
    first.transitionCount = 2;
    first.transitions = flushes;
    platform->CmdBarrier(first);
    const Platform::MemoryCopyRegion whole{s->BoundOffset(), d->BoundOffset(), s->Size()};
    platform->CmdCopyMemory(*BoundLayered(src), *BoundLayered(dst), 1, &whole);
    // After: the copy is done and visible to every later use.
    const uint32_t after = kTransferDonePipePoint;
    const Platform::BarrierTransition visible{kTransferCaches, BarrierDestinationCaches, nullptr, {}, 0, 0};
    Platform::BarrierInfo second{};
    second.waitPoint = to.waitPoint;
    second.pipePointWaitCount = 1;
    second.pipePoints = &after;
    second.transitionCount = 1;
    second.transitions = &visible;
    platform->CmdBarrier(second);
    return true;
}

bool RecordMemoryImageCopies(CmdBuffer* cmd, const GpuMemory& gpuMemory, const Image& image, bool toImage,
                             uint32_t count, const GR_MEMORY_IMAGE_COPY* regions) {
    const Platform::GpuMemory& memory = *gpuMemory.PlatformMemory().Get();
    const Platform::IGpuMemory* bound = BoundLayered(image);
    const TiledAddresses* tiled = IsLinear(image) ? nullptr : AddressesFor(cmd);
    if (bound == nullptr || (!IsLinear(image) && tiled == nullptr)) {
        return false;
    }
    const auto plan = [&](RegionList* list) {
        for (uint32_t i = 0; i < count; ++i) {
            const GR_MEMORY_IMAGE_COPY& r = regions[i];
            Placed at{};
            if (!Place(image, AspectOfApi(r.imageSubresource.aspect), r.imageSubresource.mipLevel,
                       r.imageSubresource.arraySlice, &at)) {
                return false;
            }
            const Box b{r.imageOffset.x,     r.imageOffset.y,      r.imageOffset.z,
                        r.imageExtent.width, r.imageExtent.height, r.imageExtent.depth};
            const uint64_t bytes = uint64_t(b.width) * at.bpe * uint64_t(b.height) * uint64_t(b.depth);
            // A region past the image or the memory is misuse: it is left
            // out rather than copied out of bounds.
            if (!Within(*at.sub, b) || r.memOffset > memory.Size() || bytes > memory.Size() - r.memOffset) {
                continue;
            }
            const auto add = [&](uint64_t imageAt, uint64_t memoryAt, uint64_t n) {
                if (toImage) {
                    list->Add(r.memOffset + memoryAt, imageAt, n);
                } else {
                    list->Add(imageAt, r.memOffset + memoryAt, n);
                }
            };
            if (!at.tiled) {
                ForEachRow(at, b, add);
                continue;
            }
            // Memory stays packed; the image's elements lie where the
            // tiling puts them, runs of neighbours joined.
            for (int32_t z = 0; z < b.depth; ++z) {
                for (int32_t y = 0; y < b.height; ++y) {
                    for (int32_t x = 0; x < b.width; ++x) {
                        uint64_t imageAt = 0;
                        if (!ElementAt(at, tiled, b.x + x, b.y + y, b.z + z, 0, &imageAt)) {
                            return false;
                        }
                        add(imageAt, ((uint64_t(z) * b.height + y) * b.width + x) * at.bpe, at.bpe);
                    }
                }
            }
        }
        return true;
    };
    const Platform::IGpuMemory& layered = *gpuMemory.LayeredMemory();
    return toImage ? RecordPlannedCopy(cmd, layered, *bound, plan) : RecordPlannedCopy(cmd, *bound, layered, plan);
}

bool RecordImageCopies(CmdBuffer* cmd, const Image& src, const Image& dst, uint32_t count,
                       const GR_IMAGE_COPY* regions) {
    const Platform::ImageCreateInfo& si = src.PlatformImage()->CreateInfo();
    const Platform::ImageCreateInfo& di = dst.PlatformImage()->CreateInfo();
    const bool linear = IsLinear(src) && IsLinear(dst);
    // Images of one description are laid out alike, whatever their tiling.
    const bool alike = std::memcmp(&si, &di, sizeof si) == 0;
    if (BoundLayered(src) == nullptr || BoundLayered(dst) == nullptr) {
        return false;
    }
    // Without a library to place elements, tiled images still move whole.
    const TiledAddresses* tiled = linear ? nullptr : AddressesFor(cmd);
    const auto plan = [&](RegionList* list) {
        for (uint32_t i = 0; i < count; ++i) {
            const GR_IMAGE_COPY& r = regions[i];
            Placed s{};
            Placed d{};
            if (!Place(src, AspectOfApi(r.srcSubresource.aspect), r.srcSubresource.mipLevel,
                       r.srcSubresource.arraySlice, &s, true) ||
                !Place(dst, AspectOfApi(r.destSubresource.aspect), r.destSubresource.mipLevel,
                       r.destSubresource.arraySlice, &d, true) ||
                s.bpe != d.bpe || s.samples != d.samples) {
                return false;
            }
            const Box sb{r.srcOffset.x, r.srcOffset.y, r.srcOffset.z, r.extent.width, r.extent.height, r.extent.depth};
            const Box db{r.destOffset.x, r.destOffset.y,  r.destOffset.z,
                         r.extent.width, r.extent.height, r.extent.depth};
            if (!Within(*s.sub, sb) || !Within(*d.sub, db)) {
                continue;
            }
            // A whole subresource onto the same one of an image laid out
            // alike moves as its bytes.
            const bool whole = alike && !linear && sb.x == 0 && sb.y == 0 && sb.z == 0 && db.x == 0 && db.y == 0 &&
                               db.z == 0 && uint32_t(sb.width) == s.sub->width &&
                               uint32_t(sb.height) == s.sub->height && uint32_t(sb.depth) == s.sub->depth &&
                               s.sub->offset == d.sub->offset && s.sub->size == d.sub->size;
            if (whole) {
                list->Add(s.base, d.base, s.sub->size);
                continue;
            }
            if (!s.tiled && !d.tiled) {
                if (s.samples > 1) {
                    return false;
                }
                for (int32_t z = 0; z < sb.depth; ++z) {
                    for (int32_t y = 0; y < sb.height; ++y) {
                        const auto row = [](const Placed& at, const Box& b, int32_t zz, int32_t yy) {
                            return at.base + uint64_t(b.z + zz) * at.sub->depthPitch +
                                   uint64_t(b.y + yy) * at.sub->rowPitch + uint64_t(b.x) * at.bpe;
                        };
                        list->Add(row(s, sb, z, y), row(d, db, z, y), uint64_t(sb.width) * s.bpe);
                    }
                }
                continue;
            }
            // Element by element, every sample of each: a multisampled
            // image is never linear, so both sides are tiled then.
            if (s.samples > 1 && (!s.tiled || !d.tiled)) {
                return false;
            }
            for (int32_t z = 0; z < sb.depth; ++z) {
                for (int32_t y = 0; y < sb.height; ++y) {
                    for (int32_t x = 0; x < sb.width; ++x) {
                        for (uint32_t sample = 0; sample < s.samples; ++sample) {
                            uint64_t from = 0;
                            uint64_t to = 0;
                            if (!ElementAt(s, tiled, sb.x + x, sb.y + y, sb.z + z, sample, &from) ||
                                !ElementAt(d, tiled, db.x + x, db.y + y, db.z + z, sample, &to)) {
                                return false;
                            }
                            list->Add(from, to, s.bpe);
                        }
                    }
                }
            }
        }
        return true;
    };
    return RecordPlannedCopy(cmd, *BoundLayered(src), *BoundLayered(dst), plan);
}

bool RecordSampleZeroResolves(CmdBuffer* cmd, const Image& src, const Image& dst, uint32_t count,
                              const ResolveRegion* regions) {
    const auto sp = src.PlatformImage();
    const auto dp = dst.PlatformImage();
    if (BoundLayered(src) == nullptr || BoundLayered(dst) == nullptr || sp->CreateInfo().samples < 2 ||
        dp->CreateInfo().samples > 1) {
        return false;
    }
    const TiledAddresses* tiled = AddressesFor(cmd);
    const auto plan = [&](RegionList* list) {
        for (uint32_t i = 0; i < count; ++i) {
            const ResolveRegion& r = regions[i];
            Placed s{};
            Placed d{};
            if (!Place(src, r.srcAspect, 0, r.srcSlice, &s, true) ||
                !Place(dst, r.dstAspect, r.dstMip, r.dstSlice, &d) || s.bpe != d.bpe) {
                return false;
            }
            // Averaging needs the resolve pipelines; integers and stencil
            // values are never averaged.
            const Platform::FormatInfo* format = Platform::GetFormatInfo(s.sub->format.format);
            const bool first =
                r.srcAspect == 2 || (format != nullptr && (format->numericFormat == Platform::NumericUint ||
                                                           format->numericFormat == Platform::NumericSint));
            if (!first) {
                return false;
            }
            const Box sb{r.srcX, r.srcY, 0, r.width, r.height, 1};
            const Box db{r.dstX, r.dstY, 0, r.width, r.height, 1};
            if (!Within(*s.sub, sb) || !Within(*d.sub, db)) {
                continue;
            }
            for (int32_t y = 0; y < sb.height; ++y) {
                for (int32_t x = 0; x < sb.width; ++x) {
                    uint64_t from = 0;
                    uint64_t to = 0;
                    if (!ElementAt(s, tiled, sb.x + x, sb.y + y, 0, 0, &from) ||
                        !ElementAt(d, tiled, db.x + x, db.y + y, 0, 0, &to)) {
                        return false;
                    }
                    list->Add(from, to, s.bpe);
                }
            }
        }
        return true;
    };
    return RecordPlannedCopy(cmd, *BoundLayered(src), *BoundLayered(dst), plan);
}

void RecordPlatformResolve(CmdBuffer* cmd, const Image& src, const Image& dst, uint32_t count,
                           const ResolveRegion* regions) {
    Platform::ICmdBuffer* platform = cmd->Recording();
    if (platform == nullptr) {
        return;
    }
    TempArray<Platform::ResolveRegion, 16> converted(count);
    if (!converted.Holds(count)) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const ResolveRegion& r = regions[i];
        // The source level is not passed: resolves read level 0.
        converted[i] = {r.srcAspect,
                        r.srcSlice,
                        {static_cast<uint32_t>(r.srcX), static_cast<uint32_t>(r.srcY), 0},
                        r.dstAspect,
                        r.dstMip,
                        r.dstSlice,
                        {static_cast<uint32_t>(r.dstX), static_cast<uint32_t>(r.dstY), 0},
                        {static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height), 1},
                        1,
                        {}};
    }
    const uint32_t queue = cmd->QueueTypeIndex();
    constexpr uint32_t kResolveSource = 23;
    constexpr uint32_t kResolveDestination = 24;
    platform->CmdResolveImage(*src.PlatformObject(), src.StateLayout(queue, kResolveSource).layout,
                              *dst.PlatformObject(), dst.StateLayout(queue, kResolveDestination).layout,
                              Platform::ResolveAverage, count, converted.Data(), 0);
}

// The dword a fill repeats for one element of the format; false when the
// element is not made of one repeated dword or the value does not fit the
// format alone (a depth beside stencil in one element).
bool FillWord(const Platform::SwizzledFormat& format, const ClearValue& value, uint32_t* word) {
    const Platform::FormatInfo* info = Platform::GetFormatInfo(format.format);
    if (info == nullptr) {
        return false;
    }
    const uint32_t bytes = info->bitsPerElement / 8;
    if (bytes != 1 && bytes != 2 && bytes != 4 && bytes != 8 && bytes != 16) {
        return false;
    }
    uint32_t packed[4] = {};
    switch (value.kind) {
    case ClearValue::Raw: {
        // A format read as (Y, Z, W, X) takes its values through the
        // opposite rotation.
        Platform::SwizzledFormat swizzled = format;
        static constexpr uint8_t kRotated[4] = {3, 4, 5, 2};
        if (std::memcmp(format.swizzle, kRotated, 4) == 0) {
            const uint8_t back[4] = {5, 2, 3, 4};
            std::memcpy(swizzled.swizzle, back, 4);
        }
        uint32_t placed[4] = {};
        Formats::ReverseSwizzleColor(swizzled, value.raw, placed);
        Formats::PackRawColor(format.format, placed, packed);
        break;
    }
    case ClearValue::Color:
    case ClearValue::Depth: {
        // The clear conversion answers each channel's bits, which are then
        // placed and packed as a raw colour. The shared-exponent format
        // packs itself and is left to the clear pipelines.
        if (format.format == kSharedExponentFormat || (value.kind == ClearValue::Depth && info->channelMask != 1)) {
            return false;
        }
        const float depth[4] = {value.color[0], 0, 0, 0};
        uint32_t channels[4] = {};
        Formats::PackClearColor(format, value.kind == ClearValue::Depth ? depth : value.color, channels);
        uint32_t placed[4] = {};
        Formats::ReverseSwizzleColor(format, channels, placed);
        Formats::PackRawColor(format.format, placed, packed);
        break;
    }
    case ClearValue::Stencil:
        if (info->channelMask != 1 || bytes != 1) {
            return false;
        }
        packed[0] = value.stencil;
        break;
    }
    if (bytes > 4) {
        // A wide element fills as one dword only when all its dwords agree
        // (zero, or the same value in every channel of a 32-bit format).
        for (uint32_t i = 1; i < bytes / 4; ++i) {
            if (packed[i] != packed[0]) {
                return false;
            }
        }
        *word = packed[0];
        return true;
    }
    *word = 0;
    for (uint32_t at = 0; at < 4; at += bytes) {
        std::memcpy(reinterpret_cast<uint8_t*>(word) + at, packed, bytes);
    }
    return true;
}

bool RecordImageFill(CmdBuffer* cmd, const Image& image, const Platform::SubresRange& range, const ClearValue& value) {
    Platform::ICmdBuffer* platform = cmd->Recording();
    const Platform::IGpuMemory* bound = BoundLayered(image);
    if (bound == nullptr) {
        return false;
    }
    // Checked whole before anything is recorded; one barrier makes every
    // fill of the range visible.
    for (int pass = 0; pass < (platform != nullptr ? 2 : 1); ++pass) {
        for (uint32_t m = 0; m < range.mipLevelCount; ++m) {
            for (uint32_t s = 0; s < range.arraySize; ++s) {
                Placed at{};
                uint32_t word = 0;
                if (!Place(image, range.aspect, range.baseMipLevel + m, range.baseArraySlice + s, &at, true) ||
                    !FillWord(at.sub->format, value, &word) || (at.base | at.sub->size) % 4 != 0) {
                    return false;
                }
                if (pass == 1) {
                    platform->CmdFillMemory(*bound, at.base, at.sub->size, word);
                }
            }
        }
    }
    if (platform != nullptr) {
        cmd->RecordTransferBarrier();
    }
    return true;
}

} // namespace Gr
