#include "Ardo4.h"

void Ardo4::FixedInputLocation(uint32_t index, int32_t* reg, uint32_t* swizzle) const
{
    static const int32_t kRegisters[6] = {0, 0, 0, 0, 1, 1};
    static const uint32_t kSwizzles[6] = {0, 0, 0x01010101u, 0x01010101u, 0, 0};
    *reg = index < 6 ? kRegisters[index] : 0;
    *swizzle = index < 6 ? kSwizzles[index] : 0;
}

int32_t Ardo4::InputSwizzleA(uint32_t* out) const
{
    if (StageKind() == 4) {
        *out = 0x01010101u;
        return 0;
    }
    if (StageKind() == 5 && RunsAsExportStage()) {
        *out = 0x03030303u;
        return 1;
    }
    *out = 0x02020202u;
    return 0;
}

int32_t Ardo4::InputSwizzleB(uint32_t* out)
{
    inputUse_[0] = 1;
    if (StageKind() == 0 && RunsAsExportStage()) {
        *out = 0x01010101u;
        return 1;
    }
    *out = (HardwareStage() == 0 && StageKind() == 0) ? 0x02020202u : 0;
    return 0;
}

int32_t Ardo4::VertexIndexInput(uint32_t* out) const
{
    if (StageKind() == 0 && RunsAsExportStage()) {
        *out = 0x02020202u;
        return 1;
    }
    *out = (StageKind() == 0 && HardwareStage() == 0) ? 0x03030303u : 0x01010101u;
    return 0;
}

int32_t Ardo4::ConstantC() const
{
    if (StageKind() == 0 && RunsAsExportStage())
        return 3;
    if (StageKind() == 0 && HardwareStage() == 0)
        return 2;
    return 1;
}

bool Ardo4::IsVertexOrPixelStage() const
{
    uint32_t kind = StageKind();
    return kind == 0 || kind == 1 || kind == 2 || kind == 5;
}
