#pragma once
// Which webcam a capture shows: the cameras the system lists and the one the
// recorder settings name.
#include <cstdint>
#include <string>
#include <vector>

#include "mediafoundation/mfapi.h"

namespace Devices {

// A listed camera: its activation object (one reference, the holder's) and
// its friendly name.
struct CameraEntry {
    IMFActivate* activate = nullptr;
    std::u16string name;
};

// The video capture devices with their names; empty without Media Foundation.
std::vector<CameraEntry> EnumerateCameras();

// The camera the settings name (as ChooseCamera picks it), the others'
// activation objects released; an empty entry when there is no camera.
CameraEntry SelectConfiguredCamera();

// The index of the camera the settings mean: the last one whose name equals
// the configured name exactly, else the first; -1 when none is listed.
int32_t ChooseCamera(const std::vector<std::u16string>& names, const std::u16string& configured);

// The friendly names of the video capture devices.
std::vector<std::u16string> EnumerateCameraNames();

} // namespace Devices
