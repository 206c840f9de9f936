#pragma once
// The tiled back end of families 120, 125, 130 and 135: rows carry only the
// mode, micro kind, pipe layout and split; the bank settings of macro-tiled
// rows come from a second table of macro modes chosen by the tile bytes.
#include "TiledLib.h"

namespace SurfaceAddr {
inline namespace Lib {

class TiledLibB : public TiledLib {
public:
    explicit TiledLibB(const ClientFields& fields) : TiledLib(fields, ChipClassOlderB) {}

    uint32_t MaxBaseAlignment() const override;
    uint32_t MaxMetaBaseAlignment() const override;
    bool InitFromConfig(const CreateInput& input) override;
    uint32_t ChipFamilyToInternal(uint32_t family, uint32_t revision) override;

    uint32_t SelectTileIndex(int32_t mode, uint32_t flags, uint32_t bits, uint32_t width, uint32_t height,
                             uint32_t samples, const TileInfo* in, TileInfo* out, uint32_t kind,
                             TiledSurfaceOutput* output) const override;
    Result TileInfoOfIndex(uint32_t bits, int32_t row, int32_t macroIndex, TileInfo* info, int32_t* mode,
                           uint32_t* kind) const override;
    int32_t MacroModeOfIndex(int32_t row, uint32_t flags, uint32_t bits, uint32_t samples, TileInfo* info,
                             int32_t* mode, uint32_t* kind) const override;
    bool MacroRowFits(const TileModeEntry& row, const TileInfo* info, uint32_t kind, bool hinted) const override;
    void DegradeTileMode(TiledSurfaceInput* input) const override;
    void AdjustTileModeForMips(TiledSurfaceInput* input) const override;
    void PickDefaultTileMode(TiledSurfaceInput* input) const override;
    uint32_t SparseTileMode(TiledSurfaceInput* input) const override;

    bool IsTextureCompatible(const TileInfo* info, uint32_t bits, int32_t mode, uint32_t kind,
                             const TiledSurfaceOutput& output) const;
    bool MatchStencilMode(uint32_t flags, uint32_t samples, TiledSurfaceOutput* output) const;

    uint32_t MacroModeCount() const { return macroModeCount_; }
    const MacroModeEntry& MacroMode(uint32_t index) const { return macroModes_[index]; }
    bool ThickNeedsThinKind() const { return thickNeedsThinKind_; }

    uint32_t MetaMacroTileSize(const TileInfo* info) const override;
    Result CompressionMetaInfo(const TiledCompressionInput* input, TiledCompressionOutput* output) const override;
    Result ColorMaskAddressOfByte(const TiledMetaKeyInput* input, TiledMetaKeyOutput* output) const override;
    Result DepthMetaAddressOfByte(const TiledMetaKeyInput* input, TiledMetaKeyOutput* output) const override;

protected:
    Result LayoutFmask(const TiledFmaskInput& input, TiledFmaskOutput* output) const override;
    Result LayoutSurface(const TiledSurfaceInput& input, TiledSurfaceOutput* output) const override;
    void FinishMacroLayout(int32_t mode, uint32_t bits, uint32_t flags, uint32_t mipLevel, uint32_t samples,
                           TiledSurfaceOutput* output) const override;
    void PadPitchForDcc(int32_t mode, uint32_t bits, uint32_t flags, uint32_t samples, const TileInfo& info,
                        uint32_t mipLevel, uint32_t* pitch, uint32_t* pitchAlign, uint32_t height,
                        uint32_t heightAlign) const override;

private:
    // Metadata of 4 (colour mask) or 32 (depth) bits a block for image
    // byte offsets up to the limit.
    Result MetaKeyOfByte(const TiledMetaKeyInput* input, TiledMetaKeyOutput* output, uint32_t blockBits,
                         uint64_t offsetLimit) const;
    bool DecodeTileModes(const CreateInput& input);
    bool DecodeMacroModes(const CreateInput& input);
    int32_t RowFromTable(int32_t mode, uint32_t flags, uint32_t bits, uint32_t samples, uint32_t kind,
                         bool* textureCompatible, TiledSurfaceOutput* output) const;
    // Index of the macro mode a row's tile bytes choose, with the split in
    // bytes; -1 when the index falls outside the table.
    int32_t MacroIndexOfRow(const TileModeEntry& row, uint32_t flags, uint32_t bits, uint32_t samples,
                            uint32_t* split) const;

    MacroModeEntry macroModes_[MacroModeEntryCount] = {};
    uint32_t macroModeCount_ = MacroModeEntryCount;
    bool thickNeedsThinKind_ = false;
};

} // namespace Lib
} // namespace SurfaceAddr
