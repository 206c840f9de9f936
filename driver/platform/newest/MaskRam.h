#pragma once
// The common part of an image's compression metadata kept in its own memory
// beside the data (depth metadata, colour compression metadata and the
// colour mask of a fragment mask): where it lies, how large it is and where
// its metadata address equation is kept on the chips that read one.
#include "newest/MetaSurface.h"
#include "newest/SurfaceAddrCalls.h"

#include <cstdint>

namespace Ardo4 {

struct Settings;

// The graphics level whose metadata shaders read the uploaded equation.
inline constexpr uint32_t EquationGfxLevel = 5;
// Bytes of one uploaded equation entry: five masks.
inline constexpr uint32_t EquationEntryBytes = 20;

class MaskRam {
public:
    virtual ~MaskRam() = default;
    MaskRam(const MaskRam&) = delete;
    MaskRam& operator=(const MaskRam&) = delete;

    virtual uint32_t GetTileSwizzleXor(const MetaSurface& surface) const { return surface.tileSwizzleXor; }
    virtual uint32_t GetLog2ElementBytes(const MetaSurface& surface) const;
    virtual uint32_t GetLog2Samples(const MetaSurface& surface) const = 0;
    virtual uint32_t GetSwizzleMode(const MetaSurface& surface) const { return surface.swizzleMode; }
    virtual bool IsDcc() const { return false; }

    // The tile-swizzle bits as the metadata base address carries them.
    uint32_t GetMetaTileSwizzleXor(const MetaSurface& surface) const;

    uint64_t GpuOffset() const { return gpuOffset_; }
    uint64_t SliceSize() const { return sliceSize_; }
    uint64_t Size() const { return size_; }
    uint64_t Alignment() const { return alignment_; }
    uint64_t EquationGpuOffset() const { return equationGpuOffset_; }
    uint64_t EquationSize() const { return equationSize_; }
    int32_t Kind() const { return kind_; }
    int32_t FirstUploadedEntry() const { return firstUploadedEntry_; }
    const SurfaceAddrCalls::MetaMip* MipInfo() const { return mipInfo_; }
    const SurfaceAddrCalls::MetaLayout& Layout() const { return layout_; }

    // Entries of the metadata address equation of a metadata size: one a
    // bit of an address inside twice the size.
    static uint32_t EquationEntries(uint64_t size);

protected:
    MaskRam(int32_t kind, int32_t firstUploadedEntry) : kind_(kind), firstUploadedEntry_(firstUploadedEntry) {}

    // Takes the library's answer: alignment and sizes.
    void Take(const SurfaceAddrCalls::MetaLayout& layout, bool withSliceSize);
    // Places the metadata at the running offset, aligned.
    void Place(uint64_t* runningOffset);
    // Keeps room for the uploaded equation behind the metadata on the
    // level whose shaders read it.
    void ReserveEquation(const MetaSurface& surface, bool reserve, uint64_t* runningOffset);

    SurfaceAddrCalls::MetaLayout layout_{};
    SurfaceAddrCalls::MetaMip mipInfo_[SurfaceAddrCalls::MetaMipLimit] = {};

private:
    uint64_t gpuOffset_ = 0;
    uint64_t sliceSize_ = 0;
    uint64_t size_ = 0;
    uint64_t alignment_ = 1;
    int32_t kind_;
    int32_t firstUploadedEntry_;
    uint64_t equationGpuOffset_ = 0;
    uint64_t equationSize_ = 0;
};

} // namespace Ardo4
