#pragma once

#include <cstdint>

namespace sc {

class FrontEndSession;
class HwLimits;

// Owns the front-end hardware object of a compiler and points the compiler
// at it for the stage being compiled. Slots: 0 vertex/domain/hull, 1 pixel,
// 2 geometry, 3 compute.
class HwChip {
public:
    static constexpr int kSlotCount = 4;

    // Creates the chip and hardware objects of the compiler's family through
    // the client allocation callback. Null for a family without them, or
    // (with error 2 recorded on the compiler) when client memory runs out.
    static HwChip* Create(FrontEndSession* compiler);

    virtual ~HwChip() = default;

    // Destroys the hardware objects and returns their storage; answers 0.
    virtual int ReleaseHardwareObjects(FrontEndSession* compiler);
    virtual void SelectPixelMap();
    virtual void SelectVertexMap();
    virtual void SelectGeometryMap();
    virtual void SelectComputeMap();
    virtual void SelectHullMap();

    HwLimits* StageSlot(int slot) const { return slots_[slot]; }

private:
    HwLimits* slots_[kSlotCount] = {};
};

// Applies the shader type of an IL version token (bits 16-23): selects the
// compiler's hardware object for the stage with its register map and sets the
// current stage kind. Other type values change nothing.
void ApplyShaderType(uint32_t versionToken, FrontEndSession* compiler);

} // namespace sc
