#pragma once
// Which webcam a capture shows: the cameras the system lists and the one the
// recorder settings name.
#include <cstdint>
#include <string>
#include <vector>

namespace Devices {

// The index of the camera the settings mean: the last one whose name equals
// the configured name exactly, else the first; -1 when none is listed.
int32_t ChooseCamera(const std::vector<std::u16string>& names, const std::u16string& configured);

// The friendly names of the video capture devices. The cameras are listed
// through Media Foundation, which this platform's layers do not provide:
// the list is empty, as it is on a system where Media Foundation cannot be
// loaded, and every capture counts its camera as missing.
std::vector<std::u16string> EnumerateCameraNames();

} // namespace Devices
