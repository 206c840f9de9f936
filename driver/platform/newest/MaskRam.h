#pragma once
// The common part of an image's compression metadata kept in its own memory
// beside the data (depth metadata, colour compression metadata and the
// colour mask of a fragment mask): where it lies, how large it is and where
// its metadata address equation is kept on the chips that read one.
#include "newest/AddressEquation.h"
#include "newest/MetaSurface.h"
#include "newest/SurfaceAddrCalls.h"

#include <cstdint>

namespace Platform {
class GpuMemory;
}

namespace Ardo4 {

struct Settings;
class UniversalCmdBuffer;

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
    // log2 of the compressed block's and of the metadata block's pixels.
    virtual void GetLog2CompBlockDims(uint32_t* x, uint32_t* y, uint32_t* z) const = 0;
    virtual void GetLog2MetaBlockDims(uint32_t* x, uint32_t* y, uint32_t* z) const = 0;

    // The metadata address equation of the surface, on the level whose
    // shaders read it; other levels keep none.
    void BuildEquation(const MetaSurface& surface, const Settings& settings);
    // Writes the equation from its first uploaded entry into the image's
    // memory (imageOffset: the image's offset in it) on that level; on
    // others nothing.
    void UploadEquation(UniversalCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& memory, uint64_t imageOffset) const;

    const AddressEquation& MetaEquation() const { return meta_; }
    const AddressEquation& DataEquation() const { return data_; }
    const AddressEquation& PipeEquation() const { return pipe_; }
    const AddressEquation& UnitEquation() const { return unit_; }
    uint32_t Granularity() const { return granularity_; }
    const EquationRuns& Summary() const { return summary_; }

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

    // The address library's query of this metadata over the surface: its
    // swizzle mode, depth (slices), fragments and levels.
    SurfaceAddrCalls::MetaQuery Query(const MetaSurface& surface, uint32_t mode, uint32_t depth, uint32_t fragments,
                                      uint32_t mipLevels, bool withLevels);
    // Takes the library's answer: alignment and sizes.
    void Take(const SurfaceAddrCalls::MetaLayout& layout, bool withSliceSize);
    // Places the metadata at the running offset, aligned.
    void Place(uint64_t* runningOffset);
    // Keeps room for the uploaded equation behind the metadata on the
    // level whose shaders read it.
    void ReserveEquation(const MetaSurface& surface, bool reserve, uint64_t* runningOffset);

    SurfaceAddrCalls::MetaLayout layout_{};
    AddressEquation data_;
    AddressEquation meta_;
    AddressEquation pipe_;
    AddressEquation unit_;
    EquationRuns summary_{};
    uint32_t granularity_ = 1;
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
