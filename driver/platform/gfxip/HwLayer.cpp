#include "gfxip/HwLayer.h"

namespace GfxIp {

namespace {
const HwLayer* g_layers[2] = {};
const HwSettings kDefaultSettings;
} // namespace

void RegisterHwLayer(::Platform::GfxIpFamily family, const HwLayer* layer) { g_layers[family] = layer; }

const HwLayer* HwLayerFor(::Platform::GfxIpFamily family) { return g_layers[family]; }

const HwSettings& SettingsOf(::Platform::GfxIpFamily family, const ::Platform::Device* device) {
    const HwLayer* layer = g_layers[family];
    const HwSettings* settings = layer != nullptr && layer->settings != nullptr ? layer->settings(device) : nullptr;
    return settings != nullptr ? *settings : kDefaultSettings;
}

BufferFormat BufferFormatOf(::Platform::GfxIpFamily family, uint32_t gfxLevel, uint32_t format) {
    BufferFormat out = {};
    const HwLayer* layer = g_layers[family];
    if (layer == nullptr || layer->bufferFormat == nullptr || !layer->bufferFormat(gfxLevel, format, &out)) {
        return {};
    }
    return out;
}

ImageFormat ImageFormatOf(::Platform::GfxIpFamily family, uint32_t gfxLevel, uint32_t format) {
    ImageFormat out = {};
    const HwLayer* layer = g_layers[family];
    if (layer == nullptr || layer->imageFormat == nullptr || !layer->imageFormat(gfxLevel, format, &out)) {
        return {};
    }
    return out;
}

} // namespace GfxIp
