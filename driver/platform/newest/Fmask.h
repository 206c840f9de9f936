#pragma once
// The fragment mask of a multisampled colour target: per pixel which of its
// fragments each sample holds. The colour mask (Cmask) beside it tells per
// block whether the fragment mask is needed at all.
#include "newest/MaskRam.h"

#include <cstdint>

namespace Ardo4 {

// The swizzle mode of fragment masks: 64 KiB blocks in Z order with the
// pipe and bank bits XOR-ed in.
inline constexpr uint32_t FmaskSwizzleMode = 24;

class Fmask {
public:
    // Lays the mask out and places it: 0, or -1 without a library or when
    // it refuses.
    int32_t Init(const MetaSurface& surface, void* library, uint64_t* runningOffset);

    uint64_t GpuOffset() const { return gpuOffset_; }
    uint64_t Size() const { return size_; }
    uint64_t Alignment() const { return alignment_; }
    uint32_t BitsPerElement() const { return bitsPerElement_; }
    uint32_t SwizzleMode() const { return FmaskSwizzleMode; }
    uint32_t TileSwizzleXor() const { return tileSwizzleXor_; }
    uint32_t Pitch() const { return pitch_; }

    // The format word of a view of the mask: by the element size, or by the
    // sample and fragment counts (2 to 16 samples).
    static uint32_t GetViewFormatWord(uint32_t samples, uint32_t fragments, uint32_t bitsPerElement,
                                      bool useElementSize);

private:
    uint64_t gpuOffset_ = 0;
    uint64_t size_ = 0;
    uint64_t alignment_ = 1;
    uint32_t bitsPerElement_ = 0;
    uint32_t pitch_ = 0;
    uint32_t tileSwizzleXor_ = 0;
};

class Cmask final : public MaskRam {
public:
    explicit Cmask(const Fmask& fmask) : MaskRam(-1, 0), fmask_(fmask) {}

    uint32_t GetTileSwizzleXor(const MetaSurface&) const override { return fmask_.TileSwizzleXor(); }
    uint32_t GetLog2ElementBytes(const MetaSurface& surface) const override;
    uint32_t GetLog2Samples(const MetaSurface&) const override { return 0; }
    uint32_t GetSwizzleMode(const MetaSurface&) const override { return fmask_.SwizzleMode(); }
    void GetLog2CompBlockDims(uint32_t* x, uint32_t* y, uint32_t* z) const override {
        *x = *y = 3;
        *z = 0;
    }
    void GetLog2MetaBlockDims(uint32_t* x, uint32_t* y, uint32_t* z) const override {
        *x = Log2Of(layout_.blockWidth);
        *y = Log2Of(layout_.blockHeight);
        *z = 0;
    }

    // Lays the mask out after its fragment mask: 0, or -3 without a library
    // or when it refuses.
    int32_t Init(const MetaSurface& surface, const Settings& settings, void* library, uint64_t* runningOffset,
                 bool reserveEquation);

private:
    const Fmask& fmask_;
};

} // namespace Ardo4
