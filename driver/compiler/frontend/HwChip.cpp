/*
 * Builds the one hardware object that fits the compiler's family and switches the compiler to it
 * stage by stage. Create places the same object in all four slots, and ApplyShaderType later picks
 * a slot from the shader type and has the object select its register map. Both objects live in
 * client memory, so they are destroyed by hand and then freed. The map selectors use their slot
 * unchecked and so must not run after ReleaseHardwareObjects, which empties the slots.
 */
#include "HwChip.h"

#include "Ardo31.h"
#include "Ardo4.h"
#include "Durnok.h"
#include "Kilmaro.h"
#include "Lostram.h"
#include "FrontEndSession.h"

#include <new>

namespace sc {

namespace {

// Null here means only that the client allocation failed; the caller records the error.
template <class Generation> HwLimits* MakeHardwareObject(FrontEndSession* compiler) {
    void* storage = compiler->ClientAllocate(sizeof(Generation));
    if (!storage) return nullptr;
    return new (storage) Generation(compiler);
}

HwLimits* MakeForFamily(FrontEndSession* compiler) {
    switch (compiler->Family()) {
    case 1: return MakeHardwareObject<Durnok>(compiler);
    case 2:
    case 3: return MakeHardwareObject<Kilmaro>(compiler);
    case 4:
    case 5: return MakeHardwareObject<Lostram>(compiler);
    case 6: return MakeHardwareObject<Ardo31>(compiler);
    case 7: return MakeHardwareObject<Ardo4>(compiler);
    default: return nullptr;
    }
}

// Has to cover the same families as the switch in MakeForFamily, because Create reports a null
// from there as out of memory and not as an unknown family.
bool HasHardwareObject(uint32_t family) { return family >= 1 && family <= 7; }

} // namespace

HwChip* HwChip::Create(FrontEndSession* compiler) {
    // Cleared first, so that every early return leaves the compiler without a hardware object.
    compiler->SetHardwareObject(nullptr);
    if (!HasHardwareObject(compiler->Family())) return nullptr;
    void* storage = compiler->ClientAllocate(sizeof(HwChip));
    if (!storage) {
        compiler->SetError(CompileSession::kErrorOutOfMemory, -1);
        return nullptr;
    }
    auto* chip = new (storage) HwChip();
    HwLimits* object = MakeForFamily(compiler);
    if (!object) {
        chip->~HwChip();
        compiler->ClientFree(chip);
        compiler->SetError(CompileSession::kErrorOutOfMemory, -1);
        return nullptr;
    }
    for (auto& slot : chip->slots_) slot = object;
    compiler->SetHardwareObject(object);
    return chip;
}

int HwChip::ReleaseHardwareObjects(FrontEndSession* compiler) {
    HwLimits* first = slots_[0];
    HwLimits* second = slots_[1];
    if (first) {
        first->~HwLimits();
        compiler->ClientFree(first);
    }
    // Create fills both slots with one object; the comparison keeps it from being destroyed and
    // freed twice.
    if (second && second != first) {
        second->~HwLimits();
        compiler->ClientFree(second);
    }
    // The other slots held the same object.
    for (auto& slot : slots_) slot = nullptr;
    return 0;
}

void HwChip::SelectPixelMap() { slots_[1]->SelectStageMap(HwLimits::kPixelMap); }

void HwChip::SelectVertexMap() { slots_[0]->SelectStageMap(HwLimits::kVertexMap); }

void HwChip::SelectGeometryMap() { slots_[2]->SelectStageMap(HwLimits::kGeometryMap); }

void HwChip::SelectComputeMap() { slots_[3]->SelectStageMap(HwLimits::kVertexMap); }

void HwChip::SelectHullMap() { slots_[3]->SelectStageMap(HwLimits::kHullMap); }

void ApplyShaderType(uint32_t versionToken, FrontEndSession* compiler) {
    HwChip* chip = compiler->ChipObject();
    // A token of 0x00010000 gives type 1, which selects slot 1 and the pixel map.
    uint32_t type = (versionToken >> 16) & 0xFFu;
    if (!chip || type > 5) return;
    switch (type) {
    case 0:
    case 5:
        compiler->SetHardwareObject(chip->StageSlot(0));
        chip->SelectVertexMap();
        break;
    case 1:
        compiler->SetHardwareObject(chip->StageSlot(1));
        chip->SelectPixelMap();
        break;
    case 2:
        compiler->SetHardwareObject(chip->StageSlot(2));
        chip->SelectGeometryMap();
        break;
    case 3:
        compiler->SetHardwareObject(chip->StageSlot(3));
        chip->SelectComputeMap();
        break;
    // Only type 4 gets here, since larger values have already returned.
    default:
        compiler->SetHardwareObject(chip->StageSlot(0));
        chip->SelectHullMap();
        break;
    }
    compiler->SetCurrentStage(type);
}

} // namespace sc
