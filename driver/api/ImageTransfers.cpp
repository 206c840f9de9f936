#include "api/ImageTransfers.h"

#include "api/CmdBuffer.h"
#include "api/Image.h"
#include "api/ResourceStates.h"
#include "api/TempArray.h"
#include "core/Formats.h"
#include "core/GpuMemory.h"

#include <cstring>

namespace Gr {

namespace {

constexpr uint32_t kLinearTiling = 0;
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
// moves or fills only whole (samplesWhole), never by rows.
struct Placed {
    const Platform::SubresourceRecord* sub;
    uint64_t base; // bound offset + the subresource's offset
    uint32_t bpe; // bytes per element
};

bool Place(const Image& image, uint32_t aspect, uint32_t mip, uint32_t slice, Placed* out, bool samplesWhole = false) {
    const Platform::Image* p = image.PlatformObject();
    const uint32_t served = image.AspectOf(aspect);
    aspect = served != Image::NoAspect ? served : aspect;
    const Platform::ImageCreateInfo& info = p->CreateInfo();
    if (aspect == Image::NoAspect || p->BoundMemory() == nullptr || !p->SupportsAspect(aspect) ||
        mip >= info.mipLevels || slice >= info.arraySize || (info.samples > 1 && !samplesWhole)) {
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
    *out = {&sub, p->BoundOffset() + sub.offset, sub.bitsPerElement / 8};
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

// Copy regions collected in two passes: the first counts, the second fills
// a temporary array of exactly that many. Rows that continue one another in
// both memories join into one region.
class RegionList {
public:
    void Add(uint64_t srcOffset, uint64_t dstOffset, uint64_t size) {
        if (last_.size != 0 && last_.srcOffset + last_.size == srcOffset && last_.dstOffset + last_.size == dstOffset) {
            last_.size += size;
        } else {
            Flush();
            last_ = {srcOffset, dstOffset, size};
        }
    }
    void Flush() {
        if (last_.size != 0 && out_ != nullptr) {
            out_[count_] = last_;
        }
        count_ += last_.size != 0 ? 1 : 0;
        last_ = {};
    }
    void Start(Platform::MemoryCopyRegion* out) {
        out_ = out;
        count_ = 0;
        last_ = {};
    }
    uint32_t Count() const { return count_; }

private:
    Platform::MemoryCopyRegion* out_ = nullptr;
    Platform::MemoryCopyRegion last_ = {};
    uint32_t count_ = 0;
};

// Runs plan twice (count, then fill) and records the regions it gives as
// one copy; false when plan refuses or the array cannot be had.
template <typename Plan>
bool RecordPlannedCopy(CmdBuffer* cmd, const Platform::GpuMemory& src, const Platform::GpuMemory& dst, Plan plan) {
    RegionList list;
    if (!plan(&list)) {
        return false;
    }
    list.Flush();
    const uint32_t count = list.Count();
    TempArray<Platform::MemoryCopyRegion, 16> regions(count);
    if (!regions.Holds(count)) {
        return false;
    }
    list.Start(regions.Data());
    plan(&list);
    list.Flush();
    cmd->CopyMemory(src, dst, count, regions.Data());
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

bool IsLinear(const Image& image) { return image.PlatformObject()->CreateInfo().tiling == kLinearTiling; }

} // namespace

bool RecordCloneImage(CmdBuffer* cmd, const Image& src, uint32_t srcState, const Image& dst, uint32_t dstState) {
    const Platform::Image* s = src.PlatformObject();
    const Platform::Image* d = dst.PlatformObject();
    if (s->BoundMemory() == nullptr || d->BoundMemory() == nullptr || s->Size() != d->Size()) {
        return false;
    }
    Platform::CmdBuffer* platform = cmd->Recording();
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
    platform->CmdCopyMemory(*s->BoundMemory(), *d->BoundMemory(), 1, &whole);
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

bool RecordMemoryImageCopies(CmdBuffer* cmd, const Platform::GpuMemory& memory, const Image& image, bool toImage,
                             uint32_t count, const GR_MEMORY_IMAGE_COPY* regions) {
    if (!IsLinear(image)) {
        return false;
    }
    const Platform::GpuMemory& bound = *image.PlatformObject()->BoundMemory();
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
            ForEachRow(at, b, [&](uint64_t imageAt, uint64_t memoryAt, uint64_t n) {
                if (toImage) {
                    list->Add(r.memOffset + memoryAt, imageAt, n);
                } else {
                    list->Add(imageAt, r.memOffset + memoryAt, n);
                }
            });
        }
        return true;
    };
    return toImage ? RecordPlannedCopy(cmd, memory, bound, plan) : RecordPlannedCopy(cmd, bound, memory, plan);
}

bool RecordImageCopies(CmdBuffer* cmd, const Image& src, const Image& dst, uint32_t count,
                       const GR_IMAGE_COPY* regions) {
    const Platform::ImageCreateInfo& si = src.PlatformObject()->CreateInfo();
    const Platform::ImageCreateInfo& di = dst.PlatformObject()->CreateInfo();
    const bool linear = IsLinear(src) && IsLinear(dst);
    // Images of one description are laid out alike, whatever their tiling.
    const bool alike = std::memcmp(&si, &di, sizeof si) == 0;
    if ((!linear && !alike) || src.PlatformObject()->BoundMemory() == nullptr ||
        dst.PlatformObject()->BoundMemory() == nullptr) {
        return false;
    }
    const auto plan = [&](RegionList* list) {
        for (uint32_t i = 0; i < count; ++i) {
            const GR_IMAGE_COPY& r = regions[i];
            Placed s{};
            Placed d{};
            if (!Place(src, AspectOfApi(r.srcSubresource.aspect), r.srcSubresource.mipLevel,
                       r.srcSubresource.arraySlice, &s, !linear) ||
                !Place(dst, AspectOfApi(r.destSubresource.aspect), r.destSubresource.mipLevel,
                       r.destSubresource.arraySlice, &d, !linear) ||
                s.bpe != d.bpe) {
                return false;
            }
            const Box sb{r.srcOffset.x, r.srcOffset.y, r.srcOffset.z, r.extent.width, r.extent.height, r.extent.depth};
            const Box db{r.destOffset.x, r.destOffset.y,  r.destOffset.z,
                         r.extent.width, r.extent.height, r.extent.depth};
            if (!Within(*s.sub, sb) || !Within(*d.sub, db)) {
                continue;
            }
            if (!linear) {
                // Tiled: only a whole subresource onto the same one of the
                // other image moves as bytes.
                const bool whole = sb.x == 0 && sb.y == 0 && sb.z == 0 && db.x == 0 && db.y == 0 && db.z == 0 &&
                                   uint32_t(sb.width) == s.sub->width && uint32_t(sb.height) == s.sub->height &&
                                   uint32_t(sb.depth) == s.sub->depth && s.sub->offset == d.sub->offset &&
                                   s.sub->size == d.sub->size;
                if (!whole) {
                    return false;
                }
                list->Add(s.base, d.base, s.sub->size);
                continue;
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
        }
        return true;
    };
    return RecordPlannedCopy(cmd, *src.PlatformObject()->BoundMemory(), *dst.PlatformObject()->BoundMemory(), plan);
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
    Platform::CmdBuffer* platform = cmd->Recording();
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
                    platform->CmdFillMemory(*image.PlatformObject()->BoundMemory(), at.base, at.sub->size, word);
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
