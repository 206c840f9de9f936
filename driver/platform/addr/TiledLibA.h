#pragma once
// The tiled back end of family 110: every row of the kernel driver's table
// carries its own bank settings.
#include "TiledLib.h"

namespace SurfaceAddr {
inline namespace Lib {

class TiledLibA : public TiledLib {
public:
    explicit TiledLibA(const ClientFields& fields) : TiledLib(fields, ChipClassOlder) {}

    uint32_t MaxBaseAlignment() const override;
    uint32_t MaxMetaBaseAlignment() const override;
    bool InitFromConfig(const CreateInput& input) override;
    uint32_t ChipFamilyToInternal(uint32_t family, uint32_t revision) override;

    uint32_t SelectTileIndex(int32_t mode, uint32_t flags, uint32_t bits, uint32_t width, uint32_t height,
                             uint32_t samples, const TileInfo* in, TileInfo* out, uint32_t kind,
                             TiledSurfaceOutput* output) const override;
    Result TileInfoOfIndex(uint32_t bits, int32_t row, int32_t macroIndex, TileInfo* info, int32_t* mode,
                           uint32_t* kind) const override;
    bool MacroRowFits(const TileModeEntry& row, const TileInfo* info, uint32_t kind, bool hinted) const override;
    void DegradeTileMode(TiledSurfaceInput* input) const override;
    void AdjustTileModeForMips(TiledSurfaceInput* input) const override;
    void PickDefaultTileMode(TiledSurfaceInput* input) const override;
    uint32_t SparseTileMode(TiledSurfaceInput* input) const override;
    int32_t ThinModeForSlices(int32_t mode, uint32_t slices, uint32_t* tileBytes) const override;

    uint32_t MetaMacroTileSize(const TileInfo* info) const override;

protected:
    Result LayoutFmask(const TiledFmaskInput& input, TiledFmaskOutput* output) const override;
    Result LayoutSurface(const TiledSurfaceInput& input, TiledSurfaceOutput* output) const override;
    void FinishMacroLayout(int32_t mode, uint32_t bits, uint32_t flags, uint32_t mipLevel, uint32_t samples,
                           TiledSurfaceOutput* output) const override;
    bool RunsMipChainCheck() const override { return true; }
    bool MacroRowTakesEquation(uint32_t row, uint32_t elementClass) const override;
    uint32_t EquationKeyExtra(uint32_t row) const override;
    void BuildExtraEquations() override;

public:
    // Index of the first equation stored after the table; 0 for none.
    uint32_t FirstExtraEquation() const { return firstExtraEquation_; }

private:
    bool DecodeTileModes(const CreateInput& input);
    int32_t RowFromTable(int32_t mode, uint32_t flags, uint32_t bits, uint32_t samples, uint32_t kind) const;
};

} // namespace Lib
} // namespace SurfaceAddr
