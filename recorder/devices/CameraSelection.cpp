#include "devices/CameraSelection.h"

#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/WideText.h"
#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "devices/MediaFoundationLibrary.h"

namespace Devices {

int32_t ChooseCamera(const std::vector<std::u16string>& names, const std::u16string& configured) {
    if (names.empty()) return -1;
    int32_t chosen = -1;
    if (!configured.empty()) {
        for (size_t i = 0; i < names.size(); ++i) {
            Core::Logger::LogDebug(Core::kPipelineComponent, "Camera %s", Core::ToUtf8(names[i]).c_str());
            if (names[i] == configured) chosen = static_cast<int32_t>(i);
        }
    }
    return chosen < 0 ? 0 : chosen;
}

std::vector<CameraEntry> EnumerateCameras() {
    const MediaFoundationApi* mf = LoadMediaFoundation();
    if (!mf || FAILED(mf->startup(MF_VERSION, MFSTARTUP_FULL))) return {};
    std::vector<CameraEntry> cameras;
    IMFAttributes* attributes = nullptr;
    if (SUCCEEDED(mf->createAttributes(&attributes, 1))) {
        attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
        IMFActivate** sources = nullptr;
        UINT32 count = 0;
        if (SUCCEEDED(mf->enumDeviceSources(attributes, &sources, &count))) {
            for (UINT32 i = 0; i < count; ++i) {
                UINT32 length = 0;
                std::u16string name;
                if (SUCCEEDED(sources[i]->GetStringLength(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, &length))) {
                    name.resize(length + 1);
                    if (FAILED(sources[i]->GetString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, name.data(), length + 1,
                                                     &length)))
                        length = 0;
                    name.resize(length);
                }
                cameras.push_back({sources[i], std::move(name)});
            }
            CoTaskMemFree(sources);
        }
        attributes->Release();
    }
    mf->shutdown();
    return cameras;
}

CameraEntry SelectConfiguredCamera() {
    std::vector<CameraEntry> cameras = EnumerateCameras();
    std::vector<std::u16string> names;
    for (const CameraEntry& camera : cameras) names.push_back(camera.name);
    const int32_t chosen = ChooseCamera(names, Core::ServiceLocator::GetConfigurations()->GetCameraName());
    CameraEntry entry;
    for (size_t i = 0; i < cameras.size(); ++i) {
        if (static_cast<int32_t>(i) == chosen)
            entry = cameras[i];
        else
            cameras[i].activate->Release();
    }
    return entry;
}

std::vector<std::u16string> EnumerateCameraNames() {
    std::vector<std::u16string> names;
    for (CameraEntry& camera : EnumerateCameras()) {
        names.push_back(camera.name);
        camera.activate->Release();
    }
    return names;
}

} // namespace Devices
