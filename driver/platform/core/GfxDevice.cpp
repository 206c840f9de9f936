#include "core/GfxDevice.h"

namespace Platform {

namespace {
const GfxIpFactory* g_factories[2] = {};
const DmaIpFactory* g_dmaFactories[5] = {};
} // namespace

Result GfxDevice::GetLinearImageAlignments(LinearImageAlignments* alignments) const {
    if (alignments == nullptr) {
        return ErrorInvalidPointer;
    }
    if (alignments->maxElementSize == 0) {
        return ErrorInvalidValue;
    }
    alignments->baseAddress = 256;
    alignments->rowPitch = 256;
    alignments->depthPitch = 256;
    return Success;
}

void RegisterGfxIpFactory(GfxIpFamily family, const GfxIpFactory* factory) { g_factories[family] = factory; }

const GfxIpFactory* GfxIpFactoryForLevel(uint32_t gfxIpLevel) {
    if (gfxIpLevel >= 1 && gfxIpLevel <= 4) {
        return g_factories[GfxIpFamilyOlder];
    }
    if (gfxIpLevel == 5) {
        return g_factories[GfxIpFamilyNewest];
    }
    return nullptr;
}

void RegisterDmaIpFactory(uint32_t dmaIpLevel, const DmaIpFactory* factory) {
    if (dmaIpLevel >= 1 && dmaIpLevel <= 4) {
        g_dmaFactories[dmaIpLevel] = factory;
    }
}

const DmaIpFactory* DmaIpFactoryForLevel(uint32_t dmaIpLevel) {
    return dmaIpLevel >= 1 && dmaIpLevel <= 4 ? g_dmaFactories[dmaIpLevel] : nullptr;
}

} // namespace Platform
