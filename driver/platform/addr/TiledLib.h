#pragma once
// The common class of the older generations' tiled back ends: the state
// decoded from the kernel driver's tiling rows at creation, the public
// surface-info operation and the layouts both back ends share. The back
// ends differ in how rows are chosen and tile modes rewritten.
#include "Equation.h"
#include "Object.h"
#include "TiledRecords.h"

namespace SurfaceAddr {
inline namespace Lib {

namespace TileProp {
inline constexpr uint32_t ThicknessMask = 0xF;
inline constexpr uint32_t Linear = 0x10;
inline constexpr uint32_t Micro = 0x20;
inline constexpr uint32_t Macro = 0x40;
inline constexpr uint32_t Rotating = 0x80;
inline constexpr uint32_t Sparse = 0x100;
inline constexpr uint32_t Wrap = 0x200;
} // namespace TileProp

inline constexpr uint32_t kModeProps[25] = {
    0x11, 0x11,  0x21,  0x24, 0x41, 0x41, 0x41,  0x44,  0x441, 0x441, 0x441, 0x444, 0xC1,
    0xC4, 0x4C1, 0x4C4, 0x48, 0xC8, 0x01, 0x341, 0x141, 0x1C1, 0x344, 0x144, 0x1C4,
};

// Property word of a tile mode; 0 for a value outside 0-24. Inline: every
// element address asks it several times.
inline uint32_t TileModeProps(int32_t mode) { return mode >= 0 && mode < 25 ? kModeProps[mode] : 0; }
// 1, 4 or 8 slices (0 for no mode): a power of two.
inline uint32_t Thickness(int32_t mode) { return TileModeProps(mode) & TileProp::ThicknessMask; }
inline bool IsLinearMode(int32_t mode) { return (TileModeProps(mode) & TileProp::Linear) != 0; }
inline bool IsMicroMode(int32_t mode) { return (TileModeProps(mode) & TileProp::Micro) != 0; }
inline bool IsMacroMode(int32_t mode) { return (TileModeProps(mode) & TileProp::Macro) != 0; }
inline bool IsSparseMode(int32_t mode) { return (TileModeProps(mode) & TileProp::Sparse) != 0; }
inline bool Is(int32_t mode, TileMode m) { return mode == int32_t(m); }

// The element orders and surface kinds the back ends' row choice asks for.
inline constexpr uint32_t kThinKind = uint32_t(MicroKind::Thin);
inline constexpr uint32_t kThickKind = uint32_t(MicroKind::Thick);
inline constexpr uint32_t kDepthKind = uint32_t(MicroKind::Depth);
inline constexpr uint32_t kDepthOrStencil = TiledFlag::Depth | TiledFlag::Stencil;
// The modes the layouts accept, by the layout that takes them; the others
// (reserved values) have no layout.
inline bool LaidOutLinear(int32_t mode) {
    return mode == int32_t(TileMode::Linear) || mode == int32_t(TileMode::LinearPadded);
}
inline bool LaidOutMicro(int32_t mode) {
    return mode == int32_t(TileMode::MicroThin) || mode == int32_t(TileMode::MicroThick);
}
// Every macro-tiled mode but the reserved ones (5, 6, 8-11, 14, 15).
inline bool LaidOutMacro(int32_t mode) {
    return IsMacroMode(mode) && (TileModeProps(mode) & 0x400u) == 0 && mode != 5 && mode != 6;
}
inline bool IsBlockCompressedFormat(uint32_t format) {
    return (format >= 49 && format <= 55) || (format >= 64 && format <= 79);
}

// Packs n values, the first highest: first << (n - 1) | ... | last; only the
// low 31 bits are kept.
uint32_t PackBits(uint32_t n, const uint32_t* values);

struct MicroBit {
    char channel; // 'x', 'y', 'z' or 0
    uint8_t index;
};

struct MicroCoord {
    uint32_t x, y, z, sample;
};

// A pixel of a tiled image whose colour-mask (kind 2) or depth (any other
// kind) metadata is looked for.
struct MetaAddressRequest {
    uint32_t pitch, height;
    uint32_t x, y, slice, slices;
    uint32_t kind;
    bool macroBlock; // blocks of the metadata macro-tile size, by 32 x 32 groups
    const TileInfo* tileInfo;
};

// The fields of an addressing request that one surface's addressing reads.
struct AddressedSurface;

inline constexpr uint32_t TileModeEntryCount = 32;
inline constexpr uint32_t MacroModeEntryCount = 16;

class TiledLib : public Object {
public:
    TiledLib(const ClientFields& fields, uint32_t chipClass) : Object(fields, chipClass) {}

    Result QuerySurfaceLayout(const TiledSurfaceInput* input, TiledSurfaceOutput* output) const;

    uint32_t ChipPipes() const { return chipPipes_; }
    uint32_t BankCount() const { return bankCount_; }
    uint32_t InterleaveBytes() const { return interleaveBytes_; }
    uint32_t DramRowBytes() const { return dramRowBytes_; }
    uint32_t RankCount() const { return rankCount_; }
    uint32_t TotalBanks() const { return rankCount_ * bankCount_; }
    uint32_t MaxSamples() const { return maxSamples_; }
    uint32_t ChipFlags() const { return chipFlags_; }
    uint32_t TileModeCount() const { return tileModeCount_; }
    const TileModeEntry& Row(uint32_t index) const { return tileModes_[index]; }

    uint32_t PipesOfConfig(uint32_t pipeLayout) const {
        if (pipeLayout == 1) {
            return 2;
        }
        if (pipeLayout >= 5 && pipeLayout <= 8) {
            return 4;
        }
        if (pipeLayout >= 9 && pipeLayout <= 15) {
            return 8;
        }
        return pipeLayout == 17 || pipeLayout == 18 ? 16 : chipPipes_;
    }
    uint32_t PipeCount(const TileInfo* info) const {
        return info != nullptr ? PipesOfConfig(info->pipeLayout) : chipPipes_;
    }

    // Row and tile-mode choice.
    virtual uint32_t SelectTileIndex(int32_t mode, uint32_t flags, uint32_t bits, uint32_t width, uint32_t height,
                                     uint32_t samples, const TileInfo* in, TileInfo* out, uint32_t kind,
                                     TiledSurfaceOutput* output) const = 0;
    virtual Result TileInfoOfIndex(uint32_t bits, int32_t row, int32_t macroIndex, TileInfo* info, int32_t* mode,
                                   uint32_t* kind) const = 0;
    virtual int32_t MacroModeOfIndex(int32_t row, uint32_t flags, uint32_t bits, uint32_t samples, TileInfo* info,
                                     int32_t* mode, uint32_t* kind) const;
    // The row of a mode, element order and (macro modes) bank settings: the
    // hint when it fits, else the first fitting row; -2 for the linear mode,
    // -1 when none fits.
    int32_t FindTileIndex(const TileInfo* info, int32_t mode, uint32_t kind, int32_t hint) const;
    // Whether a macro-tiled row of the mode serves these bank settings; a
    // hinted row need only share their pipes.
    virtual bool MacroRowFits(const TileModeEntry& row, const TileInfo* info, uint32_t kind, bool hinted) const = 0;
    // The most pipes any row uses.
    uint32_t WidestRowPipes() const;
    virtual void DegradeTileMode(TiledSurfaceInput* input) const = 0;
    virtual void AdjustTileModeForMips(TiledSurfaceInput* input) const = 0;
    virtual void PickDefaultTileMode(TiledSurfaceInput* input) const = 0;
    virtual uint32_t SparseTileMode(TiledSurfaceInput* input) const = 0;
    virtual int32_t ThinModeForSlices(int32_t mode, uint32_t slices, uint32_t* tileBytes) const;

    // Element order inside a micro tile: the coordinate bit of each index
    // bit, lowest first; returns the number of index bits.
    static uint32_t MicroOrder(uint32_t kind, uint32_t bits, uint32_t thickness, MicroBit* order);
    static uint32_t MicroElementIndex(uint32_t x, uint32_t y, uint32_t z, uint32_t bits, int32_t mode, uint32_t kind);
    // The three rows (x, y, z bits 0-2) whose entries MicroElementIndex ORs.
    static const uint16_t (*MicroOrderParts(uint32_t bits, int32_t mode, uint32_t kind))[8];
    static void MicroTileCoord(uint32_t offset, uint32_t bits, uint32_t samples, int32_t mode, uint32_t componentOffset,
                               uint32_t componentBits, uint32_t kind, bool interleaved, MicroCoord* out);

    // Address equations, built once at creation for every element class
    // (8 << class bits) and row.
    uint32_t GetEquationTable(const Equation** first) const override;
    int32_t EquationIndex(uint32_t elementClass, uint32_t row) const {
        return elementClass < 5 && row < TileModeEntryCount ? equationIndex_[elementClass][row] : -1;
    }
    // Block width and height in elements and depth in slices of a stored
    // equation; false for an index outside the store.
    bool EquationBlock(int32_t index, uint32_t* width, uint32_t* height, uint32_t* depth) const;
    // Each returns 0 on success, 4 when the settings have no equation.
    static uint32_t MicroEquation(uint32_t elementClass, int32_t mode, uint32_t kind, Equation* equation);
    uint32_t PipeEquation(uint32_t elementClass, uint32_t log2Width, uint32_t log2Height, const TileInfo& info,
                          Equation* equation) const;
    uint32_t BankEquation(uint32_t elementClass, uint32_t log2Width, uint32_t log2Height, const TileInfo& info,
                          Equation* equation) const;
    uint32_t MacroEquation(uint32_t elementClass, int32_t mode, uint32_t kind, const TileInfo& info,
                           Equation* equation) const;

    // Addressing.
    Result AddressFromCoord(const ElementAddressInput* input, ElementAddressOutput* output) const;
    Result CoordFromAddress(const ElementCoordInput* input, ElementCoordOutput* output) const;
    uint32_t PipeFromCoord(uint32_t x, uint32_t y, uint32_t slice, int32_t mode, uint32_t pipeSwizzle,
                           const TileInfo& info) const;
    uint32_t BankFromCoord(uint32_t x, uint32_t y, uint32_t slice, int32_t mode, uint32_t bankSwizzle, uint32_t split,
                           const TileInfo& info) const;
    void SplitBaseSwizzle(uint32_t baseSwizzle, const TileInfo& info, uint32_t* bankSwizzle,
                          uint32_t* pipeSwizzle) const;
    uint32_t JoinBaseSwizzle(uint32_t bankSwizzle, uint32_t pipeSwizzle, const TileInfo& info,
                             uint64_t baseAddress) const;
    Result SliceSwizzle(int32_t mode, uint32_t baseSwizzle, uint32_t slice, uint64_t baseAddress, const TileInfo* info,
                        uint32_t* swizzle) const;
    // Flag bit 0: the index is the bank swizzle; bit 1: half the banks.
    uint32_t IndexedBaseSwizzle(uint32_t flags, uint32_t index, int32_t mode, const TileInfo* info) const;
    uint32_t StereoRightSwizzle(const TiledSurfaceOutput& output) const;
    // Compression metadata (second back end, chips with compression).
    virtual Result CompressionMetaInfo(const TiledCompressionInput* input, TiledCompressionOutput* output) const;
    // Metadata byte and bit of one image byte, from its pipe, bank and
    // micro-tile bits (second back end, chips with compression).
    virtual Result ColorMaskAddressOfByte(const TiledMetaKeyInput* input, TiledMetaKeyOutput* output) const;
    virtual Result DepthMetaAddressOfByte(const TiledMetaKeyInput* input, TiledMetaKeyOutput* output) const;

    // Metadata.
    Result QueryFmaskLayout(const TiledFmaskInput* input, TiledFmaskOutput* output) const;
    Result ComputeDepthMetaInfo(const TiledDepthMetaInput* input, TiledDepthMetaOutput* output) const;
    Result ComputeColorMaskMetaInfo(const TiledColorMaskInput* input, TiledColorMaskOutput* output) const;
    uint32_t DepthMetaLayout(uint32_t flags, uint32_t pitch, uint32_t height, uint32_t slices, bool macroBlock,
                             const TileInfo* info, TiledDepthMetaOutput* output) const;
    Result ColorMaskMetaLayout(uint32_t flags, uint32_t pitch, uint32_t height, uint32_t slices, bool macroBlock,
                               const TileInfo* info, TiledColorMaskOutput* output) const;
    uint64_t DepthMetaSize(uint32_t pitch, uint32_t height, uint32_t bitsPerBlock, uint32_t slices,
                           uint64_t* sliceBytes) const;
    virtual uint32_t MetaMacroTileSize(const TileInfo* info) const = 0;
    // Byte address and bit index (0 or 4) of a pixel's metadata; false for
    // a request without tile settings, whose metadata cannot be laid out,
    // or whose pixel lies outside the padded image.
    bool MetaAddressFromCoord(const MetaAddressRequest& request, uint64_t* address, uint32_t* bit) const;
    // The first pixel (x and y multiples of 8) of the block whose metadata
    // is at the address and bit, for the request's sizes, kind and
    // settings; false when no block of the image has it.
    bool MetaCoordFromAddress(uint64_t address, uint32_t bit, const MetaAddressRequest& sizes, uint32_t* x, uint32_t* y,
                              uint32_t* slice) const;
    static uint32_t FmaskBitsAndSamples(uint32_t samples, uint32_t fragments, bool resolved, uint32_t* samplesOut);

    void RefineTileMode(TiledSurfaceInput* input) const;
    int32_t DegradeThickMode(int32_t mode, uint32_t bits) const;
    bool TileAlignments(const TiledSurfaceInput& input, int32_t mode, uint32_t* pitchAlign, uint32_t* heightAlign,
                        uint32_t* baseAlign) const;
    int32_t MacroDegrade(int32_t mode, uint32_t bits, uint32_t width, uint32_t height, uint32_t slices,
                         uint32_t samples, uint32_t blockWidth, uint32_t blockHeight, const TileInfo& info) const;

protected:
    virtual Result LayoutSurface(const TiledSurfaceInput& input, TiledSurfaceOutput* output) const = 0;
    virtual void FinishMacroLayout(int32_t mode, uint32_t bits, uint32_t flags, uint32_t mipLevel, uint32_t samples,
                                   TiledSurfaceOutput* output) const = 0;
    virtual void PadPitchForDcc(int32_t, uint32_t, uint32_t, uint32_t, const TileInfo&, uint32_t, uint32_t*, uint32_t*,
                                uint32_t, uint32_t) const {}
    virtual bool RunsMipChainCheck() const { return false; }
    virtual Result LayoutFmask(const TiledFmaskInput& input, TiledFmaskOutput* output) const = 0;
    // The fragment-mask layout both back ends share, on the row the output
    // already names.
    Result LayoutFmaskCore(const TiledFmaskInput& input, int32_t tileIndex, int32_t macroIndex,
                           TiledFmaskOutput* output, TiledSurfaceOutput* laid) const;

    bool DecodeAddressConfig(const CreateInput& input);
    struct MetaGeometry {
        uint64_t pipes, blockBits, blocksPerTile;
        uint64_t pitch, height, tileWidth, tileHeight, sliceBlocks;
    };
    bool MetaGeometryOf(const MetaAddressRequest& request, MetaGeometry* geometry) const;
    void ReportEquation(const TiledSurfaceOutput& laid, TiledSurfaceOutput* output) const;
    // Run at the end of creation, once the rows are decoded.
    void BuildEquationTable();
    // Back-end rules of the table: whether a macro-tiled row may get an
    // equation for an element class, the extra key bits of a row, and
    // equations stored after the table.
    virtual bool MacroRowTakesEquation(uint32_t, uint32_t) const { return true; }
    virtual uint32_t EquationKeyExtra(uint32_t) const { return 0; }
    virtual void BuildExtraEquations() {}
    // Stores an equation with its block; -1 when the store is full.
    int32_t StoreEquation(const Equation& equation, uint32_t key, uint32_t width, uint32_t height, uint32_t depth);
    bool MacroCoord(const AddressedSurface& s, const ElementCoordInput& in, uint32_t* x, uint32_t* y, uint32_t* slice,
                    uint32_t* sample) const;
    static const uint32_t* TileWords(const CreateInput& input, uint32_t* count);
    // Clears the rows and takes the word count; null when the words are
    // missing or more than the rows.
    const uint32_t* StartTileDecode(const CreateInput& input, uint32_t* count);
    static void WriteModeAndKind(const TileModeEntry& row, int32_t* mode, uint32_t* kind) {
        if (mode != nullptr) {
            *mode = row.tileMode;
        }
        if (kind != nullptr) {
            *kind = row.microKind;
        }
    }
    static const uint32_t* MacroWords(const CreateInput& input, uint32_t* count);

    // Layout shared by both back ends: the dispatcher and the three layouts.
    Result CommonLayout(const TiledSurfaceInput& input, TiledSurfaceOutput* output) const;
    bool Dispatch(const TiledSurfaceInput& input, TiledSurfaceOutput* output) const;
    bool LinearLayout(const TiledSurfaceInput& input, int32_t mode, uint32_t padCount,
                      TiledSurfaceOutput* output) const;
    bool MicroLayout(const TiledSurfaceInput& input, int32_t mode, uint32_t padCount, TiledSurfaceOutput* output) const;
    bool MacroLayout(const TiledSurfaceInput& input, int32_t mode, uint32_t padCount, TiledSurfaceOutput* output) const;
    bool MacroAlign(int32_t mode, uint32_t bits, uint32_t flags, uint32_t mipLevel, uint32_t samples,
                    TiledSurfaceOutput* output) const;
    void PadSurfaceDims(int32_t mode, uint32_t bits, uint32_t flags, uint32_t padCount, uint32_t samples,
                        const TileInfo& info, uint32_t mipLevel, uint32_t* pitch, uint32_t* pitchAlign,
                        uint32_t* height, uint32_t heightAlign, uint32_t* slices, uint32_t sliceAlign) const;
    uint32_t ApplyPitchRule(uint32_t flags, uint32_t pitchAlign) const;
    void CheckNextLevelDegrade(const TiledSurfaceInput& input, TiledSurfaceOutput* output) const;

    uint32_t chipPipes_ = 0;
    uint32_t bankCount_ = 0;
    uint32_t interleaveBytes_ = 0;
    uint32_t dramRowBytes_ = 0;
    uint32_t maxSamples_ = 8;
    uint32_t rankCount_ = 1;
    TileModeEntry tileModes_[TileModeEntryCount] = {};
    uint32_t tileModeCount_ = TileModeEntryCount;
    uint32_t chipFlags_ = 0;

    static constexpr uint32_t kMaxEquations = 80;
    Equation equations_[kMaxEquations] = {};
    uint32_t equationKeys_[kMaxEquations] = {};
    uint32_t blockWidth_[kMaxEquations] = {};
    uint32_t blockHeight_[kMaxEquations] = {};
    uint32_t blockDepth_[kMaxEquations] = {};
    uint32_t equationCount_ = 0;
    int32_t equationIndex_[5][TileModeEntryCount] = {};
    uint32_t firstExtraEquation_ = 0;
};

} // namespace Lib
} // namespace SurfaceAddr
