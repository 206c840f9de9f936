#include "gfxip/ImageRegionSplitting.h"

namespace GfxIp {

using ::Platform::ErrorInvalidValue;
using ::Platform::ErrorOutOfMemory;
using ::Platform::Success;

namespace {

// Cuts [start, start + count) at multiples of group: f(pieceStart, pieceCount)
// for each range touched, in order.
template <typename F> Result Cut(uint64_t start, uint64_t count, uint64_t group, F&& f) {
    const uint64_t end = start + count;
    for (uint64_t pos = start; pos < end;) {
        const uint64_t boundary = (pos / group + 1) * group;
        const uint64_t next = boundary < end ? boundary : end;
        const Result r = f(pos, next - pos);
        if (r != Success) {
            return r;
        }
        pos = next;
    }
    return Success;
}

uint64_t Ceil(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The one window base a call carries from piece to piece.
struct WindowTracker {
    uint64_t size;
    bool needsNonZero;
    uint64_t previous = 0;

    uint64_t Choose(uint64_t candidate, uint64_t start, uint64_t end, bool mayReuse) {
        const bool fits = start >= previous && end <= previous + size && (!needsNonZero || previous != 0);
        previous = mayReuse && fits ? previous : candidate;
        return previous;
    }
};

// A piece is the working region moved by (dx, dy, dz) with a new extent.
MemoryImageCopyRegion Moved(const MemoryImageCopyRegion& r, uint32_t e, uint64_t dx, uint64_t dy, uint64_t, uint64_t w,
                            uint64_t h, uint64_t) {
    MemoryImageCopyRegion p = r;
    p.imageOffset.x += static_cast<uint32_t>(dx);
    p.imageOffset.y += static_cast<uint32_t>(dy);
    p.imageExtent.width = static_cast<uint32_t>(w);
    p.imageExtent.height = static_cast<uint32_t>(h);
    p.gpuMemoryOffset += dy * r.gpuMemoryRowPitch + dx * e;
    return p;
}

ImageCopyRegion Moved(const ImageCopyRegion& r, uint32_t, uint64_t dx, uint64_t dy, uint64_t dz, uint64_t w, uint64_t h,
                      uint64_t d) {
    ImageCopyRegion p = r;
    p.srcOffset.x += static_cast<uint32_t>(dx);
    p.srcOffset.y += static_cast<uint32_t>(dy);
    p.srcOffset.z += static_cast<uint32_t>(dz);
    p.dstOffset.x += static_cast<uint32_t>(dx);
    p.dstOffset.y += static_cast<uint32_t>(dy);
    p.dstOffset.z += static_cast<uint32_t>(dz);
    p.extent = {static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(d)};
    return p;
}

// How a linear windowed side is addressed: element (x + dx, y + dy) lies at
// origin + dy x pitch + dx x e; a row's window starts rowLead bytes before
// its first element (the image side opens windows at row starts).
struct LinearSide {
    uint64_t origin;
    uint64_t pitch;
    uint32_t e;
    uint64_t rowLead;
    bool wholeAtRowStart;
    bool wholeMerges;
};

template <typename Region, typename Emit>
Result SplitLinear(const Region& r, uint64_t x, uint64_t width, uint64_t height, const LinearSide& side,
                   WindowTracker* window, Emit&& emit) {
    const uint64_t w = window->size;
    const uint64_t p = side.pitch;
    if (height * p <= w) {
        const uint64_t start = side.origin;
        const uint64_t end = side.origin + height * p + width * side.e;
        const uint64_t candidate = side.wholeAtRowStart ? side.origin - side.rowLead : side.origin;
        return emit(r, window->Choose(candidate, start, end, true), side.wholeMerges);
    }
    if (p <= w) {
        const uint64_t rows = w / p;
        for (uint64_t dy = 0; dy < height; dy += rows) {
            const uint64_t h = height - dy < rows ? height - dy : rows;
            const uint64_t base = side.origin - side.rowLead + dy * p;
            const Result res = emit(Moved(r, side.e, 0, dy, 0, width, h, 1), window->Choose(base, 0, 0, false), false);
            if (res != Success) {
                return res;
            }
        }
        return Success;
    }
    const uint64_t elements = w / side.e;
    if (elements == 0) {
        return ErrorInvalidValue;
    }
    (void)x;
    for (uint64_t dy = 0; dy < height; ++dy) {
        for (uint64_t dx = 0; dx < width; dx += elements) {
            const uint64_t n = width - dx < elements ? width - dx : elements;
            const uint64_t base = side.origin + dy * p + dx * side.e;
            const Result res = emit(Moved(r, side.e, dx, dy, 0, n, 1, 1), window->Choose(base, 0, 0, false), false);
            if (res != Success) {
                return res;
            }
        }
    }
    return Success;
}

// Tile geometry of a tiled destination; T(row, z) is the address of the tile
// row that holds that row of that tile layer.
struct Tiles {
    uint64_t slice; // S
    uint64_t tw, th, td, e;
    uint64_t tilesPerRow, tileRowsPerSlice;
    uint64_t bt, br, bl;

    Tiles(const SubresourceLayout& l, uint64_t sliceAddress, uint64_t tileDepth)
        : slice(sliceAddress), tw(l.tileWidth), th(l.tileHeight), td(tileDepth), e(l.bytesPerElement),
          tilesPerRow(l.tileWidth != 0 ? l.paddedRowLength / l.tileWidth : 0),
          tileRowsPerSlice(l.tileHeight != 0 ? l.paddedHeight / l.tileHeight : 0),
          bt(uint64_t{l.tileWidth} * l.tileHeight * tileDepth * l.bytesPerElement),
          br(uint64_t{l.paddedRowLength} * l.tileHeight * tileDepth * l.bytesPerElement),
          bl(uint64_t{l.paddedRowLength} * l.paddedHeight * tileDepth * l.bytesPerElement) {}

    uint64_t T(uint64_t row, uint64_t z) const {
        return slice + (row / th + (z / td) * tileRowsPerSlice) * tilesPerRow * bt;
    }
    uint64_t TileRowsTouched(uint64_t y, uint64_t h) const { return (y + h - 1) / th - y / th + 1; }
};

// Rows y..y+h-1 of tile layer z, in pieces of whole tile rows (q per piece)
// or, when one tile row is wider than the window, of tiles.
template <typename Region, typename Emit>
Result SplitTileRows(const Region& r, const Tiles& t, uint64_t x, uint64_t y, uint64_t width, uint64_t height,
                     uint64_t z, uint64_t dz, uint64_t depth, uint64_t q, WindowTracker* window, Emit&& emit) {
    const uint64_t w = window->size;
    if (t.br <= w) {
        return Cut(y, height, q * t.th, [&](uint64_t py, uint64_t ph) {
            return emit(Moved(r, static_cast<uint32_t>(t.e), 0, py - y, dz, width, ph, depth),
                        window->Choose(t.T(py, z), 0, 0, false), false);
        });
    }
    const uint64_t group = w / t.bt;
    if (group == 0) {
        return ErrorInvalidValue;
    }
    return Cut(y, height, t.th, [&](uint64_t py, uint64_t ph) {
        return Cut(x, width, group * t.tw, [&](uint64_t px, uint64_t pw) {
            const uint64_t base = t.T(py, z) + (px / t.tw) * t.bt;
            return emit(Moved(r, static_cast<uint32_t>(t.e), px - x, py - y, dz, pw, ph, depth),
                        window->Choose(base, 0, 0, false), false);
        });
    });
}

bool ValidTiling(const SubresourceLayout& l) { return l.tileWidth != 0 && l.tileHeight != 0 && l.bytesPerElement != 0; }

uint64_t SliceAddress(const SubresourceLayout& l, uint64_t s) {
    return l.imageAddress + l.mipOffset + s * l.depthPitch;
}

} // namespace

Result SplitImageToMemoryRegions(const ::Platform::AllocCallbacks& callbacks, uint64_t windowSize,
                                 const ImageLayoutSource& srcImage, uint64_t dstMemoryAddress, uint32_t regionCount,
                                 const MemoryImageCopyRegion* regions, SplitOutput<MemoryImageCopyRegion> out) {
    MemoryImageDeque pieces(&callbacks);
    WindowTracker window = {windowSize, false};
    auto emit = [&pieces](const MemoryImageCopyRegion& p, uint64_t base, bool) {
        return pieces.PushBack({p, base}) == Success ? Success : ErrorOutOfMemory;
    };
    for (uint32_t i = 0; i < regionCount; ++i) {
        const MemoryImageCopyRegion& region = regions[i];
        SubresourceLayout layout = {};
        if (!srcImage.Layout(region.imageSubres, &layout) || layout.bytesPerElement == 0) {
            return ErrorInvalidValue;
        }
        for (uint32_t t = 0; t < region.numSlices; ++t) {
            MemoryImageCopyRegion working = region;
            working.imageSubres.arraySlice += t;
            working.numSlices = 1;
            working.gpuMemoryOffset += t * region.gpuMemoryDepthPitch;
            const LinearSide side = {dstMemoryAddress + working.gpuMemoryOffset,
                                     region.gpuMemoryRowPitch,
                                     layout.bytesPerElement,
                                     0,
                                     false,
                                     false};
            const Result r = SplitLinear(working, region.imageOffset.x, region.imageExtent.width,
                                         region.imageExtent.height, side, &window, emit);
            if (r != Success) {
                return r;
            }
        }
    }
    DrainPieces(&pieces, out);
    return Success;
}

Result SplitMemoryToImageRegions(const ::Platform::AllocCallbacks& callbacks, uint64_t windowSize,
                                 const ImageLayoutSource& dstImage, uint32_t regionCount,
                                 const MemoryImageCopyRegion* regions, SplitOutput<MemoryImageCopyRegion> out) {
    MemoryImageDeque pieces(&callbacks);
    WindowTracker window = {windowSize, false};
    auto emit = [&pieces](const MemoryImageCopyRegion& p, uint64_t base, bool) {
        return pieces.PushBack({p, base}) == Success ? Success : ErrorOutOfMemory;
    };
    for (uint32_t i = 0; i < regionCount; ++i) {
        const MemoryImageCopyRegion& region = regions[i];
        for (uint32_t t = 0; t < region.numSlices; ++t) {
            MemoryImageCopyRegion working = region;
            working.imageSubres.arraySlice += t;
            working.numSlices = 1;
            working.gpuMemoryOffset += t * region.gpuMemoryDepthPitch;
            SubresourceLayout l = {};
            if (!dstImage.Layout(working.imageSubres, &l) || l.bytesPerElement == 0) {
                return ErrorInvalidValue;
            }
            const uint64_t s = SliceAddress(l, working.imageSubres.arraySlice);
            const uint64_t x = region.imageOffset.x;
            const uint64_t y = region.imageOffset.y;
            const uint64_t width = region.imageExtent.width;
            const uint64_t height = region.imageExtent.height;
            Result r;
            if (l.linear) {
                const LinearSide side = {s + y * l.rowPitch + x * l.bytesPerElement,
                                         l.rowPitch,
                                         l.bytesPerElement,
                                         x * l.bytesPerElement,
                                         true,
                                         false};
                r = SplitLinear(working, x, width, height, side, &window, emit);
            } else {
                if (!ValidTiling(l)) {
                    return ErrorInvalidValue;
                }
                const Tiles tiles(l, s, 1);
                const uint64_t f = tiles.TileRowsTouched(y, height);
                if (f * tiles.br <= windowSize) {
                    const uint64_t start = tiles.T(y, 0);
                    r = emit(working, window.Choose(start, start, start + f * tiles.br, true), false);
                } else {
                    const uint64_t q = tiles.br != 0 ? windowSize / tiles.br : 0;
                    r = SplitTileRows(working, tiles, x, y, width, height, 0, 0, 1, q, &window, emit);
                }
            }
            if (r != Success) {
                return r;
            }
        }
    }
    DrainPieces(&pieces, out);
    return Success;
}

Result SplitImageCopyRegions(const ::Platform::AllocCallbacks& callbacks, uint64_t windowSize,
                             const ImageLayoutSource& dstImage, uint32_t regionCount, const ImageCopyRegion* regions,
                             SplitOutput<ImageCopyRegion> out) {
    RegionDeque pieces(&callbacks);
    WindowTracker window = {windowSize, true};
    // The whole-step piece of the previous step, which the next step may
    // extend by one slice (or one depth slice) when it opens the same window.
    RegionPiece pending = {};
    bool havePending = false;
    bool overDepth = false;
    auto flush = [&]() -> Result {
        if (!havePending) {
            return Success;
        }
        havePending = false;
        return pieces.PushBack(pending) == Success ? Success : ErrorOutOfMemory;
    };
    auto emit = [&](const ImageCopyRegion& p, uint64_t base, bool merges) -> Result {
        if (merges && havePending && pending.windowBase == base) {
            if (overDepth) {
                ++pending.region.extent.depth;
            } else {
                ++pending.region.numSlices;
            }
            return Success;
        }
        Result r = flush();
        if (r != Success) {
            return r;
        }
        if (merges) {
            pending = {p, base};
            havePending = true;
            return Success;
        }
        return pieces.PushBack({p, base}) == Success ? Success : ErrorOutOfMemory;
    };
    for (uint32_t i = 0; i < regionCount; ++i) {
        const ImageCopyRegion& region = regions[i];
        SubresourceLayout l = {};
        if (!dstImage.Layout(region.dstSubres, &l) || l.bytesPerElement == 0) {
            return ErrorInvalidValue;
        }
        overDepth = l.linear && region.extent.depth > 1;
        const uint32_t steps = overDepth ? region.extent.depth : region.numSlices;
        for (uint32_t t = 0; t < steps; ++t) {
            ImageCopyRegion working = region;
            uint64_t sliceIndex;
            if (overDepth) {
                working.srcOffset.z += t;
                working.dstOffset.z += t;
                working.extent.depth = 1;
                sliceIndex = working.dstOffset.z;
            } else {
                working.srcSubres.arraySlice += t;
                working.dstSubres.arraySlice += t;
                working.numSlices = 1;
                sliceIndex = working.dstSubres.arraySlice;
            }
            SubresourceLayout sl = l;
            if (!overDepth && !dstImage.Layout(working.dstSubres, &sl)) {
                return ErrorInvalidValue;
            }
            const uint64_t s = SliceAddress(sl, sliceIndex);
            const uint64_t x = working.dstOffset.x;
            const uint64_t y = working.dstOffset.y;
            Result r;
            if (sl.linear) {
                const LinearSide side = {s + y * sl.rowPitch + x * sl.bytesPerElement,
                                         sl.rowPitch,
                                         sl.bytesPerElement,
                                         x * sl.bytesPerElement,
                                         false,
                                         true};
                r = SplitLinear(working, x, working.extent.width, working.extent.height, side, &window, emit);
            } else {
                if (!ValidTiling(sl) || sl.tileDepth == 0) {
                    return ErrorInvalidValue;
                }
                // A copy of the whole subresource may run over its padding.
                const bool whole = region.srcOffset.x == 0 && region.srcOffset.y == 0 && region.srcOffset.z == 0 &&
                                   x == 0 && y == 0 && working.dstOffset.z == 0 &&
                                   region.extent.width == sl.extent.width && region.extent.height == sl.extent.height &&
                                   region.extent.depth == sl.extent.depth;
                if (whole) {
                    working.extent = sl.paddedExtent;
                }
                const Tiles tiles(sl, s, sl.tileDepth);
                const uint64_t z = working.dstOffset.z;
                const uint64_t depth = working.extent.depth == 0 ? 1 : working.extent.depth;
                const uint64_t f = tiles.TileRowsTouched(y, working.extent.height);
                const uint64_t layers = (z + depth - 1) / tiles.td - z / tiles.td + 1;
                const uint64_t total = depth <= 1 ? f * tiles.br : layers * tiles.bl;
                if (tiles.bl <= windowSize) {
                    const uint64_t perPiece = windowSize / tiles.bl < layers ? windowSize / tiles.bl : layers;
                    const uint64_t pieceCount = Ceil(z + depth, perPiece * tiles.td) - z / (perPiece * tiles.td);
                    if (pieceCount <= 1) {
                        const uint64_t start = tiles.T(y, z);
                        r = emit(working, window.Choose(start, start, start + total, true), true);
                    } else {
                        r = Cut(z, depth, perPiece * tiles.td, [&](uint64_t pz, uint64_t pd) {
                            return emit(Moved(working, sl.bytesPerElement, 0, 0, pz - z, working.extent.width,
                                              working.extent.height, pd),
                                        window.Choose(tiles.T(y, pz), 0, 0, false), false);
                        });
                    }
                } else {
                    r = Cut(z, depth, tiles.td, [&](uint64_t pz, uint64_t pd) {
                        const uint64_t q = tiles.br != 0 && windowSize / tiles.br < f ? windowSize / tiles.br : f;
                        return SplitTileRows(working, tiles, x, y, working.extent.width, working.extent.height, pz,
                                             pz - z, pd, q, &window, emit);
                    });
                }
            }
            if (r != Success) {
                return r;
            }
        }
        const Result r = flush();
        if (r != Success) {
            return r;
        }
    }
    DrainPieces(&pieces, out);
    return Success;
}

} // namespace GfxIp
