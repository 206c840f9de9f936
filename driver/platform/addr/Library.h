#pragma once
// The surface address library of the newest generation: surfaces described
// by swizzle modes (a block size, an element order inside the block, and
// whether pipe and bank bits are XOR-ed into the address).
#include "AddressRecords.h"
#include "BitEquation.h"
#include "BitScatter.h"
#include "Equation.h"
#include "MetaRecords.h"
#include "Object.h"
#include "PreferredSwizzleRecords.h"
#include "SurfaceInfoRecords.h"

#include <mutex>

namespace SurfaceAddr {
inline namespace Lib {

namespace SwizzleProp {
inline constexpr uint32_t Linear = 1u << 0;
inline constexpr uint32_t Block256 = 1u << 1;
inline constexpr uint32_t Block4K = 1u << 2;
inline constexpr uint32_t Block64K = 1u << 3;
inline constexpr uint32_t BlockVar = 1u << 4;
inline constexpr uint32_t OrderZ = 1u << 5;
inline constexpr uint32_t OrderStandard = 1u << 6;
inline constexpr uint32_t OrderDisplay = 1u << 7;
inline constexpr uint32_t OrderRotated = 1u << 8;
inline constexpr uint32_t PipeBankXor = 1u << 9;
inline constexpr uint32_t BlockLocalXor = 1u << 10;
} // namespace SwizzleProp

inline constexpr uint32_t SwizzleModeCount = 33;
inline constexpr uint32_t EquationTableSize = 320;

struct Dims3 {
    uint32_t width;
    uint32_t height;
    uint32_t depth;
};

class Library : public Object {
public:
    explicit Library(const ClientFields& fields);
    ~Library() override = default;

    uint32_t MaxBaseAlignment() const override;
    uint32_t MaxMetaBaseAlignment() const override;
    bool InitFromConfig(const CreateInput& input) override;
    uint32_t ChipFamilyToInternal(uint32_t family, uint32_t revision) override;
    uint32_t GetEquationTable(const Equation** first) const override;

    virtual bool IsStandardOrder(uint32_t type, uint32_t mode) const;
    virtual bool IsDisplayOrder(uint32_t type, uint32_t mode) const;
    virtual bool IsThin(uint32_t type, uint32_t mode) const;
    virtual bool IsThick(uint32_t type, uint32_t mode) const;
    virtual bool IsEquationSupported(uint32_t type, uint32_t mode, uint32_t elemLog2) const;

    // Surface layout.
    Result QuerySurfaceLayout(const SurfaceInfoInput* input, SurfaceInfoOutput* output) const;
    Result QueryFmaskLayout(const FmaskInput* input, FmaskOutput* output) const;
    virtual Result ValidateSurfaceInput(const SurfaceInfoInput& input) const;
    virtual Result TiledSurfaceInfo(const SurfaceInfoInput& input, SurfaceInfoOutput* output) const;
    virtual Result LinearSurfaceInfo(const SurfaceInfoInput& input, SurfaceInfoOutput* output) const;
    bool DisplayCompatible(const SurfaceInfoInput& input) const;
    uint32_t MipTailStart(uint32_t type, uint32_t mode, uint32_t bpe, Dims3 size, Dims3 block, uint32_t mipLevels,
                          MipLevelInfo* levels) const;
    Dims3 MipPosition(uint32_t type, uint32_t mode, uint32_t pitch, uint32_t height, uint32_t slices, Dims3 block,
                      uint32_t level, uint32_t* tailOffset) const;
    static uint32_t FmaskBitsPerPixel(uint32_t samples, uint32_t fragments);

    // Address equations and addressing.
    virtual Result BuildEquation256(uint32_t type, uint32_t mode, uint32_t elemLog2, Equation* out) const;
    virtual Result BuildEquationThin(uint32_t type, uint32_t mode, uint32_t elemLog2, Equation* out) const;
    virtual Result BuildEquationThick(uint32_t type, uint32_t mode, uint32_t elemLog2, Equation* out) const;
    virtual int32_t EquationIndexOf(const SurfaceInfoInput& input, SurfaceInfoOutput* output) const;
    virtual Result TiledAddressFromCoord(const TiledAddressInput* input, TiledAddressOutput* output) const;
    virtual Result PipeBankXor(const PipeBankXorInput* input, XorOutput* output) const;
    virtual Result SlicePipeBankXor(const SlicePipeBankXorInput* input, XorOutput* output) const;
    virtual Result SubresourceXorOffset(const SubresourceOffsetInput* input, SubresourceOffsetOutput* output) const;
    // Pipe and bank bits of a mode's XOR.
    uint32_t PipeXorBits(uint32_t mode) const;
    uint32_t BankXorBits(uint32_t mode) const;

    // Metadata surfaces.
    virtual Result DepthMetaInfo(const DepthMetaInput* input, DepthMetaOutput* output) const;
    virtual Result ColorMaskMetaInfo(const ColorMaskMetaInput* input, ColorMaskMetaOutput* output) const;
    virtual Result CompressionMetaInfo(const CompressionMetaInput* input, CompressionMetaOutput* output) const;
    // Blocks per dimension of a metadata surface; places each level when
    // records are given.
    Dims3 MetaMipLayout(bool thick, uint32_t mipLevels, Dims3 block, MetaMipRecord* records, Dims3 size) const;

    // Metadata addressing. The equation behind it is built once per key and
    // kept for the last two keys; callers get their own copy.
    virtual Result CompressionMetaAddress(const CompressionMetaAddressInput* input, MetaAddressOutput* output) const;
    virtual Result ColorMaskMetaAddress(const ColorMaskMetaAddressInput* input,
                                        ColorMaskMetaAddressOutput* output) const;
    virtual Result DepthMetaAddress(const DepthMetaAddressInput* input, MetaAddressOutput* output) const;
    virtual Result DepthMetaCoord(const DepthMetaCoordInput* input, DepthMetaCoordOutput* output) const;
    BitEquation MetaEquationFor(const MetaEquationKey& key) const;
    BitEquation BuildMetaEquation(const MetaEquationKey& key) const;
    BitEquation BuildDataEquation(int32_t kind, uint32_t mode, uint32_t type, uint32_t elemLog2,
                                  uint32_t fragLog2) const;
    // How many metadata equations this library has built so far.
    uint64_t MetaEquationBuilds() const;

    virtual Result PreferredSwizzleMode(const PreferredModeInput* input, PreferredModeOutput* output) const;

    // Block geometry.
    uint32_t Property(uint32_t mode) const { return mode < SwizzleModeCount ? props_[mode] : 0; }
    uint32_t BlockLog2(uint32_t mode) const;
    uint32_t BlockBytes(uint32_t mode) const;
    Result BlockDims(uint32_t bpe, uint32_t type, uint32_t mode, Dims3* out) const;
    Result BlockDimsForSamples(uint32_t bpe, uint32_t samples, uint32_t type, uint32_t mode, Dims3* out) const;
    Dims3 Block256Dims(uint32_t type, uint32_t mode, uint32_t elemLog2) const;
    Dims3 TailBlockDims(uint32_t type, uint32_t mode, Dims3 block) const;
    uint32_t GrowthAxis(uint32_t type, uint32_t mode, uint32_t width, uint32_t height, uint32_t depth) const;
    uint32_t MetaPipeBits(bool pipeAligned, uint32_t mode) const;
    static uint32_t ElemLog2(uint32_t bpe);

    // Configuration read at creation.
    uint32_t Pipes() const { return pipes_; }
    uint32_t Banks() const { return banks_; }
    uint32_t PipeInterleave() const { return pipeInterleave_; }
    uint32_t ShaderEngines() const { return shaderEngines_; }
    uint32_t BackEndsPerEngine() const { return rbPerSe_; }
    uint32_t MaxCompFrags() const { return maxCompFrags_; }
    uint32_t VarBlockLog2() const { return varBlockLog2_; }
    uint32_t RevisionFlags() const { return revisionFlags_; }
    uint32_t DisplayModeFlags() const { return displayFlags_; }
    uint32_t WorkaroundFlags() const { return workaroundFlags_; }

private:
    bool HasProp(uint32_t mode, uint32_t bit) const { return (Property(mode) & bit) != 0; }
    Result ValidateMode(const SurfaceInfoInput& in) const;
    void BuildEquationTable();
    // The coordinate bit that feeds each in-block address bit after the
    // element's byte bits, continued past the block where an XOR reads it.
    Result InBlockSequence(uint32_t type, uint32_t mode, uint32_t elemLog2, uint8_t* sequence, uint32_t* count) const;
    const uint8_t* CachedSequence(uint32_t type, uint32_t mode, uint32_t elemLog2, uint32_t* count) const;
    // The same sequence as masks (type, mode and element log2 as checked by
    // CachedSequence).
    const BitScatter* CachedScatter(uint32_t type, uint32_t mode, uint32_t elemLog2) const {
        return &scatters_[type][mode][elemLog2];
    }
    // The equation's plain address bits; null when the combination has none.
    const uint8_t* StartEquation(bool fits, uint32_t type, uint32_t mode, uint32_t elemLog2, Equation* out,
                                 uint32_t* count) const;
    bool CheckSizes(uint32_t inSize, uint32_t inWant, uint32_t outSize, uint32_t outWant) const;
    uint32_t StereoHeightAlignment(const SurfaceInfoInput& in, SurfaceInfoOutput* out) const;
    uint32_t BuildPipeRows(const BitEquation& data, uint32_t pipeBits, uint32_t fragLog2, int32_t kind, uint32_t mode,
                           uint32_t type, TermList* rows) const;
    uint32_t BuildBackEndRows(bool aligned, TermList* rows) const;
    Result DepthMetaEquation(uint32_t flags, uint32_t mode, uint32_t bpe, uint32_t width, uint32_t height,
                             uint32_t slices, uint32_t mipLevels, uint32_t fragments, BitEquation* equation,
                             DepthMetaOutput* info) const;
    template <class In> Result DepthMetaEquationOf(const In& in, BitEquation* equation, DepthMetaOutput* info) const {
        return DepthMetaEquation(in.flags, in.swizzleMode, in.bitsPerElement, in.width, in.height, in.slices,
                                 in.mipLevels, in.fragments, equation, info);
    }
    uint64_t MetaPipeBankBits(uint32_t flags, uint32_t mode, uint32_t pipeBankXor) const;
    uint32_t MetaBaseLog2(uint32_t pf, uint32_t rb) const;
    uint32_t MetaBackEnds(uint32_t flags) const;
    Result CheckMetaSurface(uint32_t mode, uint32_t width, uint32_t height, uint32_t mipLevels) const;
    Result LinearMipLayout(const SurfaceInfoInput& in, uint32_t* pitch, uint32_t* rows, MipLevelInfo* levels) const;

    uint32_t pipes_ = 0, banks_ = 0, pipeInterleave_ = 0;
    uint32_t shaderEngines_ = 0, rbPerSe_ = 0, maxCompFrags_ = 0;
    uint32_t banksLog2_ = 0, pipesLog2_ = 0, seLog2_ = 0, rbPerSeLog2_ = 0, maxCompFragsLog2_ = 0,
             pipeInterleaveLog2_ = 0;
    uint32_t varBlockLog2_ = 0;
    uint32_t props_[SwizzleModeCount] = {};
    Equation equations_[EquationTableSize] = {};
    uint32_t equationCount_ = 0;
    int32_t equationIndex_[2][32][5] = {};
    uint32_t revisionFlags_ = 0, displayFlags_ = 0, workaroundFlags_ = 0;
    // In-block bit sequences by resource type, mode and element log2, made
    // once with the equation table so addressing does not rebuild them;
    // a count of 0 marks a combination without one.
    static constexpr uint32_t kSequenceMax = 40;
    uint8_t sequences_[3][SwizzleModeCount][5][kSequenceMax] = {};
    uint8_t sequenceCounts_[3][SwizzleModeCount][5] = {};
    BitScatter scatters_[3][SwizzleModeCount][5] = {};
    // Names this library's configuration to the per-thread layout memory of
    // addressing; renewed by everything that changes the configuration.
    uint64_t layoutSerial_ = 0;
    // The last two metadata equations and their keys. Images are made on
    // several threads, so the cache has a lock of its own.
    mutable std::mutex metaLock_;
    mutable BitEquation metaEquations_[2];
    mutable MetaEquationKey metaKeys_[2] = {};
    mutable bool metaValid_[2] = {};
    mutable uint32_t metaNext_ = 0;
    mutable uint64_t metaBuilds_ = 0;
    void RenewLayoutSerial();
};

} // namespace Lib
} // namespace SurfaceAddr
