#pragma once
// The colour compression metadata of a colour target: one byte of state per
// compressed block of 256 data bytes, and the control word the colour
// target programs.
#include "newest/MaskRam.h"

#include <cstdint>

namespace Ardo4 {

struct Dims3 {
    uint32_t x, y, z;
};

class Dcc final : public MaskRam {
public:
    Dcc() : MaskRam(0, 1) {}

    uint32_t GetLog2Samples(const MetaSurface& surface) const override;
    bool IsDcc() const override { return true; }
    void GetLog2CompBlockDims(uint32_t* x, uint32_t* y, uint32_t* z) const override {
        *x = Log2Of(layout_.unitWidth);
        *y = Log2Of(layout_.unitHeight);
        *z = Log2Of(layout_.unitDepth);
    }
    void GetLog2MetaBlockDims(uint32_t* x, uint32_t* y, uint32_t* z) const override {
        *x = Log2Of(layout_.blockWidth);
        *y = Log2Of(layout_.blockHeight);
        *z = Log2Of(layout_.blockDepth);
    }

    // The pixels of one compressed block; false leaves out as it was (no
    // block of 256 bytes in that layout).
    bool GetCompressedBlockDims(const MetaSurface& surface, const Settings& settings, Dims3* out) const;

    // Lays the metadata out through the address library, places it and
    // computes the control word: 0, or -3 without a library or when it
    // refuses.
    int32_t Init(const MetaSurface& surface, const Settings& settings, void* library, uint64_t* runningOffset,
                 bool reserveEquation);

    uint32_t ControlWord() const { return control_; }

private:
    uint32_t control_ = 0;
};

} // namespace Ardo4
