/*
 * Answers where this generation finds its inputs, choosing by stage kind, hardware stage and
 * whether the stage runs as an export stage. Most queries return a small number and write a
 * swizzle through the out pointer, with one component index in each byte, lowest channel first.
 * Three of them also note that the input is used, so calling them changes the object.
 */
#include "Ardo4.h"

#include "session/CompilerInterface.h"

namespace sc {

void Ardo4::FixedInputLocation(uint32_t index, int32_t* reg, uint32_t* swizzle) const {
    // Index 3 gives register 0 with component 1 in every channel, and index 4 gives register 1
    // with component 0. An index of 6 or more never reaches the tables and gets the same answer as
    // index 0.
    static const int32_t kRegisters[6] = {0, 0, 0, 0, 1, 1};
    static const uint32_t kSwizzles[6] = {0, 0, 0x01010101u, 0x01010101u, 0, 0};
    *reg = index < 6 ? kRegisters[index] : 0;
    *swizzle = index < 6 ? kSwizzles[index] : 0;
}

int32_t Ardo4::InputSwizzleA(uint32_t* out) const {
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

int32_t Ardo4::InputSwizzleB(uint32_t* out) {
    // Set before the stage is looked at, so the use is noted whichever answer follows.
    inputUse_[0] = 1;
    if (StageKind() == 0 && RunsAsExportStage()) {
        *out = 0x01010101u;
        return 1;
    }
    *out = (HardwareStage() == 0 && StageKind() == 0) ? 0x02020202u : 0;
    return 0;
}

int32_t Ardo4::VertexIndexInput(uint32_t* out) const {
    if (StageKind() == 0 && RunsAsExportStage()) {
        *out = 0x02020202u;
        return 1;
    }
    *out = (StageKind() == 0 && HardwareStage() == 0) ? 0x03030303u : 0x01010101u;
    return 0;
}

int32_t Ardo4::ConstantC() const {
    // The export test comes first and so wins over the hardware stage test below it.
    if (StageKind() == 0 && RunsAsExportStage()) return 3;
    if (StageKind() == 0 && HardwareStage() == 0) return 2;
    return 1;
}

bool Ardo4::IsVertexOrPixelStage() const {
    uint32_t kind = StageKind();
    return kind == 0 || kind == 1 || kind == 2 || kind == 5;
}

uint32_t Ardo4::ExportWord(int index) const {
    const CompileParams* record = Record();
    // Without a record both words read as 0, so callers treat that like a record whose words are
    // empty. The index is not checked; the callers here pass 0 or 1.
    return record ? record->exportWords[index] : 0;
}

bool Ardo4::CapabilityU() const {
    if (!CapabilityT()) return false;
    return ExportWord(0) != 0 || HardwareStage() == 7;
}

int32_t Ardo4::PrimitiveIndexSwizzle(uint32_t* out) {
    primitiveIndexUsed_ = 1;
    if (StageKind() == 4) {
        *out = 0;
        return 0;
    }
    if (StageKind() == 5) {
        if (RunsAsExportStage()) {
            *out = 0;
            return 2;
        }
        *out = 0x03030303u;
        return 0;
    }
    *out = 0x02020202u;
    return 0;
}

int32_t Ardo4::GsInstanceIdSwizzle(uint32_t* out) {
    inputUse_[1] = 1;
    if (StageKind() != 0) {
        *out = 0x03030303u;
        return 0;
    }
    uint32_t hwStage = HardwareStage();
    if (hwStage == 0) {
        *out = 0x01010101u;
        return 1;
    }
    if (hwStage == 2 || hwStage == 7) {
        // Hardware stage 7 counts as having word 0 set, as in CapabilityU. Stage 2 therefore needs
        // both words to be non-zero, while stage 7 needs only word 1.
        if ((ExportWord(0) != 0 || hwStage == 7) && ExportWord(1) != 0) {
            *out = 0x02020202u;
            return 1;
        }
        *out = 0;
        return 2;
    }
    *out = 0x03030303u;
    return 0;
}

int32_t Ardo4::DomainLocationSwizzle(uint32_t* out) const {
    // The export case reads components 1 and 2 where the other reads 0 and 1, so the coordinate
    // pair sits one component later.
    if (StageKind() == 5 && RunsAsExportStage()) {
        *out = 0x02020201u;
        return 1;
    }
    *out = 0x01010100u;
    return 0;
}

} // namespace sc
