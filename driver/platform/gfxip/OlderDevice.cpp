/*
 * Makes the older generation's per-device choices from the chip record: workaround flags,
 * tile-mode mapping, linear alignments and the engine class to create. EarlyInit stores the
 * workarounds and a count derived from the compute units, so the chip properties must be finalized
 * before it. LateInitOnFinalize sets up internal memory and then builds the depth tile map, and
 * DestroyInternalObjects undoes the memory part.
 */
#include "gfxip/OlderDevice.h"

#include "core/Device.h"

namespace Ardo1 {

using ::Platform::Success;

namespace {

// Level 1, like any level outside 2 to 4, yields 0.
uint32_t ChipValueFor(const ::Platform::ChipProperties& chip) {
    switch (chip.gfxIpLevel) {
    case 3:
    case 4: return chip.familyId == 135 ? 501 : 147;
    case 2: return 145;
    default: return 0;
    }
}

bool InBand(uint32_t revision, uint32_t low, uint32_t high) { return revision >= low && revision <= high; }

} // namespace

// The base class is constructed before blitManager_, so its constructor may store the pointer it
// is given but must not use the object yet.
Device::Device(::Platform::Device* device)
    : GfxIp::Device(device, ::Platform::GfxIpFamilyOlder, &blitManager_, ChipValueFor(device->GetChipProperties())),
      blitManager_(this) {}

// Starts from the flags of the level and ORs in those of the matching revision range. Level 3,
// family 130, revision 85 gives 0x404C10 | 0x90001 = 0x494C11. The two -1 fields mean no value,
// which EarlyInit checks before applying them.
Device::Workarounds Device::WorkaroundsFor(uint32_t gfxLevel, uint32_t family, uint32_t revision) {
    Workarounds w = {0, 0, 0, -1, -1};
    switch (gfxLevel) {
    case 1: w.flags = 0x3A2000C; break;
    case 2:
        w.flags = 0x620012;
        if (family == 120 && InBand(revision, 40, 59)) {
            w.flags |= 0x100380;
        }
        if (family == 120 && InBand(revision, 20, 39)) {
            // Revision 20 alone receives the second bit.
            w.flags |= 0x40 | (revision == 20 ? 0x20 : 0);
        }
        if (family == 125 && InBand(revision, 1, 128)) {
            w.flags |= 0x40040;
        }
        if (family == 125 && InBand(revision, 129, 254)) {
            w.flags |= 0x40060;
        }
        break;
    case 3:
    case 4:
        w.flags = 0x404C10;
        w.smallValue16 = 0x0101;
        if (family == 130 && InBand(revision, 1, 19)) {
            w.flags |= 0x22000 | (revision == 1 ? 0x1000 : 0);
            w.value = 1;
        }
        if (family == 130 && InBand(revision, 20, 39)) {
            w.flags |= 0x1A2000;
            w.value = 1;
        }
        if (family == 135 && InBand(revision, 1, 32)) {
            w.flags |= 0x68000;
        }
        if (family == 130 && InBand(revision, 60, 79)) {
            w.flags |= 0x190000;
        }
        // These two ranges differ from revisions 90 to 109 only in flag bit 0.
        if (family == 130 && (InBand(revision, 80, 89) || InBand(revision, 110, 254))) {
            w.flags |= 0x90001;
            w.smallValue8 = 1;
            w.maskValue = 13;
        }
        if (family == 130 && InBand(revision, 90, 109)) {
            w.flags |= 0x90000;
            w.smallValue8 = 1;
            w.maskValue = 13;
        }
        if (family == 135 && InBand(revision, 97, 254)) {
            w.flags |= 0x10000;
        }
        break;
    default: break;
    }
    return w;
}

// For each depth index k, finds the first of the 32 tile modes that agrees with entry k, or leaves
// -1 when none does. Entry k serves only as the pattern, so the result may be an index other than
// k.
void Device::BuildDepthTileIndexMap(uint32_t gfxLevel, const uint32_t tileModes[32], int32_t map[DepthTileIndexCount]) {
    // Both ends are included: bits(v, 2, 5) is (v >> 2) & 0xF.
    auto bits = [](uint32_t v, uint32_t lo, uint32_t hi) { return (v >> lo) & ((1u << (hi - lo + 1)) - 1); };
    for (uint32_t k = 0; k < DepthTileIndexCount; ++k) {
        const uint32_t t = tileModes[k];
        map[k] = -1;
        for (uint32_t j = 0; j < 32; ++j) {
            const uint32_t w = tileModes[j];
            const bool sameMode = bits(w, 2, 5) == bits(t, 2, 5);
            bool match;
            if (gfxLevel >= 2) {
                match = sameMode && bits(w, 22, 24) == 1;
            } else {
                // Level 1 also compares bits 11-21, except for mode 2, where the mode and bits 0-1
                // are enough.
                match = bits(w, 0, 1) == 1 && sameMode && (bits(w, 2, 5) == 2 || bits(w, 11, 21) == bits(t, 11, 21));
            }
            if (match) {
                map[k] = static_cast<int32_t>(j);
                break;
            }
        }
    }
}

Result Device::EarlyInit() {
    ::Platform::Device* device = GetPlatformDevice();
    const ::Platform::ChipProperties& chip = device->GetChipProperties();
    blitManager_.SetRegisterInfo(nullptr);
    SetDescriptorSlotFromChip(blitManager_);
    // Must precede the count below, which reads the flag back.
    if ((chip.older.capabilityFlags >> 10) & 1u) {
        SetFlag(true);
    }
    if (chip.gfxIpLevel >= 2) {
        const uint32_t n = chip.older.maxCuPerShaderArray;
        if (chip.familyId == 125 && InBand(chip.revisionId, 129, 254)) {
            // Counts under 3 also give 0, which keeps the unsigned 4 * n - 8 from wrapping. With n
            // = 8 the result is 28 when the flag is set and 24 otherwise.
            SetCountValue(0);
        } else if (n < 3) {
            SetCountValue(0);
        } else {
            SetCountValue(static_cast<int32_t>(Flag() ? 4 * n - 4 : 4 * n - 8));
        }
    }
    // A reference, so the limit of 4096 is written back into the client's settings.
    uint32_t& paletteLimit = device->GetClientSettingsWords()[0];
    paletteLimit = paletteLimit > 4096 ? 4096 : paletteLimit;
    const Workarounds w = WorkaroundsFor(chip.gfxIpLevel, chip.familyId, chip.revisionId);
    workaroundFlags_ = w.flags;
    workaroundValue_ = w.value;
    // The setters run only for values a workaround supplied, so the others keep their defaults.
    if (w.smallValue16 != 0) {
        SetSmallValue16(w.smallValue16);
    }
    if (w.smallValue8 >= 0) {
        SetSmallValue8(static_cast<uint8_t>(w.smallValue8));
    }
    if (w.maskValue >= 0) {
        SetMaskValue(static_cast<uint32_t>(w.maskValue));
    }
    return Success;
}

Result Device::ResetEngineSharedState() {
    ZeroSharedState();
    return Success;
}

Result Device::LateInitOnFinalize() {
    const ::Platform::ChipProperties& chip = GetPlatformDevice()->GetChipProperties();
    const GfxIp::HwSettings& settings = Settings();
    // An alignment other than 4 needs a scratch block of its own size.
    const uint64_t queryScratch = settings.queryAlignment != 4 ? settings.queryAlignment : 0;
    const Result result = LateInitInternalMemory(
        blitManager_, {chip.older.activeRbCount, chip.older.totalRbCount, chip.older.backendDisableMask,
                       settings.queryAlignment, queryScratch, settings.queryAlignment, ScratchSize(false, 0)});
    // On failure the tile map isn't built.
    if (result != Success) {
        return result;
    }
    BuildDepthTileIndexMap(chip.gfxIpLevel, chip.older.tileModeRegisters, depthTileIndexMap_);
    return Success;
}

Result Device::DestroyInternalObjects() { return DestroyInternalMemory(blitManager_); }

// The caller passes maxElementSize in the same structure that receives the results; zero is
// rejected before anything is written.
Result Device::GetLinearImageAlignments(::Platform::LinearImageAlignments* alignments) const {
    if (alignments == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    const uint32_t e = alignments->maxElementSize;
    if (e == 0) {
        return ::Platform::ErrorInvalidValue;
    }
    const uint32_t interleave = (GetPlatformDevice()->GetChipProperties().older.addrConfig >> 4) & 7u;
    const uint16_t base = interleave == 0 ? 256 : interleave == 1 ? 512 : 0;
    alignments->baseAddress = base;
    // At least 64, otherwise eight elements: element size 4 gives 64 and size 16 gives 128.
    alignments->rowPitch = static_cast<uint16_t>(8 * e < 72 ? 64 : 8 * e);
    const uint16_t depth = static_cast<uint16_t>(64 * e);
    // The larger of the base alignment and 64 elements: with a base of 512, size 4 gives 512 and
    // size 16 gives 1024.
    alignments->depthPitch = base > depth ? base : depth;
    return Success;
}

// Types 1 and 2 share the compute engine class but pass on their own type. An unknown type sets
// the result to null, so engine must point to valid storage even then.
Result Device::CreateEngine(uint32_t engineType, uint32_t index, ::Platform::Engine** engine) {
    switch (engineType) {
    case 0: return ConstructEngine(GfxIp::HwObject::UniversalEngine, engineType, index, engine);
    case 1:
    case 2: return ConstructEngine(GfxIp::HwObject::ComputeEngine, engineType, index, engine);
    default: *engine = nullptr; return ::Platform::ErrorInvalidValue;
    }
}

bool Device::SupportsFirmwareFeature() const {
    // InitChipProperties sets this bit for families 130 and 135 when the firmware is newer than
    // 40.
    return ((GetPlatformDevice()->GetChipProperties().older.capabilityFlags >> 6) & 1u) != 0;
}

} // namespace Ardo1
