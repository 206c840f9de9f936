#include "devices/MediaFoundationLibrary.h"

#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"

namespace Devices {

namespace {

template <typename F> bool Bind(HMODULE module, const char* name, F* function) {
    *function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    return *function != nullptr;
}

const MediaFoundationApi* Load() {
    static MediaFoundationApi api;
    HMODULE platform = LoadLibraryW(u"mfplat.dll");
    HMODULE sources = LoadLibraryW(u"mf.dll");
    HMODULE readwrite = LoadLibraryW(u"mfreadwrite.dll");
    // The libraries stay loaded for the life of the process.
    const bool bound = platform && sources && readwrite && Bind(platform, "MFStartup", &api.startup) &&
                       Bind(platform, "MFShutdown", &api.shutdown) &&
                       Bind(platform, "MFCreateAttributes", &api.createAttributes) &&
                       Bind(platform, "MFGetStrideForBitmapInfoHeader", &api.strideForBitmap) &&
                       Bind(sources, "MFEnumDeviceSources", &api.enumDeviceSources) &&
                       Bind(readwrite, "MFCreateSourceReaderFromMediaSource", &api.createSourceReader);
    if (bound) return &api;
    Core::Logger::LogError(Core::kPipelineComponent, "Media Foundation is not available");
    return nullptr;
}

} // namespace

const MediaFoundationApi* LoadMediaFoundation() {
    static const MediaFoundationApi* const api = Load();
    return api;
}

} // namespace Devices
