#pragma once

#include "Ardo31.h"

namespace sc {

// The newest generation: its own input locations and system-value swizzles.
class Ardo4 : public Ardo31 {
public:
    using Ardo31::Ardo31;

    void FixedInputLocation(uint32_t index, int32_t* reg, uint32_t* swizzle) const override;
    int32_t InputSwizzleA(uint32_t* out) const override;
    int32_t InputSwizzleB(uint32_t* out) override;
    int32_t VertexIndexInput(uint32_t* out) const override;
    int32_t ConstantC() const override;
    bool IsVertexOrPixelStage() const override;
    bool CapabilityC() const override { return true; }
    bool CapabilityE() const override { return false; }
    bool CapabilityF() const override { return true; }
    bool CapabilityI() const override { return false; }
    bool CapabilityJ() const override { return true; }
    bool CapabilityR() const override { return true; }
    bool CapabilityS() const override { return true; }
    bool CapabilityT() const override { return true; }
    bool CapabilityU() const override;
    int32_t RecordModeBits() const override { return 2; }
    int32_t PrimitiveIndexSwizzle(uint32_t* out) override;
    int32_t GsInstanceIdSwizzle(uint32_t* out) override;
    int32_t DomainLocationSwizzle(uint32_t* out) const override;
    // The newest generation packs the viewport index into the high half of
    // z beside the render-target index (option 193 first sends indexes of
    // 16 and above to 0); point size and edge flag take x and y.
    void MergeMiscVectorExports(CFG* cfg) override;

private:
    // The record's export words P and Q; 0 without a record.
    uint32_t ExportWord(int index) const;
};

} // namespace sc
